#pragma once

// Company packs as the user sees them: the pack record, listing, activation and presets, previews
// of the coverage change, recommendations and suggestions, version updates, personal packs and
// the extras of the pack files. Activation never deletes a company, a match or a decision.

#include "companies/pack_files.h"
#include "companies/search_scope.h"
#include "db/database.h"
#include "util/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

// Where the packs screen shows a pack.
enum class PackSection
{
    update_available,
    active,
    paused,
    available
};

[[nodiscard]] std::string_view section_name(PackSection section);

enum class PackKind
{
    bundled, // shipped with the program
    custom   // a personal pack the user made
};

[[nodiscard]] std::string_view kind_name(PackKind kind);

// A pack as the screens show it: its `packs` row (or, for a keyed pack file without one, the
// file) with its member counts, versions and what its file says.
struct PackRecord
{
    std::optional<std::int64_t> id; // nullopt: a keyed pack file, which has no row
    std::string key;
    std::string name;
    std::int64_t version = 1;
    bool active = false;
    PackKind kind = PackKind::bundled;
    std::optional<std::string> last_updated_at;
    std::int64_t count = 0;
    std::int64_t installed_version = 1;
    std::int64_t bundled_version = 1;
    bool update_available = false;
    PackSection section = PackSection::available;
    std::string description;
    std::string category;
    std::vector<std::string> sectors;
    std::int64_t extras_count = 0;
    std::vector<std::string> examples; // the first four companies of the file
    std::string updated_date;
    bool keyed = false;
    std::string unlock;
    std::string unlock_label;
    std::string unlock_message;
    std::int64_t active_count = 0;
    // The file's release and presets: shown only for a keyed pack file.
    std::string release_version;
    std::vector<std::string> starter_preset_tags;
};

// Every pack row as a pack record plus the keyed pack files that have no row; active first, then
// by name without regard to case.
[[nodiscard]] std::vector<PackRecord> list_packs(db::Connection& conn, const std::vector<PackFile>& files);
// Active pack records by name.
[[nodiscard]] std::vector<PackRecord> active_packs(db::Connection& conn, const std::vector<PackFile>& files);
// The record of one pack row (by key), or nullopt.
[[nodiscard]] std::optional<PackRecord>
pack_record(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files);

// The search scope after a change and how many companies it gained (negative: lost).
struct CoverageChange
{
    ScopeSummary coverage;
    std::int64_t coverage_delta = 0;
};

struct Activation
{
    bool active = false;
    CoverageChange change;
    std::string message;
};
// Activation or pause. Refused with "keyed_pack" (its message says how to unlock it) or
// "unknown_pack".
[[nodiscard]] Result<Activation>
set_active(std::string_view key, bool active, db::Connection& conn, const std::vector<PackFile>& files);
// Refused with "unknown_preset".
[[nodiscard]] Result<CoverageChange>
activate_preset(std::string_view preset, db::Connection& conn, const std::vector<PackFile>& files);

// The starter presets, each with only the pack keys that have a pack file.
[[nodiscard]] std::vector<Preset> available_presets(const std::vector<PackFile>& files);

struct PackMember
{
    std::int64_t id = 0;
    std::string name;
    bool favorite = false;
};

// A `pack_update_events` row, its columns in the table's order.
struct PackUpdateEvent
{
    std::int64_t id = 0;
    std::optional<std::int64_t> pack_id;
    std::optional<std::int64_t> from_version;
    std::int64_t to_version = 0;
    std::int64_t added_count = 0;
    std::int64_t removed_count = 0;
    std::int64_t changed_count = 0;
    std::optional<std::string> details_json;
    std::string applied_at;
};

struct PackPreview
{
    PackRecord pack;
    std::vector<PackMember> companies; // by name without regard to case
    std::int64_t unique_company_count = 0;
    std::int64_t overlap_count = 0;              // members also in another active pack
    std::int64_t coverage_delta = 0;             // what switching it would change
    std::vector<PackUpdateEvent> recent_changes; // the last five, newest first
};
// Refused with "unknown_pack".
[[nodiscard]] Result<PackPreview>
preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files);

struct Recommendation
{
    PackRecord pack;
    std::string reason;
    std::int64_t score = 0;
};
// At most six paused bundled packs, best first.
[[nodiscard]] std::vector<Recommendation> recommendations(db::Connection& conn, const std::vector<PackFile>& files);
[[nodiscard]] std::vector<std::string> suggestions(db::Connection& conn, const std::vector<PackFile>& files);

struct UpdatePreview
{
    std::int64_t from_version = 1;
    std::int64_t to_version = 1;
    std::int64_t added = 0;
    std::int64_t removed = 0;
    std::int64_t changed = 0;
    std::vector<PackMember> companies;
};
// Refused with "unknown_pack".
[[nodiscard]] Result<UpdatePreview>
update_preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files);

struct AppliedUpdate
{
    std::int64_t from_version = 1;
    std::int64_t to_version = 1;
};
// Refused with "unknown_pack" when the key has no row or no file.
Result<AppliedUpdate> apply_update(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files);
// The keys whose installed version went up.
std::vector<std::string> update_all(db::Connection& conn, const std::vector<PackFile>& files);

// Installed bundled packs whose pack file carries a newer version.
[[nodiscard]] std::int64_t pending_pack_updates(db::Connection& conn, const std::vector<PackFile>& files);

struct PersonalPack
{
    std::string name;
    std::vector<std::int64_t> company_ids;
    std::optional<std::int64_t> collection_id;
    bool active = true;
};
struct CreatedPack
{
    std::string key;
    std::int64_t company_count = 0; // the distinct ids asked for, known or not
};
// Refused with "empty_name" or "name_exists".
Result<CreatedPack> create_personal_pack(const PersonalPack& pack, db::Connection& conn);
// False when no personal pack has that key.
bool delete_personal_pack(std::string_view key, db::Connection& conn);

struct PackExtra
{
    std::string name;
    std::string career_url;
    bool added = false; // a company of that name is held
};
struct PackExtras
{
    std::string key;
    std::string name;
    std::vector<PackExtra> extras;
};
struct ExtrasList
{
    std::vector<PackExtras> packs; // packs with at least one named extra
    std::int64_t count = 0;
};
[[nodiscard]] ExtrasList extras(db::Connection& conn, const std::vector<PackFile>& files);

// The key of a personal pack: "custom-" and the normalised name with hyphens for spaces.
[[nodiscard]] std::string personal_pack_key(std::string_view name);

} // namespace huntloom::companies
