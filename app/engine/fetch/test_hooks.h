#pragma once

// Test-only redirection of real service host names to the local fake boards. Honoured only in
// builds with HUNTLOOM_TEST_HOOKS; release builds read nothing and map nothing.
//
//   HUNTLOOM_TEST_CONNECT_TO  comma-separated libcurl connect-to entries
//                             ("boards-api.greenhouse.io:443:127.0.0.1:8443,…")
//   HUNTLOOM_TEST_CA_FILE     a CA bundle to trust instead of the system's

#include <string>
#include <string_view>
#include <vector>

namespace huntloom::fetch {

struct TestHooks
{
    std::vector<std::string> connect_to;
    std::string ca_file;

    // Whether requests to this host and port are redirected (and so exempt from the public-address
    // policy, which would otherwise refuse the local server).
    [[nodiscard]] bool maps(std::string_view host, int port) const;
};

// The hooks as the environment sets them now (always empty without HUNTLOOM_TEST_HOOKS).
[[nodiscard]] TestHooks read_test_hooks();

} // namespace huntloom::fetch
