#pragma once

// The checkpoint of a run in progress (settings key `scan_state`): the run, the companies done,
// the snoozed companies skipped, the geography tally, the title matches by geography and the
// companies whose source could not be read. It is written with each company's writes in one
// transaction, so a run that stops, crashes or is killed resumes without counting anything twice.

#include <nlohmann/json_fwd.hpp>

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

inline constexpr std::string_view CheckpointKey = "scan_state";

// Postings evaluated in the run by geography status, and by the source of their location evidence.
struct GeoTally
{
    std::int64_t eligible = 0;
    std::int64_t ineligible = 0;
    std::int64_t unresolved = 0;
    std::map<std::string, std::int64_t> evidence_sources; // "none" for postings without one

    void add(std::string_view status, std::string_view location_source);
    [[nodiscard]] nlohmann::json counts_json() const; // the three status counts
    [[nodiscard]] nlohmann::json to_json() const;
    // Any count that is missing, not an integer or negative reads as 0.
    [[nodiscard]] static GeoTally from_json(const nlohmann::json& value);

    friend bool operator==(const GeoTally&, const GeoTally&) = default;
};

// Postings that matched the user's titles (or came from a search source, which keeps postings
// without a title match), by geography status: how many the location rules set aside. Nothing
// ineligible is stored, so these counts cannot be recomputed from the database either.
struct TitleMatchTally
{
    std::int64_t eligible = 0;
    std::int64_t ineligible = 0; // outside the user's places: never stored
    std::int64_t unresolved = 0; // no usable location: stored undecided, kept out of the lists

    void add(std::string_view status);
    [[nodiscard]] std::int64_t total() const { return eligible + ineligible + unresolved; }
    [[nodiscard]] nlohmann::json to_json() const;
    // Any count that is missing, not an integer or negative reads as 0.
    [[nodiscard]] static TitleMatchTally from_json(const nlohmann::json& value);

    friend bool operator==(const TitleMatchTally&, const TitleMatchTally&) = default;
};

struct Checkpoint
{
    std::int64_t run_id = 0;
    std::set<std::int64_t> done;
    std::int64_t skipped = 0;
    GeoTally geo;
    TitleMatchTally title_matches{}; // key `title_matches`
    std::set<std::int64_t> unread{}; // key `unread`: companies whose source could not be read

    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// The stored checkpoint; nullopt when there is none or it names no run.
[[nodiscard]] std::optional<Checkpoint> read_checkpoint(db::Connection& conn);
// Inside the caller's transaction.
void write_checkpoint(db::Connection& conn, const Checkpoint& checkpoint);
void delete_checkpoint(db::Connection& conn);

// The record read from a stored value, by the rules above.
[[nodiscard]] std::optional<Checkpoint> checkpoint_from_json(const nlohmann::json& value);

} // namespace huntloom::scan
