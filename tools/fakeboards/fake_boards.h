#pragma once

// The fake job boards for tests: one object makes a fresh CA and certificate for the named real
// host names, starts the TLS server on 127.0.0.1 and maps those hosts (port 443) to it through
// HUNTLOOM_TEST_CONNECT_TO and HUNTLOOM_TEST_CA_FILE for the object's lifetime. Sessions created
// while it lives reach it under the real names:
//
//   test::FakeBoards boards({"boards-api.greenhouse.io"});
//   boards.serve("boards-api.greenhouse.io", "/v1/boards/vercel/jobs", "greenhouse/jobs_content_true_vercel.json");
//   auto session = fetch::create_session();   // or a Session over fetch::CurlTransport
//
// Needs a build with HUNTLOOM_TEST_HOOKS.

#include "server.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace huntloom::test {

class FakeBoards
{
public:
    explicit FakeBoards(std::vector<std::string> hosts);
    ~FakeBoards();
    FakeBoards(const FakeBoards&) = delete;
    FakeBoards& operator=(const FakeBoards&) = delete;

    // Whether the certificate was made and the server listens.
    [[nodiscard]] bool ready() const { return port_ != 0; }
    [[nodiscard]] int port() const { return port_; }

    // Serves a file of the board fixtures folder (or an absolute path) at host + target.
    void serve(const std::string& host, const std::string& target, const std::filesystem::path& fixture);
    // Scripted answers, handed out in order, the last repeating.
    void script(const std::string& host, const std::string& target, std::vector<fakeboards::Answer> answers);

    [[nodiscard]] std::vector<fakeboards::LoggedRequest> requests() const { return server_->requests(); }
    [[nodiscard]] fakeboards::Server& server() { return *server_; }

    // The shared folder of real board answers.
    [[nodiscard]] static std::filesystem::path fixtures();

private:
    std::filesystem::path dir_;
    std::unique_ptr<fakeboards::Server> server_;
    int port_ = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

} // namespace huntloom::test
