#include "platform/process.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(failed->output, "out\nerr\n");
    EXPECT_EQ(succeeded(failed, "sh").error(), "sh failed (exit code 3): out\nerr");
    EXPECT_EQ(succeeded(ProcessOutput{2, " \n"}, "x").error(), "x failed (exit code 2).");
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
    EXPECT_FALSE(runner.run({}).has_value());
    EXPECT_TRUE(runner.start({"true"}).has_value());
}

TEST(ProcessRunner, OutputIsCappedNotUnbounded)
{
    auto big = system_process_runner().run({"head", "-c", "200000", "/dev/zero"});
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->exit_code, 0) << "the whole output is read, so the program is never blocked";
    EXPECT_EQ(big->output.size(), 64u * 1024u);
}
#endif

} // namespace
} // namespace huntloom::platform
