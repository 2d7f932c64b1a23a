/*
 * Starts a child process with posix_spawnp from an argument vector. Each of its three standard
 * streams is wired either to a descriptor the caller passes or to /dev/null. spawn_process builds
 * a scoped file-action list and NULL-terminated pointer arrays that borrow the request's strings
 * only while the call runs. exit_code_of is used separately by whoever later waits on the returned
 * pid, to turn its waitpid status into one number.
 */
#include "platform/child_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

extern char** environ;

namespace huntloom::platform {

namespace {

// posix_spawn's file-action object, destroyed with the scope.
struct FileActions
{
    posix_spawn_file_actions_t actions{};
    FileActions() { posix_spawn_file_actions_init(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The NULL-terminated pointer array exec wants; the strings stay owned by the caller.
std::vector<char*> pointers_to(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) {
        // The const_cast only fits exec's char* signature; nothing here writes through these
        // pointers.
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

tl::expected<pid_t, std::string> spawn_process(const SpawnRequest& request)
{
    if (request.arguments.empty()) {
        return tl::unexpected(std::string("No program to start."));
    }
    FileActions setup;
    const std::array<std::pair<int, int>, 3> streams = {{
        {STDIN_FILENO, request.input},
        {STDOUT_FILENO, request.output},
        {STDERR_FILENO, request.error},
    }};
    for (const auto& [target, source] : streams) {
        if (source >= 0) {
            // Example: with output = 5 and input = -1, the child's descriptor 1 duplicates our 5,
            // and its descriptor 0 is /dev/null opened read-only.
            posix_spawn_file_actions_adddup2(&setup.actions, source, target);
        } else {
            const int mode = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", mode, 0);
        }
    }
    std::vector<char*> argv = pointers_to(request.arguments);
    std::vector<char*> envp;
    if (request.environment) {
        envp = pointers_to(*request.environment);
    }
    // Without a replacement list, the child gets this process's current environment through
    // environ.
    char** env = request.environment ? envp.data() : environ;
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, which is why strerror is
    // given error.
    if (int error = posix_spawnp(&pid, argv[0], &setup.actions, nullptr, argv.data(), env); error != 0) {
        return tl::unexpected(request.arguments[0] + " could not be started: " + std::strerror(error));
    }
    return pid;
}

int exit_code_of(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    // Example: a child ended by signal 15 gives 143. A status that is neither an exit nor a signal
    // gives -1.
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : -1;
}

} // namespace huntloom::platform
