/*
 * Tests start-up plumbing: a port-based single-instance guard, where app.db lives, writing and
 * reading the instance.url file, and command-line parsing into an `Invocation`.
 */
#include "instance.h"
#include "main.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace huntloom::app {
namespace {

TEST(SingleInstanceGuard, SecondAcquireFailsUntilReleased)
{
    // Find a port that is free right now, then hold it as the guard.
    std::optional<SingleInstanceGuard> first;
    int port = 0;
    // The loop stops as soon as one acquire succeeds, so port is left at the candidate that is
    // held.
    for (int candidate = 47200; candidate < 47300 && !first; ++candidate) {
        first = SingleInstanceGuard::acquire(candidate);
        port = candidate;
    }
    ASSERT_TRUE(first.has_value());
    // While the first guard holds the port, a second acquire on it fails.
    EXPECT_FALSE(SingleInstanceGuard::acquire(port).has_value());
    first->release();
    auto again = SingleInstanceGuard::acquire(port);
    EXPECT_TRUE(again.has_value()) << "a released guard can be taken at once";
}

TEST(AppDb, LivesInTheAppDataFolder)
{
    // The sandbox points the app-data folder at a temporary one, and app.db is expected directly
    // inside it.
    test::AppDataSandbox sandbox;
    EXPECT_EQ(app_db_path(), sandbox.appdata() / "app.db");
}

TEST(InstanceUrl, WrittenWithoutLineBreakAndOnlyLoopbackAddressesAreFollowed)
{
    test::TempDir dir;
    auto file = dir.path() / "instance.url";
    // The file must hold exactly the loopback URL, with no trailing newline.
    ASSERT_TRUE(write_instance_url(file, 8123));
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "http://127.0.0.1:8123");
    remove_instance_url(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    remove_instance_url(file); // a missing file is fine

    struct Case
    {
        const char* text;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8123", 8123},
        {"  http://127.0.0.1:8123\n", 8123},
        {"http://localhost:9000/", 9000},
        {"http://evil.example:8123", std::nullopt},
        {"http://127.0.0.1.evil.example:80", std::nullopt},
        {"http://127.0.0.1:0", std::nullopt},
        {"http://127.0.0.1:70000", std::nullopt},
        {"http://127.0.0.1:80/api", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [input, port] : cases) {
        EXPECT_EQ(loopback_port_of(input), port) << input;
    }
    // With no URL file there is nothing to focus, so it returns false.
    EXPECT_FALSE(focus_existing_instance(dir.path() / "missing.url")) << "no file: nothing to focus";
}

TEST(CommandLine, TheFirstModeFlagInPrecedenceOrderDecides)
{
    struct Case
    {
        std::vector<std::string> args;
        RunMode mode;
        int error_code;
    };
    // The mode follows a fixed precedence whatever the argument order: mcp_server, then scan, then
    // verify_sources, then serve, then window. Unknown flags are ignored. A missing workspace or a
    // missing, non-numeric or out-of-range port gives error code 2 but keeps the chosen mode.
    const Case cases[] = {
        {{}, RunMode::window, 0},
        {{"--unknown"}, RunMode::window, 0},
        {{"--scan", "--verify-sources"}, RunMode::scan, 0},
        {{"--verify-sources", "--scan"}, RunMode::scan, 0},
        {{"--verify-sources"}, RunMode::verify_sources, 0},
        {{"--scan", "--mcp-server", "--workspace", "/w"}, RunMode::mcp_server, 0},
        {{"--mcp-server", "--workspace"}, RunMode::mcp_server, 2},
        {{"--mcp-server"}, RunMode::mcp_server, 2},
        {{"--serve", "--scan"}, RunMode::scan, 0},
        {{"--serve"}, RunMode::serve, 0},
        {{"--serve", "--port"}, RunMode::serve, 2},
        {{"--serve", "--port", "abc"}, RunMode::serve, 2},
        {{"--serve", "--port", "70000"}, RunMode::serve, 2},
    };
    for (const auto& [args, mode, error_code] : cases) {
        Invocation inv = parse_command_line(args);
        EXPECT_EQ(inv.mode, mode) << ::testing::PrintToString(args);
        EXPECT_EQ(inv.error_code, error_code) << ::testing::PrintToString(args);
        // An error message is present exactly when the error code is nonzero.
        EXPECT_EQ(inv.error.has_value(), error_code != 0);
    }
    Invocation mcp = parse_command_line({"--mcp-server", "--read-only", "--workspace", "/tmp/w"});
    EXPECT_EQ(mcp.workspace, "/tmp/w");
    EXPECT_TRUE(mcp.read_only);
    EXPECT_EQ(parse_command_line({"--mcp-server", "--workspace"}).error, "--mcp-server requires --workspace <path>");
    // Flags are read in any order; --port takes the following argument as its value.
    Invocation serve = parse_command_line({"--no-open", "--serve", "--port", "8123"});
    EXPECT_EQ(serve.port, 8123);
    EXPECT_TRUE(serve.no_open);
}

} // namespace
} // namespace huntloom::app
