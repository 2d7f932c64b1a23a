#pragma once

// Named location profiles (one of them may be the live location setting) and named filter searches
// of the results list, with the new-match alerts of the filter searches.

#include "db/database.h"
#include "engine/location/settings.h"
#include "util/error.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::location {
class MetroTable;
}

namespace huntloom::results {

inline constexpr std::size_t FilterNameMax = 60;

struct LocationProfile
{
    std::int64_t id = 0;
    std::string name;
    location::LocationSettings location;
    bool is_active = false;
};

// By name case-insensitively.
[[nodiscard]] std::vector<LocationProfile> list_location_profiles(db::Connection& conn);
// The new id; a name that is empty after trimming is refused with "empty_name".
[[nodiscard]] Result<std::int64_t>
save_location_profile(db::Connection& conn, std::string_view name, const location::LocationSettings& location);
// Makes the profile the only active one and its location the live setting (stored matches are
// reclassified). Refused with "not_found" when no location profile has this id: a filter search is
// never activated.
[[nodiscard]] Result<void>
activate_location_profile(db::Connection& conn, std::int64_t id, const location::MetroTable& metros);
void delete_location_profile(db::Connection& conn, std::int64_t id);

// The stored filters of a filter search.
struct SearchFilters
{
    std::string q;
    std::string company;
    std::string location;
    std::string context;
    std::int64_t min_salary = 0;
    bool include_unlisted = true;
    bool new_only = false;
};

// The seven filter keys read from any JSON value, coerced, with defaults for the missing ones (what
// a request sends and what is stored are read alike).
[[nodiscard]] SearchFilters clean_filters(const nlohmann::json& filters);

struct FilterSearch
{
    std::int64_t id = 0;
    std::string name;
    SearchFilters filters;
    std::string created_at;
};

// By name case-insensitively.
[[nodiscard]] std::vector<FilterSearch> list_filter_searches(db::Connection& conn);
// The stored search; a name that is empty is refused with "empty_name". A search whose name differs
// only in letter case gets the new filters and keeps its id.
[[nodiscard]] Result<FilterSearch>
save_filter_search(db::Connection& conn, std::string_view name, const SearchFilters& filters);
void delete_filter_search(db::Connection& conn, std::int64_t id);

struct FilterAlert
{
    std::int64_t id = 0;
    std::string name;
    std::int64_t new_count = 0;
};

// Filter searches with new matches, as the list would count them.
[[nodiscard]] std::vector<FilterAlert> filter_alerts(db::Connection& conn);

} // namespace huntloom::results
