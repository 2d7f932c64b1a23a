/*
 * Reads the test redirection settings from the environment and tells whether a host and port are
 * covered by one of the connect-to entries.
 */
#include "engine/fetch/test_hooks.h"

#include <strings.h>

#include <cstdlib>

namespace huntloom::fetch {

bool TestHooks::maps(std::string_view host, int port) const
{
    for (const std::string& entry : connect_to) {
        std::string_view view = entry;
        auto first = view.find(':');
        if (first == std::string_view::npos) {
            continue;
        }
        std::string_view entry_host = view.substr(0, first);
        std::string_view rest = view.substr(first + 1);
        std::string_view entry_port = rest.substr(0, rest.find(':'));
        bool host_matches = entry_host.empty() || (entry_host.size() == host.size() &&
                                                   strncasecmp(entry_host.data(), host.data(), host.size()) == 0);
        bool port_matches = entry_port.empty() || entry_port == std::to_string(port);
        if (host_matches && port_matches && !entry_host.empty()) {
            return true;
        }
    }
    return false;
}

TestHooks read_test_hooks()
{
    TestHooks hooks;
#ifdef HUNTLOOM_TEST_HOOKS
    if (const char* connect_to = std::getenv("HUNTLOOM_TEST_CONNECT_TO"); connect_to != nullptr) {
        std::string_view list = connect_to;
        // Splits on commas and drops empty items, so "a,,b" gives two entries.
        while (!list.empty()) {
            auto comma = list.find(',');
            std::string_view item = list.substr(0, comma);
            if (!item.empty()) {
                hooks.connect_to.emplace_back(item);
            }
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
    }
    if (const char* ca_file = std::getenv("HUNTLOOM_TEST_CA_FILE"); ca_file != nullptr) {
        hooks.ca_file = ca_file;
    }
#endif
    return hooks;
}

} // namespace huntloom::fetch
