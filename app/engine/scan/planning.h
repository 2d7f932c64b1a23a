#pragma once

// Planning a run on the scan thread: which companies are snoozed, which sources are never
// skipped, and the task of each due company, so that workers never touch the database.

#include "companies/search_scope.h"
#include "engine/discovery/confirmed_cache.h"
#include "engine/discovery/discovery_result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace huntloom::db {
class Connection;
}

namespace huntloom::scan {

// A search source's keyword search, or one company's board or careers page.
enum class TaskKind
{
    search,
    board
};

struct Task
{
    companies::ScopeCompany company;
    TaskKind kind = TaskKind::board;
    std::string ats;
    std::string career_url;
    bool confirmed = false;
    std::optional<discovery::Fingerprint> prior; // boards only
    bool unlocked = false;                       // the company's name may be replaced
    std::string host;                            // key of the per-host company limit; empty: none
};

using ConfirmedMap = std::map<std::string, discovery::ConfirmedUrl, std::less<>>;
using PriorMap = std::map<std::int64_t, discovery::Fingerprint>;

// Search sources are keyword searches rather than one company's board.
[[nodiscard]] bool is_search_source(std::string_view source);

// Whether a source is read through an interface (a search source or a registered connector, by
// name or by address) rather than a custom careers page.
[[nodiscard]] bool is_api_source(std::string_view ats_source, std::string_view career_url);
// The same for a company, also through its learned address when it is not confirmed.
[[nodiscard]] bool is_api_source(const companies::ScopeCompany& company, const ConfirmedMap& confirmed);

// Companies whose next check lies in the future, written in the database's own time form.
[[nodiscard]] std::set<std::int64_t> snoozed_companies(db::Connection& conn);

// Every confirmed_urls row by company key.
[[nodiscard]] ConfirmedMap read_confirmed_urls(db::Connection& conn);

// The stored change fingerprints that may be used for a conditional fetch: only of sources that
// were healthy or empty, and only when there is something in them.
[[nodiscard]] PriorMap read_priors(db::Connection& conn);

// The key of the per-host company limit for an address: its network location, lower-cased.
[[nodiscard]] std::string host_key_of(std::string_view url);

[[nodiscard]] Task
build_task(const companies::ScopeCompany& company, const ConfirmedMap& confirmed, const PriorMap& priors);

} // namespace huntloom::scan
