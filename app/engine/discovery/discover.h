#pragma once

// Finding where a company's postings live and reading them. discover tries, in order, a saved
// confirmation, the known address (through the connector that owns it, or as the company's own
// careers page) and, for a company known only by name, one guessed board address per connector
// and four common careers addresses. Temporary failures never become a verdict, and discover
// never throws for a fetch problem.

#include "engine/discovery/discovery_result.h"

#include <optional>
#include <string>
#include <string_view>

namespace huntloom::db {
class Connection;
}
namespace huntloom::fetch {
class Session;
}

namespace huntloom::discovery {

class PageReader;

struct DiscoverOptions
{
    std::string career_url{};           // the known careers address, if any
    std::string ats_source{};           // the known connector name, if any
    std::string normalized_name{};      // enables the cache lookup (with cache_connection); the scan leaves it empty
    bool confirmed = false;             // the company's address is user-confirmed
    bool capture_name = false;          // ask the source for the organization's display name
    std::optional<Fingerprint> prior{}; // of the last confident custom-page check

    // Where the cache lookup reads; no lookup without one.
    db::Connection* cache_connection = nullptr;
    // How custom careers pages are read (default_page_reader() when null).
    const PageReader* page_reader = nullptr;
};

[[nodiscard]] DiscoveryResult
discover(fetch::Session& session, std::string_view name, const DiscoverOptions& options = {});

// The fingerprint of a page body: lower-case hex SHA-256 of its whitespace-collapsed text, or
// empty text when nothing is left.
[[nodiscard]] std::string content_hash(std::string_view body);

// Rendering is switched off by HUNTLOOM_HARVEST_NO_BROWSER=1.
[[nodiscard]] bool browser_disabled_by_environment();

} // namespace huntloom::discovery
