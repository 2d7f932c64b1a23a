// The checkpoint as stored and restored: counts that are missing, not whole numbers or negative
// come back as 0, and a value that names no run is no checkpoint at all.

#include "engine/scan/checkpoint.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::scan {
namespace {

// Every case restores run_id 4 and done {1, 2}, so only the skipped count and the geo tally vary.
// A bad count is then shown to read as 0 while the checkpoint around it is still accepted.
TEST(Checkpoint, RestoreReadsBadCountsAsZero)
{
    const struct
    {
        const char* name;
        const char* stored;
        std::int64_t skipped;
        // The aggregate order is eligible, ineligible, unresolved, evidence_sources, matching the
        // "intact" case, where 5, 6, 7 and {none 9, row 2} come back in that order.
        GeoTally geo;
    } cases[] = {
        {"intact",
         R"({"run_id": 4, "done": [1, 2], "skipped": 3,
             "geo": {"eligible": 5, "ineligible": 6, "unresolved": 7, "evidence_sources": {"none": 9, "row": 2}}})",
         3,
         {5, 6, 7, {{"none", 9}, {"row", 2}}}},
        {"missing", R"({"run_id": 4, "done": [1, 2]})", 0, {}},
        {"wrong types",
         R"({"run_id": 4, "done": [1, 2], "skipped": "3",
             "geo": {"eligible": 1.5, "ineligible": null, "unresolved": [1], "evidence_sources": {"row": "2"}}})",
         0,
         {0, 0, 0, {{"row", 0}}}},
        {"negative",
         R"({"run_id": 4, "done": [1, 2], "skipped": -1,
             "geo": {"eligible": -5, "ineligible": 2, "unresolved": 0, "evidence_sources": {"row": -2}}})",
         0,
         {0, 2, 0, {{"row", 0}}}},
        {"geo not an object", R"({"run_id": 4, "done": [1, 2, "x"], "geo": 12})", 0, {}},
    };
    for (const auto& c : cases) {
        auto restored = checkpoint_from_json(nlohmann::json::parse(c.stored));
        // ASSERT_TRUE inside the loop stops the whole test at the first rejected case, so any case
        // after it goes unchecked.
        ASSERT_TRUE(restored) << c.name;
        EXPECT_EQ(restored->run_id, 4) << c.name;
        // The last case stores done as [1, 2, "x"]; the string entry is dropped, so every case
        // expects exactly {1, 2}.
        EXPECT_EQ(restored->done, (std::set<std::int64_t>{1, 2})) << c.name;
        EXPECT_EQ(restored->skipped, c.skipped) << c.name;
        // Within evidence_sources a bad count keeps its key at 0 rather than dropping it: {"row":
        // "2"} and {"row": -2} both become {row 0}.
        EXPECT_EQ(restored->geo, c.geo) << c.name;
    }
    // The title-match tally and the unread companies follow the same rules; an older checkpoint
    // without them restores them empty.
    auto titled = checkpoint_from_json(nlohmann::json::parse(
        R"({"run_id": 4, "title_matches": {"eligible": 2, "ineligible": "9", "unresolved": -1},
            "unread": [7, "8", 9.5, 3]})"));
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title_matches, (TitleMatchTally{2, 0, 0}));
    // Of [7, "8", 9.5, 3] only the whole numbers 7 and 3 survive.
    EXPECT_EQ(titled->unread, (std::set<std::int64_t>{3, 7}));
    auto older = checkpoint_from_json(nlohmann::json::parse(R"({"run_id": 4, "done": [1]})"));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->title_matches, TitleMatchTally{});
    EXPECT_TRUE(older->unread.empty());
    // A missing run_id, a string "4", a run_id of 0, a top-level array and null each give no
    // checkpoint.
    for (const char* no_run : {R"({"done": [1]})", R"({"run_id": "4"})", R"({"run_id": 0})", R"([4])", "null"}) {
        EXPECT_FALSE(checkpoint_from_json(nlohmann::json::parse(no_run))) << no_run;
    }
}

TEST(Checkpoint, WrittenAndReadBackThroughTheSettingsTable)
{
    db::Connection conn = test::migrated_db();
    EXPECT_FALSE(read_checkpoint(conn));

    Checkpoint checkpoint{12, {3, 1, 2}, 1, {}};
    checkpoint.geo.add("eligible", "jsonld");
    // An empty evidence source is tallied under "none", as the check on evidence_sources below
    // shows.
    checkpoint.geo.add("unresolved", "");
    checkpoint.title_matches.add("ineligible");
    checkpoint.title_matches.add("ineligible");
    checkpoint.title_matches.add("eligible");
    checkpoint.unread = {3};
    write_checkpoint(conn, checkpoint);
    EXPECT_EQ(read_checkpoint(conn), checkpoint);
    EXPECT_EQ(checkpoint.geo.evidence_sources, (std::map<std::string, std::int64_t>{{"jsonld", 1}, {"none", 1}}));

    // A row under key scan_state that is not JSON reads back as no checkpoint instead of failing.
    db::execute("UPDATE settings SET value = '{not json' WHERE key = 'scan_state'", {}, conn);
    EXPECT_FALSE(read_checkpoint(conn));
    delete_checkpoint(conn);
    // delete_checkpoint removes the settings row itself, not just its value.
    EXPECT_FALSE(db::query_one("SELECT 1 FROM settings WHERE key = 'scan_state'", {}, conn));
}

} // namespace
} // namespace huntloom::scan
