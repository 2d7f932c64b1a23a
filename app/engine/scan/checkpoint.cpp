/*
 * Stores the resume checkpoint as JSON in one settings row and reads it back leniently. A write
 * upserts the whole record. A read parses the text and rejects anything that is not an object with
 * a positive run_id. Otherwise it fills each field from whatever valid data is present and leaves
 * the rest at defaults. The tallies sort statuses into three buckets, so each added posting lands
 * in exactly one count.
 */
#include "engine/scan/checkpoint.h"

#include "db/database.h"
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace huntloom::scan {

namespace {

// A count as stored: anything but a whole number from 0 up reads as 0.
std::int64_t count_value(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // Values above INT64_MAX would wrap when cast, so they read as 0 instead of as a negative
        // count.
        return number > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        // Negative integers clamp to 0; for example, -3 reads as 0.
        return std::max<std::int64_t>(value.get<std::int64_t>(), 0);
    }
    return 0;
}

std::int64_t count_of(const nlohmann::json& object, const char* key)
{
    // A value that is not an object gives 0 for every key.
    if (!object.is_object()) {
        return 0;
    }
    auto found = object.find(key);
    return found == object.end() ? 0 : count_value(*found);
}

// The whole numbers of a list member; anything else in it is left out.
std::set<std::int64_t> id_set(const nlohmann::json& object, const char* key)
{
    std::set<std::int64_t> ids;
    auto list = object.find(key);
    // A missing or non-array member gives an empty set, entries such as 2.5 or "7" are dropped,
    // and duplicates collapse in the set.
    if (list == object.end() || !list->is_array()) {
        return ids;
    }
    for (const nlohmann::json& id : *list) {
        if (id.is_number_integer()) {
            ids.insert(id.get<std::int64_t>());
        }
    }
    return ids;
}

} // namespace

void GeoTally::add(std::string_view status, std::string_view location_source)
{
    if (status == "eligible") {
        ++eligible;
    } else if (status == "ineligible") {
        ++ineligible;
    } else {
        ++unresolved;
    }
    // An empty source is keyed as "none", so postings without location evidence still show up in
    // evidence_sources.
    std::string source = location_source.empty() ? std::string("none") : std::string(location_source);
    ++evidence_sources[source];
}

nlohmann::json GeoTally::counts_json() const
{
    return {{"eligible", eligible}, {"ineligible", ineligible}, {"unresolved", unresolved}};
}

nlohmann::json GeoTally::to_json() const
{
    nlohmann::json out = counts_json();
    out["evidence_sources"] = evidence_sources;
    return out;
}

GeoTally GeoTally::from_json(const nlohmann::json& value)
{
    GeoTally tally;
    tally.eligible = count_of(value, "eligible");
    tally.ineligible = count_of(value, "ineligible");
    tally.unresolved = count_of(value, "unresolved");
    if (value.is_object()) {
        auto sources = value.find("evidence_sources");
        if (sources != value.end() && sources->is_object()) {
            for (auto entry = sources->begin(); entry != sources->end(); ++entry) {
                // Each source count is clamped the same way, so a negative or fractional value
                // becomes 0 but its key is kept.
                tally.evidence_sources[entry.key()] = count_value(entry.value());
            }
        }
    }
    return tally;
}

void TitleMatchTally::add(std::string_view status)
{
    if (status == "eligible") {
        ++eligible;
    } else if (status == "ineligible") {
        ++ineligible;
    } else {
        ++unresolved;
    }
}

nlohmann::json TitleMatchTally::to_json() const
{
    return {{"eligible", eligible}, {"ineligible", ineligible}, {"unresolved", unresolved}};
}

TitleMatchTally TitleMatchTally::from_json(const nlohmann::json& value)
{
    return {count_of(value, "eligible"), count_of(value, "ineligible"), count_of(value, "unresolved")};
}

std::optional<Checkpoint> checkpoint_from_json(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    std::int64_t run_id = count_of(value, "run_id");
    // A missing, zero or negative run_id means there is no run to resume, so the whole record is
    // discarded rather than partly restored.
    if (run_id <= 0) {
        return std::nullopt;
    }
    Checkpoint checkpoint;
    checkpoint.run_id = run_id;
    checkpoint.done = id_set(value, "done");
    checkpoint.skipped = count_of(value, "skipped");
    // A missing geo or title_matches member leaves zero tallies; a malformed one reads as zeros
    // through from_json.
    if (auto geo = value.find("geo"); geo != value.end()) {
        checkpoint.geo = GeoTally::from_json(*geo);
    }
    if (auto titles = value.find("title_matches"); titles != value.end()) {
        checkpoint.title_matches = TitleMatchTally::from_json(*titles);
    }
    checkpoint.unread = id_set(value, "unread");
    return checkpoint;
}

std::optional<Checkpoint> read_checkpoint(db::Connection& conn)
{
    auto row = db::query_one("SELECT value FROM settings WHERE key = ?", {CheckpointKey}, conn);
    // A missing row, a non-text value or JSON that does not parse all read as no checkpoint.
    if (!row || !(*row)["value"].is_text()) {
        return std::nullopt;
    }
    auto parsed = util::parse_json((*row)["value"].as_text());
    return parsed ? checkpoint_from_json(*parsed) : std::nullopt;
}

void write_checkpoint(db::Connection& conn, const Checkpoint& checkpoint)
{
    nlohmann::json value = {
        {"run_id", checkpoint.run_id},
        {"done", checkpoint.done},
        {"skipped", checkpoint.skipped},
        {"geo", checkpoint.geo.to_json()},
        {"title_matches", checkpoint.title_matches.to_json()},
        {"unread", checkpoint.unread}};
    // The upsert on the key replaces the whole stored record, so each write must carry the full
    // state, not a delta.
    db::execute(
        "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
        {CheckpointKey, value.dump()},
        conn);
}

void delete_checkpoint(db::Connection& conn)
{
    db::execute("DELETE FROM settings WHERE key = ?", {CheckpointKey}, conn);
}

} // namespace huntloom::scan
