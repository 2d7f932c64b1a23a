#pragma once

// Which companies a scan covers. An override decides first ("exclude", "manual_check",
// "include"); without one, a company in an active pack is searched, a company in no pack at all is
// searched (the user added it), and a company only in paused packs is not.

#include "db/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

enum class EffectiveState
{
    excluded,
    manual_check,
    included_individually,
    included_by_pack,
    not_searched
};

// The state's name ("included_by_pack"), as filters and answers spell it.
[[nodiscard]] std::string_view state_name(EffectiveState state);

[[nodiscard]] EffectiveState
effective_state(const std::optional<std::string>& override_state, bool in_any_pack, bool in_active_pack);
[[nodiscard]] bool is_searched(EffectiveState state);

struct EffectiveReason
{
    bool searched = false;
    EffectiveState reason = EffectiveState::not_searched;
    std::vector<std::string> packs; // names of the company's active packs, by name
};
[[nodiscard]] EffectiveReason effective_reason(std::int64_t company_id, db::Connection& conn);

struct ScopeCompany
{
    std::int64_t id = 0;
    std::string name;
    std::string normalized_name;
    std::string career_url;
    std::string ats_source;
    bool url_confirmed = false;
    bool name_locked = false;
};
// The companies a scan covers, by id.
[[nodiscard]] std::vector<ScopeCompany> effective_companies(db::Connection& conn);

struct ScopeSummary
{
    std::int64_t total_catalog = 0;
    std::int64_t individually_included = 0;
    std::int64_t excluded = 0;
    std::int64_t effective = 0;
    std::int64_t active_packs = 0;
    std::int64_t source_issues = 0;
};
[[nodiscard]] ScopeSummary summary(db::Connection& conn);

} // namespace huntloom::companies
