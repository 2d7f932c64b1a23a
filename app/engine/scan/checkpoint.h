#pragma once

// The checkpoint of a run in progress (settings key `scan_state`): the run, the companies done,
// the snoozed companies skipped and the geography tally. It is written with each company's writes
// in one transaction, so a run that stops, crashes or is killed resumes without counting anything
// twice.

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

struct Checkpoint
{
    std::int64_t run_id = 0;
    std::set<std::int64_t> done;
    std::int64_t skipped = 0;
    GeoTally geo;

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
