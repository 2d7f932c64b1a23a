/*
 * Checks the stage vocabulary: normalize reads free text, trimmed and without regard to case, into
 * a stage and falls back to Saved for unknown or empty input, while match_stage gives nothing for
 * unknown text. name, to_legacy and rank then give the display name, the legacy decision and the
 * place in order; from_legacy and stage_of go back from legacy values, and is_full_stamp decides
 * which timestamps count.
 */
#include "engine/tracker/pipeline.h"
#include "engine/tracker/tracker.h"

#include <gtest/gtest.h>

namespace huntloom::tracker {
namespace {

TEST(Pipeline, StagesMapToTheLegacyDecision)
{
    const struct
    {
        std::string_view input;
        std::string_view stage;
        std::string_view legacy;
        int rank;
    } cases[] = {
        {"Saved", "Saved", "interested", 0},
        {" reviewing ", "Reviewing", "interested", 1},
        {"APPLIED", "Applied", "applied", 2},
        {"interviewing", "Interviewing", "applied", 3},
        {"offer", "Offer", "applied", 4},
        {"Rejected", "Rejected", "rejected", 5},
        {"passed", "Passed", "interested", 6},
        {"hired", "Saved", "interested", 0},
        {"", "Saved", "interested", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(normalize(c.input)), c.stage) << c.input;
        EXPECT_EQ(to_legacy(normalize(c.input)), c.legacy) << c.input;
        EXPECT_EQ(rank(name(normalize(c.input))), c.rank) << c.input;
    }
    // A missing stage ranks below every named one.
    EXPECT_EQ(rank(std::nullopt), -1);
    EXPECT_EQ(rank("offer"), -1); // rank takes stored stage names as they are
    EXPECT_FALSE(match_stage("hired"));
    EXPECT_EQ(match_stage(" INTERVIEWING"), Stage::interviewing);

    EXPECT_EQ(from_legacy("interested"), "Saved");
    EXPECT_EQ(from_legacy("applied"), "Applied");
    EXPECT_EQ(from_legacy("rejected"), "Rejected");
    EXPECT_EQ(from_legacy("maybe"), "Saved");
    // An unknown legacy value still maps to Saved, but an empty or absent one maps to nothing.
    EXPECT_FALSE(from_legacy(""));
    EXPECT_FALSE(from_legacy(std::nullopt));
    // stage_of prefers the stored stage, else converts the legacy value, else gives Saved.
    EXPECT_EQ(stage_of(std::nullopt, "applied"), "Applied");
    EXPECT_EQ(stage_of("Offer", "applied"), "Offer");
    EXPECT_EQ(stage_of(std::nullopt, std::nullopt), "Saved");
}

TEST(Pipeline, OnlyCompleteTimestampsCountAsApplications)
{
    // A full stamp needs seconds; a fraction needs at least one digit, an offset needs its colon,
    // and trailing text such as a space is refused.
    const struct
    {
        std::string_view stamp;
        bool full;
    } cases[] = {
        {"2026-03-11 08:30:00", true},
        {"2026-03-11T08:30:00", true},
        {"2026-03-11 08:30:00.5", true},
        {"2026-03-11T08:30:00.123456Z", true},
        {"2026-03-11T08:30:00+02:00", true},
        {"2026-03-11T08:30:00-05:30", true},
        {"2026-03-11", false},
        {"2026-03-11 08:30", false},
        {"2026-03-11 08:30:00.", false},
        {"2026-03-11 08:30:00+0200", false},
        {"2026-03-11 08:30:00Z ", false},
        {"2026/03/11 08:30:00", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_full_stamp(c.stamp), c.full) << c.stamp;
    }
}

} // namespace
} // namespace huntloom::tracker
