#pragma once

// The confirmed-address cache (table confirmed_urls): an address the user confirmed is pinned for
// good (origin "user"); one a confident scan found is remembered (origin "auto") and may be
// dropped again. An "auto" write never replaces a "user" row.

#include "db/database.h"

#include <optional>
#include <string>
#include <string_view>

namespace huntloom::discovery {

inline constexpr std::string_view OriginUser = "user";
inline constexpr std::string_view OriginAuto = "auto";

struct ConfirmedUrl
{
    std::string career_url;
    std::string ats_source; // empty when the row has none
    std::string origin;     // "user" or "auto"; a missing origin reads as "user"

    friend bool operator==(const ConfirmedUrl&, const ConfirmedUrl&) = default;
};

// The row for a company key, or nullopt; nullopt without touching the database for an empty key.
[[nodiscard]] std::optional<ConfirmedUrl> cached_confirmed(std::string_view normalized_name, db::Connection& conn);

// Inserts or updates the row and refreshes its time. Does nothing for an empty key or address, or
// for an origin other than "user" and "auto"; an "auto" write leaves a "user" row as it is.
// The write joins the caller's transaction when one is open. True when a row was written.
bool cache_confirmed(
    std::string_view normalized_name,
    std::string_view career_url,
    std::string_view ats_source,
    std::string_view origin,
    db::Connection& conn);

// Deletes the row only when it was learned automatically. True when a row was deleted.
bool forget_auto_confirmed(std::string_view normalized_name, db::Connection& conn);

} // namespace huntloom::discovery
