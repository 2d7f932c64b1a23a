#include "companies/packs.h"

#include "companies/catalog.h"
#include "companies/search_scope.h"
#include "db/settings.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <algorithm>
#include <set>

namespace huntloom::companies {

namespace {

constexpr const char* PersonalDescription = "Personal company Pack.";
constexpr const char* ConnectInSettings = "Connect this source in Settings.";
constexpr std::size_t MaxRecommendations = 6;

std::int64_t member_count(std::int64_t pack_id, db::Connection& conn)
{
    return db::query_one("SELECT COUNT(*) FROM company_pack_memberships WHERE pack_id = ?", {pack_id}, conn)
        ->at(0)
        .as_int();
}

Json file_fields(const PackFile& file)
{
    Json examples = Json::array();
    for (std::size_t i = 0; i < file.companies.size() && i < 4; ++i) {
        examples.push_back(file.companies[i].name);
    }
    return {
        {"category", file.category},
        {"sectors", file.sectors},
        {"extras_count", file.extras.size()},
        {"examples", std::move(examples)},
        {"updated_date", file.updated_date},
        {"keyed", file.keyed},
        {"unlock", file.unlock},
        {"unlock_label", file.unlock_label},
        {"unlock_message", file.unlock_message}};
}

Json serialize_pack(const db::Row& row, const std::vector<PackFile>& files, db::Connection& conn)
{
    Json record = db::row_to_json(row);
    const std::string key = row["key"].to_text();
    const bool personal = row["kind"].to_text() == "custom";
    const bool active = row["active"].int_or_null().value_or(0) != 0;
    const std::int64_t count = member_count(row["id"].as_int(), conn);
    const std::int64_t installed = row["version"].int_or_null().value_or(1);
    const PackFile* file = find_pack(files, key);
    const std::int64_t bundled = file != nullptr ? file->version : installed;
    const bool update_available = bundled > installed;

    record["active"] = active;
    record["count"] = count;
    record["installed_version"] = installed;
    record["bundled_version"] = bundled;
    record["update_available"] = update_available;
    record["section"] = update_available ? "update_available" : active ? "active" : personal ? "paused" : "available";
    record["description"] = file != nullptr ? file->description : std::string(PersonalDescription);
    if (file != nullptr) {
        record.update(file_fields(*file));
    } else {
        record.update(
            {{"category", personal ? "Personal" : ""},
             {"sectors", Json::array()},
             {"extras_count", 0},
             {"examples", Json::array()},
             {"updated_date", row["last_updated_at"].to_text()},
             {"keyed", false},
             {"unlock", ""},
             {"unlock_label", ""},
             {"unlock_message", ""}});
    }
    record["active_count"] = active ? count : 0;
    return record;
}

// A keyed pack file has no row: the search source stands in for its companies.
Json keyed_entry(const PackFile& file)
{
    Json record{
        {"id", nullptr},
        {"key", file.key},
        {"name", file.name},
        {"description", file.description},
        {"count", file.companies.size()},
        {"version", file.version},
        {"release_version", file.release_version},
        {"starter_preset_tags", file.starter_preset_tags},
        {"kind", "bundled"},
        {"active", false},
        {"active_count", 0},
        {"installed_version", file.version},
        {"bundled_version", file.version},
        {"update_available", false},
        {"section", "available"}};
    record.update(file_fields(file));
    return record;
}

std::string folded(const Json& record)
{
    return util::casefold(record.value("name", std::string()));
}

void sort_active_then_name(Json& packs)
{
    std::stable_sort(packs.begin(), packs.end(), [](const Json& a, const Json& b) {
        const bool a_active = a.value("active", false);
        const bool b_active = b.value("active", false);
        if (a_active != b_active) {
            return a_active;
        }
        return folded(a) < folded(b);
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
    return db::query_one("SELECT * FROM packs WHERE key = ?", {std::string(key)}, conn);
}

void ensure_catalog(db::Connection& conn, const std::vector<PackFile>& files)
{
    sync_full_catalog(conn, files);
}

} // namespace

Json list_packs(db::Connection& conn, const std::vector<PackFile>& files)
{
    ensure_catalog(conn, files);
    Json packs = Json::array();
    std::set<std::string> with_rows;
    for (const db::Row& row : db::query("SELECT * FROM packs", {}, conn)) {
        with_rows.insert(row["key"].to_text());
        packs.push_back(serialize_pack(row, files, conn));
    }
    for (const PackFile& file : files) {
        if (file.keyed && !with_rows.contains(file.key)) {
            packs.push_back(keyed_entry(file));
        }
    }
    sort_active_then_name(packs);
    return packs;
}

Json active_packs(db::Connection& conn, const std::vector<PackFile>& files)
{
    Json packs = Json::array();
    for (const db::Row& row : db::query("SELECT * FROM packs WHERE active = 1", {}, conn)) {
        packs.push_back(serialize_pack(row, files, conn));
    }
    sort_active_then_name(packs);
    return packs;
}

Json pack_record(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    auto row = pack_row(key, conn);
    return row ? serialize_pack(*row, files, conn) : Json(nullptr);
}

Json set_active(std::string_view key, bool active, db::Connection& conn, const std::vector<PackFile>& files)
{
    if (const PackFile* file = find_pack(files, key); file != nullptr && file->keyed) {
        return {
            {"ok", false},
            {"reason", "keyed_pack"},
            {"unlock", file->unlock},
            {"message", file->unlock_message.empty() ? std::string(ConnectInSettings) : file->unlock_message}};
    }
    return db::transaction(conn, [&]() -> Json {
        ensure_catalog(conn, files);
        auto row = pack_row(key, conn);
        if (!row) {
            return {{"ok", false}, {"reason", "unknown_pack"}};
        }
        const std::int64_t before = effective(conn);
        db::execute("UPDATE packs SET active = ? WHERE id = ?", {active, (*row)["id"]}, conn);
        const ScopeSummary after = summary(conn);
        return {
            {"ok", true},
            {"active", active},
            {"coverage", summary_json(after)},
            {"coverage_delta", after.effective - before},
            {"message",
             "Your search now covers " + std::to_string(after.effective) + " unique companies across " +
                 std::to_string(after.active_packs) + " active Packs."}};
    });
}

Json activate_preset(std::string_view preset_key, db::Connection& conn, const std::vector<PackFile>& files)
{
    const auto& table = presets();
    const auto preset = std::find_if(table.begin(), table.end(), [&](const Preset& p) { return p.key == preset_key; });
    if (preset == table.end()) {
        return {{"ok", false}, {"reason", "unknown_preset"}};
    }
    return db::transaction(conn, [&]() -> Json {
        ensure_catalog(conn, files);
        const std::int64_t before = effective(conn);
        for (const std::string& key : preset->pack_keys) {
            db::execute("UPDATE packs SET active = 1 WHERE key = ?", {key}, conn);
        }
        const ScopeSummary after = summary(conn);
        return {{"ok", true}, {"coverage", summary_json(after)}, {"coverage_delta", after.effective - before}};
    });
}

Json preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    ensure_catalog(conn, files);
    auto row = pack_row(key, conn);
    if (!row) {
        return {{"ok", false}, {"reason", "unknown_pack"}};
    }
    const std::int64_t pack_id = (*row)["id"].as_int();
    const bool active = (*row)["active"].int_or_null().value_or(0) != 0;
    Json companies = Json::array();
    for (const db::Row& member : db::query(
             "SELECT c.id, c.name, c.favorite FROM companies c JOIN company_pack_memberships m ON m.company_id = c.id"
             " WHERE m.pack_id = ? ORDER BY c.name COLLATE NOCASE",
             {pack_id},
             conn)) {
        companies.push_back(
            {{"id", member["id"].as_int()},
             {"name", member["name"].to_text()},
             {"favorite", member["favorite"].int_or_null().value_or(0) != 0}});
    }
    const std::int64_t overlap =
        db::query_one(
            "SELECT COUNT(DISTINCT m.company_id) FROM company_pack_memberships m"
            " JOIN company_pack_memberships m2 ON m2.company_id = m.company_id AND m2.pack_id <> m.pack_id"
            " JOIN packs p ON p.id = m2.pack_id AND p.active = 1 WHERE m.pack_id = ?",
            {pack_id},
            conn)
            ->at(0)
            .as_int();
    const std::int64_t exclusive = exclusive_members(pack_id, conn);
    Json changes = Json::array();
    for (const db::Row& event : db::query(
             "SELECT * FROM pack_update_events WHERE pack_id = ? ORDER BY applied_at DESC, id DESC LIMIT 5",
             {pack_id},
             conn)) {
        changes.push_back(db::row_to_json(event));
    }
    const std::int64_t unique = static_cast<std::int64_t>(companies.size());
    return {
        {"ok", true},
        {"pack", serialize_pack(*row, files, conn)},
        {"companies", std::move(companies)},
        {"unique_company_count", unique},
        {"overlap_count", overlap},
        {"coverage_delta", active ? -exclusive : exclusive},
        {"recent_changes", std::move(changes)}};
}

Json recommendations(db::Connection& conn, const std::vector<PackFile>& files)
{
    const std::string location = util::casefold(db::encode_setting(db::get_setting("location", conn)));
    const bool wants_remote = location.find("remote") != std::string::npos;
    Json out = Json::array();
    for (const db::Row& row : db::query("SELECT * FROM packs WHERE active = 0 AND kind = 'bundled'", {}, conn)) {
        const std::int64_t overlap =
            db::query_one(
                "SELECT COUNT(*) FROM company_pack_memberships m JOIN companies c ON c.id = m.company_id"
                " WHERE m.pack_id = ? AND c.favorite = 1",
                {row["id"]},
                conn)
                ->at(0)
                .as_int();
        std::int64_t score = 10 * overlap;
        std::string reason = overlap > 0 ? "Includes " + std::to_string(overlap) + " of your favorite companies."
                                         : "Adds " + row["name"].to_text() + " employers to your search.";
        if (wants_remote && row["key"].to_text() == "remote-first") {
            score += 8;
            reason = "Matches your remote-friendly location preference.";
        }
        Json record = serialize_pack(row, files, conn);
        record["recommendation_reason"] = reason;
        record["recommendation_score"] = score;
        out.push_back(std::move(record));
    }
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        const auto sa = a["recommendation_score"].get<std::int64_t>();
        const auto sb = b["recommendation_score"].get<std::int64_t>();
        return sa != sb ? sa > sb : folded(a) < folded(b);
    });
    if (out.size() > MaxRecommendations) {
        out.erase(out.begin() + MaxRecommendations, out.end());
    }
    return out;
}

namespace {

bool names_united_states(const std::string& location_text)
{
    static const char* const Markers[] = {" usa",           "u.s.",         "united states", "district of columbia",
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
    const std::string text = util::casefold(" " + location_text);
    return std::any_of(std::begin(Markers), std::end(Markers), [&](const char* marker) {
        return text.find(marker) != std::string::npos;
    });
}

} // namespace

std::vector<std::string> suggestions(db::Connection& conn, const std::vector<PackFile>& files)
{
    std::vector<std::string> keys;
    const std::string location = db::encode_setting(db::get_setting("location", conn));
    if (names_united_states(location) && find_pack(files, "government-federal") != nullptr) {
        keys.emplace_back("government-federal");
    }
    std::size_t taken = 0;
    for (const Json& record : recommendations(conn, files)) {
        if (taken == 2) {
            break;
        }
        if (record["recommendation_score"].get<std::int64_t>() > 0) {
            ++taken;
            const std::string key = record["key"];
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
    return keys;
}

Json update_preview(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    Json shown = preview(key, conn, files);
    if (!shown.value("ok", false)) {
        return shown;
    }
    return {
        {"ok", true},
        {"from_version", shown["pack"]["installed_version"]},
        {"to_version", shown["pack"]["bundled_version"]},
        {"added", shown["unique_company_count"]},
        {"removed", 0},
        {"changed", 0},
        {"companies", shown["companies"]}};
}

Json apply_update(std::string_view key, db::Connection& conn, const std::vector<PackFile>& files)
{
    const PackFile* file = find_pack(files, key);
    auto row = pack_row(key, conn);
    if (file == nullptr || !row) {
        return {{"ok", false}, {"reason", "unknown_pack"}};
    }
    const std::int64_t from = (*row)["version"].int_or_null().value_or(1);
    db::transaction(conn, [&] {
        db::execute(
            "UPDATE packs SET version = ?, last_updated_at = datetime('now') WHERE id = ?",
            {file->version, (*row)["id"]},
            conn);
        db::execute(
            "INSERT INTO pack_update_events (pack_id, from_version, to_version, details_json) VALUES (?, ?, ?, ?)",
            {(*row)["id"], from, file->version, Json{{"release_version", file->release_version}}.dump()},
            conn);
    });
    return {{"ok", true}, {"from_version", from}, {"to_version", file->version}};
}

std::vector<std::string> update_all(db::Connection& conn, const std::vector<PackFile>& files)
{
    std::vector<std::string> updated;
    for (const db::Row& row : db::query("SELECT key FROM packs WHERE kind = 'bundled' ORDER BY key", {}, conn)) {
        const Json outcome = apply_update(row["key"].to_text(), conn, files);
        if (outcome.value("ok", false) &&
            outcome["to_version"].get<std::int64_t>() > outcome["from_version"].get<std::int64_t>()) {
            updated.push_back(row["key"].to_text());
        }
    }
    return updated;
}

std::string personal_pack_key(std::string_view name)
{
    std::string key = text::normalize_name(name);
    std::replace(key.begin(), key.end(), ' ', '-');
    return "custom-" + key;
}

Json create_personal_pack(const PersonalPack& pack, db::Connection& conn)
{
    const std::string name(util::trim(pack.name));
    if (name.empty()) {
        return {{"ok", false}, {"reason", "empty_name"}};
    }
    const std::string key = personal_pack_key(name);
    return db::transaction(conn, [&]() -> Json {
        if (pack_row(key, conn)) {
            return {{"ok", false}, {"reason", "name_exists"}};
        }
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
            db::execute(
                "INSERT OR IGNORE INTO company_pack_memberships (company_id, pack_id, membership_source)"
                " SELECT id, ?, 'custom' FROM companies WHERE id = ?",
                {pack_id, company_id},
                conn);
        }
        return {{"ok", true}, {"key", key}, {"company_count", ids.size()}};
    });
}

bool delete_personal_pack(std::string_view key, db::Connection& conn)
{
    return db::execute("DELETE FROM packs WHERE key = ? AND kind = 'custom'", {std::string(key)}, conn) > 0;
}

Json extras(db::Connection& conn, const std::vector<PackFile>& files)
{
    Json packs = Json::array();
    std::int64_t count = 0;
    for (const PackFile& file : files) {
        Json listed = Json::array();
        for (const PackEntry& extra : file.extras) {
            if (extra.name.empty()) {
                continue;
            }
            const bool added =
                db::query_one(
                    "SELECT 1 FROM companies WHERE normalized_name = ?", {text::normalize_name(extra.name)}, conn)
                    .has_value();
            listed.push_back({{"name", extra.name}, {"career_url", extra.career_url}, {"added", added}});
        }
        if (!listed.empty()) {
            count += static_cast<std::int64_t>(listed.size());
            packs.push_back({{"key", file.key}, {"name", file.name}, {"extras", std::move(listed)}});
        }
    }
    return {{"packs", std::move(packs)}, {"count", count}};
}

} // namespace huntloom::companies
