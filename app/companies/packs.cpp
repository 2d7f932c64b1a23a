/*
 * Serves the pack screens by merging `packs` rows with the bundled pack files: each row becomes a
 * `PackRecord` whose versions, section and display fields come from the matching file, or from
 * defaults when no file matches. Most entry points first call `ensure_catalog` so that every
 * bundled file has its row before any lookup. Activation, presets and version updates change rows
 * inside transactions, and the coverage effect of a change is reported by comparing `summary`
 * before and after. Recommendations score inactive bundled packs from favorites and the location
 * setting, and `suggestions` builds on them. Personal packs are custom rows built from chosen
 * companies and collections.
 */
#include "companies/packs.h"

#include "companies/catalog.h"
#include "companies/search_scope.h"
#include "db/settings.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace huntloom::companies {

namespace {

// Description for any row without a matching file, whether custom or a bundled pack whose file is
// gone.
constexpr const char* PersonalDescription = "Personal company Pack.";
constexpr const char* ConnectInSettings = "Connect this source in Settings.";
// Cap on the list `recommendations` returns after sorting.
constexpr std::size_t MaxRecommendations = 6;

// COUNT(*) always yields one row, which the dereference of `query_one` relies on.
std::int64_t member_count(std::int64_t pack_id, db::Connection& conn)
{
    return db::query_one("SELECT COUNT(*) FROM company_pack_memberships WHERE pack_id = ?", {pack_id}, conn)
        ->at(0)
        .as_int();
}

// Examples are the first up to four companies in file order: a file of ten gives four names and a
// file of two gives two. The list is cleared first so the call replaces, rather than extends, the
// examples.
void take_file_fields(PackRecord& record, const PackFile& file)
{
    record.category = file.category;
    record.sectors = file.sectors;
    record.extras_count = static_cast<std::int64_t>(file.extras.size());
    record.examples.clear();
    for (std::size_t i = 0; i < file.companies.size() && i < 4; ++i) {
        record.examples.push_back(file.companies[i].name);
    }
    record.updated_date = file.updated_date;
    record.keyed = file.keyed;
    record.unlock = file.unlock;
    record.unlock_label = file.unlock_label;
    record.unlock_message = file.unlock_message;
}

// The columns `serialize_pack` reads; callers append a WHERE clause to narrow it.
constexpr std::string_view PackColumns = "SELECT id, key, name, version, active, kind, last_updated_at FROM packs";

PackRecord serialize_pack(const db::Row& row, const std::vector<PackFile>& files, db::Connection& conn)
{
    PackRecord record;
    record.id = row["id"].as_int();
    record.key = row["key"].to_text();
    record.name = row["name"].to_text();
    // A null version reads as 1, the same default `pending_pack_updates` and `apply_update` use.
    record.version = row["version"].int_or_null().value_or(1);
    record.kind = row["kind"].to_text() == "custom" ? PackKind::custom : PackKind::bundled;
    record.last_updated_at = row["last_updated_at"].text_or_null();
    const bool personal = record.kind == PackKind::custom;
    record.active = row["active"].int_or_null().value_or(0) != 0;
    record.count = member_count(*record.id, conn);
    record.installed_version = row["version"].int_or_null().value_or(1);
    const PackFile* file = find_pack(files, record.key);
    // Without a file the bundled version equals the installed one, so custom packs and packs with
    // a missing file never show an update.
    record.bundled_version = file != nullptr ? file->version : record.installed_version;
    record.update_available = record.bundled_version > record.installed_version;
    // The order sets precedence: an update outranks being active, and only inactive custom packs
    // are paused. An active bundled pack at row version 2 with file version 3 lands in
    // update_available; an inactive bundled pack without an update lands in available.
    record.section = record.update_available ? PackSection::update_available
                     : record.active         ? PackSection::active
                     : personal              ? PackSection::paused
                                             : PackSection::available;
    record.description = file != nullptr ? file->description : std::string(PersonalDescription);
    if (file != nullptr) {
        take_file_fields(record, *file);
    } else {
        record.category = personal ? "Personal" : "";
        record.updated_date = row["last_updated_at"].to_text();
    }
    // Members count toward the active total only while the pack is active.
    record.active_count = record.active ? record.count : 0;
    return record;
}

// A keyed pack file has no row: the search source stands in for its companies.
PackRecord keyed_entry(const PackFile& file)
{
    // It has no id and stays inactive, and its count is the file's company list, since no
    // membership rows exist.
    PackRecord record;
    record.key = file.key;
    record.name = file.name;
    record.description = file.description;
    record.count = static_cast<std::int64_t>(file.companies.size());
    record.version = file.version;
    record.release_version = file.release_version;
    record.starter_preset_tags = file.starter_preset_tags;
    record.installed_version = file.version;
    record.bundled_version = file.version;
    take_file_fields(record, file);
    return record;
}

// Active packs come first, then names compared case-folded; the stable sort keeps query and file
// order for equal names.
void sort_active_then_name(std::vector<PackRecord>& packs)
{
    std::stable_sort(packs.begin(), packs.end(), [](const PackRecord& a, const PackRecord& b) {
        if (a.active != b.active) {
            return a.active;
        }
        return util::casefold(a.name) < util::casefold(b.name);
    });
}

std::int64_t effective(db::Connection& conn)
{
    return summary(conn).effective;
}

// Members without an override that no other active pack holds: what switching this pack changes.
std::int64_t exclusive_members(std::int64_t pack_id, db::Connection& conn)
{
    return db::query_one(
               "SELECT COUNT(*) FROM company_pack_memberships m"
               " WHERE m.pack_id = ?"
               " AND NOT EXISTS (SELECT 1 FROM company_search_overrides o WHERE o.company_id = m.company_id)"
               " AND NOT EXISTS (SELECT 1 FROM company_pack_memberships m2 JOIN packs p ON p.id = m2.pack_id"
               "                 WHERE m2.company_id = m.company_id AND m2.pack_id <> m.pack_id AND p.active = 1)",
               {pack_id},
               conn)
        ->at(0)
        .as_int();
}

std::optional<db::Row> pack_row(std::string_view key, db::Connection& conn)
{
    return db::query_one(std::string(PackColumns) + " WHERE key = ?", {std::string(key)}, conn);
}

// Returns nothing: its counts are discarded and it is called only so bundled rows exist before
// reads and updates.
void ensure_catalog(db::Connection& conn, const std::vector<PackFile>& files)
{
    sync_full_catalog(conn, files);
}

// Null counts and a null `to_version` become 0, while a null `from_version` stays absent.
PackUpdateEvent update_event(const db::Row& row)
{
    return {
        row["id"].as_int(),
        row["pack_id"].int_or_null(),
        row["from_version"].int_or_null(),
        row["to_version"].int_or_null().value_or(0),
        row["added_count"].int_or_null().value_or(0),
        row["removed_count"].int_or_null().value_or(0),
        row["changed_count"].int_or_null().value_or(0),
        row["details_json"].text_or_null(),
        row["applied_at"].to_text()};
}

} // namespace

std::string_view section_name(PackSection section)
{
    switch (section) {
    case PackSection::update_available:
        return "update_available";
    case PackSection::active:
        return "active";
    case PackSection::paused:
        return "paused";
    case PackSection::available:
        return "available";
    }
    // Reached only for a value outside the enumerators.
    return "available";
}

std::string_view kind_name(PackKind kind)
{
    return kind == PackKind::custom ? "custom" : "bundled";
}

std::vector<PackRecord> list_packs(db::Connection& conn, const std::vector<PackFile>& files)
{
    ensure_catalog(conn, files);
    std::vector<PackRecord> packs;
    std::set<std::string> with_rows;
    for (const db::Row& row : db::query(PackColumns, {}, conn)) {
        with_rows.insert(row["key"].to_text());
        packs.push_back(serialize_pack(row, files, conn));
    }
    // A keyed file that already has a row was serialized above; only keyed files without a row are
    // added as placeholders.
    for (const PackFile& file : files) {
        if (file.keyed && !with_rows.contains(file.key)) {
            packs.push_back(keyed_entry(file));
        }
    }
    sort_active_then_name(packs);
    return packs;
}

// Reads rows only, with no catalog sync, so keyed placeholders never appear here.
std::vector<PackRecord> active_packs(db::Connection& conn, const std::vector<PackFile>& files)
{
    std::vector<PackRecord> packs;
    for (const db::Row& row : db::query(std::string(PackColumns) + " WHERE active = 1", {}, conn)) {
        packs.push_back(serialize_pack(row, files, conn));
    }
    sort_active_then_name(packs);
    return packs;
}

std::optional<PackRecord> pack_record(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    auto row = pack_row(key, conn);
    return row ? std::optional<PackRecord>(serialize_pack(*row, files, conn)) : std::nullopt;
}

Result<Activation>
set_active(std::string_view key, bool active, db::Connection& conn, const std::vector<PackFile>& files)
{
    // Keyed packs are refused before any database work, using the file's own unlock message or the
    // generic one.
    if (const PackFile* file = find_pack(files, key); file != nullptr && file->keyed) {
        return fail(
            ErrorKind::refused,
            "keyed_pack",
            file->unlock_message.empty() ? std::string(ConnectInSettings) : file->unlock_message);
    }
    return db::transaction(conn, [&]() -> Result<Activation> {
        ensure_catalog(conn, files);
        auto row = pack_row(key, conn);
        if (!row) {
            return fail(ErrorKind::refused, "unknown_pack");
        }
        // The delta is after minus before: switching from 120 to 150 unique companies reports +30,
        // and switching off gives a negative number.
        const std::int64_t before = effective(conn);
        db::execute("UPDATE packs SET active = ? WHERE id = ?", {active, (*row)["id"]}, conn);
        const ScopeSummary after = summary(conn);
        return Activation{
            active,
            {after, after.effective - before},
            "Your search now covers " + std::to_string(after.effective) + " unique companies across " +
                std::to_string(after.active_packs) + " active Packs."};
    });
}

Result<CoverageChange>
activate_preset(std::string_view preset_key, db::Connection& conn, const std::vector<PackFile>& files)
{
    const auto& table = presets();
    const auto preset = std::find_if(table.begin(), table.end(), [&](const Preset& p) { return p.key == preset_key; });
    if (preset == table.end()) {
        return fail(ErrorKind::refused, "unknown_preset");
    }
    // Only switches packs on and never off, so a pack already active adds nothing to the delta. A
    // preset key that has no row updates zero rows without error.
    return db::transaction(conn, [&] {
        ensure_catalog(conn, files);
        const std::int64_t before = effective(conn);
        for (const std::string& key : preset->pack_keys) {
            db::execute("UPDATE packs SET active = 1 WHERE key = ?", {key}, conn);
        }
        const ScopeSummary after = summary(conn);
        return CoverageChange{after, after.effective - before};
    });
}

std::vector<Preset> available_presets(const std::vector<PackFile>& files)
{
    std::vector<Preset> out;
    for (const Preset& preset : presets()) {
        // Every preset is kept, even one whose pack list filters down to nothing.
        Preset shown{preset.key, preset.name, {}};
        for (const std::string& key : preset.pack_keys) {
            if (find_pack(files, key) != nullptr) {
                shown.pack_keys.push_back(key);
            }
        }
        out.push_back(std::move(shown));
    }
    return out;
}

Result<PackPreview> preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    // Lookups run after the catalog sync, so a bundled key always has a row here.
    ensure_catalog(conn, files);
    auto row = pack_row(key, conn);
    if (!row) {
        return fail(ErrorKind::refused, "unknown_pack");
    }
    const std::int64_t pack_id = (*row)["id"].as_int();
    const bool active = (*row)["active"].int_or_null().value_or(0) != 0;
    PackPreview shown;
    for (const db::Row& member : db::query(
             "SELECT c.id, c.name, c.favorite FROM companies c JOIN company_pack_memberships m ON m.company_id = c.id"
             " WHERE m.pack_id = ? ORDER BY c.name COLLATE NOCASE",
             {pack_id},
             conn)) {
        shown.companies.push_back(
            {member["id"].as_int(), member["name"].to_text(), member["favorite"].int_or_null().value_or(0) != 0});
    }
    // Members that also sit in some other active pack, counted once each, whether or not this pack
    // is itself active.
    shown.overlap_count =
        db::query_one(
            "SELECT COUNT(DISTINCT m.company_id) FROM company_pack_memberships m"
            " JOIN company_pack_memberships m2 ON m2.company_id = m.company_id AND m2.pack_id <> m.pack_id"
            " JOIN packs p ON p.id = m2.pack_id AND p.active = 1 WHERE m.pack_id = ?",
            {pack_id},
            conn)
            ->at(0)
            .as_int();
    const std::int64_t exclusive = exclusive_members(pack_id, conn);
    // Newest five events; `id` orders events that share an `applied_at` time.
    for (const db::Row& event : db::query(
             "SELECT id, pack_id, from_version, to_version, added_count, removed_count, changed_count, details_json,"
             " applied_at FROM pack_update_events WHERE pack_id = ? ORDER BY applied_at DESC, id DESC LIMIT 5",
             {pack_id},
             conn)) {
        shown.recent_changes.push_back(update_event(event));
    }
    shown.pack = serialize_pack(*row, files, conn);
    shown.unique_company_count = static_cast<std::int64_t>(shown.companies.size());
    // Switching an active pack off loses its exclusive members and switching an inactive one on
    // gains them: 12 exclusive gives -12 or +12.
    shown.coverage_delta = active ? -exclusive : exclusive;
    return shown;
}

std::vector<Recommendation> recommendations(db::Connection& conn, const std::vector<PackFile>& files)
{
    // The stored setting is turned into text and case-folded, so "Remote, US" or "REMOTE" both set
    // `wants_remote`.
    const std::string location = util::casefold(db::encode_setting(db::get_setting("location", conn)));
    const bool wants_remote = location.find("remote") != std::string::npos;
    std::vector<Recommendation> out;
    for (const db::Row& row :
         db::query(std::string(PackColumns) + " WHERE active = 0 AND kind = 'bundled'", {}, conn)) {
        const std::int64_t overlap =
            db::query_one(
                "SELECT COUNT(*) FROM company_pack_memberships m JOIN companies c ON c.id = m.company_id"
                " WHERE m.pack_id = ? AND c.favorite = 1",
                {row["id"]},
                conn)
                ->at(0)
                .as_int();
        // Ten points per starred member: two favorites score 20. A remote preference adds 8 to
        // "remote-first" alone, so with no favorites it scores 8 and the rest score 0.
        std::int64_t score = 10 * overlap;
        std::string reason = overlap > 0 ? "Includes " + std::to_string(overlap) + " of your favorite companies."
                                         : "Adds " + row["name"].to_text() + " employers to your search.";
        if (wants_remote && row["key"].to_text() == "remote-first") {
            score += 8;
            reason = "Matches your remote-friendly location preference.";
        }
        out.push_back({serialize_pack(row, files, conn), std::move(reason), score});
    }
    // Highest score first; equal scores fall back to case-folded name order.
    std::stable_sort(out.begin(), out.end(), [](const Recommendation& a, const Recommendation& b) {
        return a.score != b.score ? a.score > b.score : util::casefold(a.pack.name) < util::casefold(b.pack.name);
    });
    if (out.size() > MaxRecommendations) {
        out.erase(out.begin() + MaxRecommendations, out.end());
    }
    return out;
}

namespace {

bool names_united_states(const std::string& location_text)
{
    // Matching is by substring, so a marker inside a longer word also counts.
    static const char* const markers[] = {" usa",           "u.s.",         "united states", "district of columbia",
                                          "alabama",        "alaska",       "arizona",       "arkansas",
                                          "california",     "colorado",     "connecticut",   "delaware",
                                          "florida",        "georgia",      "hawaii",        "idaho",
                                          "illinois",       "indiana",      "iowa",          "kansas",
                                          "kentucky",       "louisiana",    "maine",         "maryland",
                                          "massachusetts",  "michigan",     "minnesota",     "mississippi",
                                          "missouri",       "montana",      "nebraska",      "nevada",
                                          "new hampshire",  "new jersey",   "new mexico",    "new york",
                                          "north carolina", "north dakota", "ohio",          "oklahoma",
                                          "oregon",         "pennsylvania", "rhode island",  "south carolina",
                                          "south dakota",   "tennessee",    "texas",         "utah",
                                          "vermont",        "virginia",     "washington",    "west virginia",
                                          "wisconsin",      "wyoming"};
    // The leading space lets " usa" match when the text starts with "USA"; both the text and the
    // markers are lower case after case-folding.
    const std::string text = util::casefold(" " + location_text);
    return std::any_of(std::begin(markers), std::end(markers), [&](const char* marker) {
        return text.find(marker) != std::string::npos;
    });
}

} // namespace

std::vector<std::string> suggestions(db::Connection& conn, const std::vector<PackFile>& files)
{
    std::vector<std::string> keys;
    const std::string location = db::encode_setting(db::get_setting("location", conn));
    // The federal pack comes first, and only when its file exists and the location reads as the
    // United States.
    if (names_united_states(location) && find_pack(files, "government-federal") != nullptr) {
        keys.emplace_back("government-federal");
    }
    // Up to two positive-scored recommendations are taken. A duplicate still uses a slot, since
    // `taken` rises before the duplicate check.
    std::size_t taken = 0;
    for (const Recommendation& record : recommendations(conn, files)) {
        if (taken == 2) {
            break;
        }
        if (record.score > 0) {
            ++taken;
            const std::string& key = record.pack.key;
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
    return keys;
}

Result<UpdatePreview> update_preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    // Errors from `preview`, such as an unknown pack, are passed through unchanged.
    auto shown = preview(key, conn, files);
    if (!shown) {
        return tl::unexpected(std::move(shown.error()));
    }
    // The added and removed counts are fixed at 0; the company list is the pack's current
    // membership.
    return UpdatePreview{
        shown->pack.installed_version,
        shown->pack.bundled_version,
        shown->unique_company_count,
        0,
        0,
        std::move(shown->companies)};
}

Result<AppliedUpdate> apply_update(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    // Both a file and a row are required, so custom packs are refused here.
    const PackFile* file = find_pack(files, key);
    auto row = pack_row(key, conn);
    if (file == nullptr || !row) {
        return fail(ErrorKind::refused, "unknown_pack");
    }
    // The installed version before the write; null reads as 1.
    const std::int64_t from = (*row)["version"].int_or_null().value_or(1);
    // Writes the file's version and logs an event whatever the direction, so callers compare from
    // and to to learn whether anything moved.
    db::transaction(conn, [&] {
        db::execute(
            "UPDATE packs SET version = ?, last_updated_at = datetime('now') WHERE id = ?",
            {file->version, (*row)["id"]},
            conn);
        db::execute(
            "INSERT INTO pack_update_events (pack_id, from_version, to_version, details_json) VALUES (?, ?, ?, ?)",
            {(*row)["id"],
             from,
             file->version,
             nlohmann::ordered_json{{"release_version", file->release_version}}.dump()},
            conn);
    });
    return AppliedUpdate{from, file->version};
}

std::vector<std::string> update_all(db::Connection& conn, const std::vector<PackFile>& files)
{
    std::vector<std::string> updated;
    for (const db::Row& row : db::query("SELECT key FROM packs WHERE kind = 'bundled' ORDER BY key", {}, conn)) {
        // Failures are skipped; only keys whose version rose are reported, in key order.
        const auto outcome = apply_update(row["key"].to_text(), conn, files);
        if (outcome && outcome->to_version > outcome->from_version) {
            updated.push_back(row["key"].to_text());
        }
    }
    return updated;
}

std::int64_t pending_pack_updates(db::Connection& conn, const std::vector<PackFile>& files)
{
    // No catalog sync here, so a bundled file without a row is not counted.
    std::int64_t pending = 0;
    for (const auto& row : db::query("SELECT key, version FROM packs WHERE kind = 'bundled'", {}, conn)) {
        const PackFile* file = find_pack(files, row["key"].to_text());
        auto installed = row["version"].int_or_null().value_or(1);
        if (file && file->version > installed) {
            ++pending;
        }
    }
    return pending;
}

std::string personal_pack_key(std::string_view name)
{
    // If `normalize_name` gives "my picks", the key is "custom-my-picks".
    std::string key = text::normalize_name(name);
    std::replace(key.begin(), key.end(), ' ', '-');
    return "custom-" + key;
}

Result<CreatedPack> create_personal_pack(const PersonalPack& pack, db::Connection& conn)
{
    const std::string name(util::trim(pack.name));
    if (name.empty()) {
        return fail(ErrorKind::refused, "empty_name");
    }
    const std::string key = personal_pack_key(name);
    return db::transaction(conn, [&]() -> Result<CreatedPack> {
        // Uniqueness is by derived key, so two names that normalize alike collide and the second
        // is refused.
        if (pack_row(key, conn)) {
            return fail(ErrorKind::refused, "name_exists");
        }
        // The set merges chosen companies with the collection's companies and drops duplicates
        // before insertion.
        std::set<std::int64_t> ids(pack.company_ids.begin(), pack.company_ids.end());
        if (pack.collection_id) {
            for (const db::Row& row : db::query(
                     "SELECT company_id FROM collection_companies WHERE collection_id = ?",
                     {*pack.collection_id},
                     conn)) {
                ids.insert(row["company_id"].as_int());
            }
        }
        const std::int64_t pack_id = db::write(
                                         "INSERT INTO packs (key, name, version, active, kind, last_updated_at)"
                                         " VALUES (?, ?, 1, ?, 'custom', datetime('now'))",
                                         {key, name, pack.active},
                                         conn)
                                         .last_insert_id;
        for (const std::int64_t company_id : ids) {
            // The SELECT inserts only ids present in `companies`, and OR IGNORE skips memberships
            // that already exist.
            db::execute(
                "INSERT OR IGNORE INTO company_pack_memberships (company_id, pack_id, membership_source)"
                " SELECT id, ?, 'custom' FROM companies WHERE id = ?",
                {pack_id, company_id},
                conn);
        }
        // The count is the number of distinct requested ids.
        return CreatedPack{key, static_cast<std::int64_t>(ids.size())};
    });
}

bool delete_personal_pack(std::string_view key, db::Connection& conn)
{
    // The kind filter keeps bundled packs from being deleted by key; true means a row was removed.
    return db::execute("DELETE FROM packs WHERE key = ? AND kind = 'custom'", {std::string(key)}, conn) > 0;
}

ExtrasList extras(db::Connection& conn, const std::vector<PackFile>& files)
{
    ExtrasList list;
    for (const PackFile& file : files) {
        PackExtras listed{file.key, file.name, {}};
        for (const PackEntry& extra : file.extras) {
            // Extras without a name are left out of both the list and the count.
            if (extra.name.empty()) {
                continue;
            }
            // An extra counts as added when a company with the same normalized name exists.
            const bool added =
                db::query_one(
                    "SELECT 1 FROM companies WHERE normalized_name = ?", {text::normalize_name(extra.name)}, conn)
                    .has_value();
            listed.extras.push_back({extra.name, extra.career_url, added});
        }
        // Packs with no listed extras are omitted; `count` sums extras over the packs that remain.
        if (!listed.extras.empty()) {
            list.count += static_cast<std::int64_t>(listed.extras.size());
            list.packs.push_back(std::move(listed));
        }
    }
    return list;
}

} // namespace huntloom::companies
