/*
 * Sets up a throwaway TLS test environment for the named hosts. The constructor makes a temporary
 * folder, runs the certificate script into it, starts a fakeboards::Server on the generated
 * certificate and key, and then points the hosts at its port through two environment variables.
 * The destructor undoes this: it restores each variable to its earlier value or unsets it, stops
 * the server and deletes the folder. A failure at any step leaves port_ at 0, and serve and script
 * do nothing while no server was made.
 */
#include "fake_boards.h"

#include "child_process.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace huntloom::test {

namespace {

std::filesystem::path make_temp_dir()
{
    // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so the string then names
    // the created folder. On failure the empty path returned here makes the constructor give up.
    std::string pattern = (std::filesystem::temp_directory_path() / "hl_fakeboards_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// Runs the certificate script; true when it succeeded. What it said is passed on to our error output
// when it failed, so a broken set-up explains itself.
bool make_certificates(const std::filesystem::path& dir, const std::vector<std::string>& hosts)
{
    // The script gets the output folder and then each host name.
    std::vector<std::string> args = {"/bin/bash", HUNTLOOM_FAKEBOARDS_CERT_SCRIPT, dir.string()};
    args.insert(args.end(), hosts.begin(), hosts.end());
    ChildProcess script({std::move(args), {}, ChildProcess::Output::pipes, {}});
    // Any result of finish other than 0 counts as failure.
    const bool made = script.finish(std::chrono::seconds(60)) == 0;
    if (!made) {
        std::fputs((script.out() + script.err()).c_str(), stderr);
    }
    return made;
}

} // namespace

std::filesystem::path FakeBoards::fixtures()
{
    return HUNTLOOM_BOARD_FIXTURES;
}

FakeBoards::FakeBoards(std::vector<std::string> hosts)
    : dir_(make_temp_dir())
{
    if (dir_.empty() || !make_certificates(dir_, hosts)) {
        return;
    }
    server_ = std::make_unique<fakeboards::Server>(
        fakeboards::Server::Config{dir_ / "server.pem", dir_ / "server.key", fixtures(), dir_ / "requests.jsonl"});
    port_ = server_->start();
    if (port_ == 0) {
        return;
    }
    std::string connect_to;
    for (const std::string& host : hosts) {
        connect_to += (connect_to.empty() ? "" : ",") + host + ":443:127.0.0.1:" + std::to_string(port_);
    }
    const std::pair<std::string, std::string> env[] = {
        {"HUNTLOOM_TEST_CONNECT_TO", connect_to},
        {"HUNTLOOM_TEST_CA_FILE", (dir_ / "ca.pem").string()},
    };
    for (const auto& [name, value] : env) {
        const char* previous = std::getenv(name.c_str());
        // Saving the earlier value, or its absence, before overwriting lets the destructor restore
        // the environment exactly.
        saved_env_.emplace_back(name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
}

FakeBoards::~FakeBoards()
{
    for (const auto& [name, value] : saved_env_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    if (server_) {
        server_->stop();
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void FakeBoards::serve(const std::string& host, const std::string& target, const std::filesystem::path& fixture)
{
    fakeboards::Answer answer;
    answer.file = fixture;
    script(host, target, {answer});
}

void FakeBoards::script(const std::string& host, const std::string& target, std::vector<fakeboards::Answer> answers)
{
    if (server_) {
        server_->route(host, target, std::move(answers));
    }
}

} // namespace huntloom::test
