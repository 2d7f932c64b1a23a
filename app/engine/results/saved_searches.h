#pragma once

// Named location profiles (one of them may be the live location setting) and named filter searches
// of the results list, with the new-match alerts of the filter searches.

#include "db/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::results {

inline constexpr std::size_t FilterNameMax = 60;

// `{searches: [{id, name, location, is_active}]}`, by name case-insensitively.
[[nodiscard]] nlohmann::ordered_json list_location_profiles(db::Connection& conn);
// The new id, or nullopt for a name that is empty after trimming.
[[nodiscard]] std::optional<std::int64_t>
save_location_profile(db::Connection& conn, std::string_view name, const nlohmann::json& location);
// Makes the profile the only active one and its location the live setting (stored matches are
// reclassified). false when no location profile has this id: a filter search is never activated.
[[nodiscard]] bool activate_location_profile(db::Connection& conn, std::int64_t id);
void delete_location_profile(db::Connection& conn, std::int64_t id);

// The seven stored filter keys, coerced, with defaults for the missing ones.
[[nodiscard]] nlohmann::ordered_json clean_filters(const nlohmann::json& filters);
// `{searches: [{id, name, filters, created_at}]}`, by name case-insensitively.
[[nodiscard]] nlohmann::ordered_json list_filter_searches(db::Connection& conn);
// The stored row `{id, name, filters, created_at}`, or nullopt for an empty name. A search whose name
// differs only in letter case gets the new filters and keeps its id.
[[nodiscard]] std::optional<nlohmann::ordered_json>
save_filter_search(db::Connection& conn, std::string_view name, const nlohmann::json& filters);
void delete_filter_search(db::Connection& conn, std::int64_t id);

// `{alerts: [{id, name, new_count}]}`: filter searches with new matches, as the list would count them.
[[nodiscard]] nlohmann::ordered_json filter_alerts(db::Connection& conn);

} // namespace huntloom::results
