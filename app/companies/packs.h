#pragma once

// Company packs as the user sees them: the pack record, listing, activation and presets, previews
// of the coverage change, recommendations and suggestions, version updates, personal packs and
// the extras of the pack files. Activation never deletes a company, a match or a decision.

#include "companies/pack_files.h"
#include "db/database.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

using Json = nlohmann::ordered_json;

// Every pack row as a pack record plus the keyed pack files that have no row; active first, then
// by name without regard to case.
[[nodiscard]] Json list_packs(db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
// Active pack records by name.
[[nodiscard]] Json active_packs(db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
// The record of one pack row (by key), or null.
[[nodiscard]] Json
pack_record(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());

// Activation or pause: `{ok, active, coverage, coverage_delta, message}` or a refusal record
// (`keyed_pack`, `unknown_pack`).
Json set_active(
    std::string_view key, bool active, db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
// `{ok, coverage, coverage_delta}` or `unknown_preset`.
Json activate_preset(
    std::string_view preset, db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());

[[nodiscard]] Json
preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
[[nodiscard]] Json recommendations(db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
[[nodiscard]] std::vector<std::string>
suggestions(db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());

[[nodiscard]] Json
update_preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
Json apply_update(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());
// The keys whose installed version went up.
std::vector<std::string> update_all(db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());

struct PersonalPack
{
    std::string name;
    std::vector<std::int64_t> company_ids;
    std::optional<std::int64_t> collection_id;
    bool active = true;
};
Json create_personal_pack(const PersonalPack& pack, db::Connection& conn);
// False when no personal pack has that key.
bool delete_personal_pack(std::string_view key, db::Connection& conn);

[[nodiscard]] Json extras(db::Connection& conn, const std::vector<PackFile>& files = loaded_packs());

// The key of a personal pack: "custom-" and the normalised name with hyphens for spaces.
[[nodiscard]] std::string personal_pack_key(std::string_view name);

} // namespace huntloom::companies
