/*
 * Tests, on POSIX systems only, the process runner and the spawning core beneath it. run executes
 * an argument vector directly, waits for it, and returns the exit code together with standard
 * output and error merged into one capped string. succeeded turns such a result into a status that
 * names the program and carries its trimmed output. spawn_process is checked separately, with
 * pipes and waitpid handled by the test itself.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "platform/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace huntloom::platform {
namespace {

using Args = std::vector<std::string>;

#ifndef _WIN32
TEST(ProcessRunner, RunsTheArgumentVectorWithoutAShell)
{
    ProcessRunner& runner = system_process_runner();
    // A shell would expand the variable and split the words; the program must see them as given.
    auto echoed = runner.run({"printf", "%s|%s", "$HOME; a b", "*"});
    ASSERT_TRUE(echoed.has_value()) << echoed.error();
    EXPECT_EQ(echoed->exit_code, 0);
    EXPECT_EQ(echoed->output, "$HOME; a b|*");

    auto failed = runner.run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->exit_code, 3);
    // Standard error is merged into the output in the order it was written.
    EXPECT_EQ(failed->output, "out\nerr\n");
    // succeeded trims trailing whitespace from the output. When nothing is left, as with " \n",
    // the message ends with a period instead of a colon.
    EXPECT_EQ(succeeded(failed, "sh").error(), "sh failed (exit code 3): out\nerr");
    EXPECT_EQ(succeeded(ProcessOutput{2, " \n"}, "x").error(), "x failed (exit code 2).");
    // A zero exit counts as success even when there is output.
    EXPECT_TRUE(succeeded(ProcessOutput{0, "warning"}, "x").has_value());
}

TEST(ProcessRunner, AProgramThatCannotStartIsAnError)
{
    ProcessRunner& runner = system_process_runner();
    auto missing = runner.run({"huntloom-no-such-program-xyz"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("huntloom-no-such-program-xyz could not be started"), std::string::npos);
    EXPECT_FALSE(succeeded(missing, "x").has_value());
    EXPECT_FALSE(runner.start({"huntloom-no-such-program-xyz"}).has_value());
    // An empty argument vector is an error, because there is no program to run.
    EXPECT_FALSE(runner.run({}).has_value());
    EXPECT_TRUE(runner.start({"true"}).has_value());
}

TEST(ProcessRunner, OutputIsCappedNotUnbounded)
{
    // 200000 bytes exceed the 64 KiB cap. The output is cut at the cap, but the rest is still
    // drained, so head is never stuck on a full pipe and exits 0.
    auto big = system_process_runner().run({"head", "-c", "200000", "/dev/zero"});
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->exit_code, 0) << "the whole output is read, so the program is never blocked";
    EXPECT_EQ(big->output.size(), 64u * 1024u);
}

// Builds a request that has only its arguments set; environment and streams keep their defaults.
SpawnRequest arguments_only(Args arguments)
{
    SpawnRequest request;
    request.arguments = std::move(arguments);
    return request;
}

// The spawning core under the runner: a replaced environment is the whole environment, each stream
// goes where it is sent (standard input from /dev/null when none is given), and a signal's end reads
// as 128 + the signal.
TEST(SpawnProcess, GivesTheChildExactlyItsEnvironmentAndStreams)
{
    // The pipes are close-on-exec, so the child keeps only the ends passed to it. The parent
    // closes its write ends after spawning, so its reads reach end of file once the child exits.
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    // The request gives the arguments, a replacement environment, -1 for no standard input, and
    // the two pipe write ends. With no input, read gets end of file from /dev/null at once, so $?
    // is 1.
    auto pid = spawn_process(
        {{"/bin/sh", "-c", "read line; echo \"$ONLY|${HOME:-unset}|$?\"; echo oops >&2; exit 4"},
         std::vector<std::string>{"ONLY=kept"},
         -1,
         out[1],
         err[1]});
    ::close(out[1]);
    ::close(err[1]);
    ASSERT_TRUE(pid.has_value()) << pid.error();
    auto read_all = [](int fd) {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return text;
    };
    EXPECT_EQ(read_all(out[0]), "kept|unset|1\n") << "nothing inherited; reading /dev/null fails at once";
    EXPECT_EQ(read_all(err[0]), "oops\n");
    int status = 0;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_EQ(exit_code_of(status), 4);

    auto sleeper = spawn_process(arguments_only({"sleep", "30"}));
    ASSERT_TRUE(sleeper.has_value()) << sleeper.error();
    ::kill(*sleeper, SIGKILL);
    ASSERT_EQ(::waitpid(*sleeper, &status, 0), *sleeper);
    // SIGKILL is 9, so exit_code_of reports 137.
    EXPECT_EQ(exit_code_of(status), 128 + SIGKILL);

    auto missing = spawn_process(arguments_only({"huntloom-no-such-program-xyz"}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "huntloom-no-such-program-xyz could not be started: No such file or directory");
}
#endif

} // namespace
} // namespace huntloom::platform
