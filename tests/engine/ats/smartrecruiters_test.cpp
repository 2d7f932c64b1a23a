// SmartRecruiters board reading: the real postings pages, the page walk (totals, repeats, bad
// pages, the page cap) and locations.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The limit is always 100 and the offset grows by 100 per page, so the third page is offset 200.
// The slug goes in unchanged, keeping its case.
std::string page_url(std::string_view slug, int offset)
{
    return fmt::format("https://api.smartrecruiters.com/v1/companies/{}/postings?limit=100&offset={}", slug, offset);
}

// Builds a minimal posting with only an id and a name. The location key is added only when one is
// passed, so by default the key is absent rather than null.
nlohmann::json item(const std::string& id, const std::string& name, nlohmann::json location = nullptr)
{
    nlohmann::json out = {{"id", id}, {"name", name}};
    if (!location.is_null()) {
        out["location"] = std::move(location);
    }
    return out;
}

// Items go under "content". totalFound is written only when a total is given, so the no-total case
// has no such key at all.
std::string page(std::vector<nlohmann::json> items, std::optional<int> total)
{
    nlohmann::json out = {{"content", items}};
    if (total) {
        out["totalFound"] = *total;
    }
    return out.dump();
}

// These must match the logged text exactly, because the tests compare log.warnings() element by
// element.
const std::string PartialWarning = "smartrecruiters pagination returned partial results after a malformed page";
const std::string CapWarning = "smartrecruiters pagination returned partial results at the hard page cap";

TEST(SmartRecruitersTest, ReadsTheRealPagesKeepingTheSlugsCase)
{
    test::FetchRig rig;
    // The answer at offset 100 has no postings, which ends the walk after the first page.
    rig.transport->add(
        page_url("Ubisoft2", 0), 200, test::board_answer("smartrecruiters/postings_ubisoft_limit2.json"));
    rig.transport->add(
        page_url("Ubisoft2", 100), 200, test::board_answer("smartrecruiters/postings_unknown_company_empty.json"));
    test::LogCapture log;
    auto result = smartrecruiters().api_jobs(*rig.session, "Ubisoft2");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2U);
    const Posting& first = result->at(0);
    EXPECT_EQ(first.title, "Spécialiste Fiabilité outils et infrastructures - TGQF");
    EXPECT_EQ(first.url, "https://jobs.smartrecruiters.com/Ubisoft2/744000151912444");
    // The answer's country is the code "ca"; the spelled-out place keeps it from reading as California.
    EXPECT_EQ(first.location, "Montreal, QC, Canada");
    EXPECT_EQ(first.description, "");
    EXPECT_EQ(first.source, "smartrecruiters");
    EXPECT_EQ(result->at(1).location, "Paris, IDF, France");
    EXPECT_EQ(rig.transport->requests().size(), 2U) << "an empty page ends the walk";
    EXPECT_THAT(log.warnings(), IsEmpty());
}

TEST(SmartRecruitersTest, AMalformedLaterPageKeepsTheEarlierPostings)
{
    test::FetchRig rig;
    rig.transport->add(
        page_url("BoschGroup", 0), 200, test::board_answer("smartrecruiters/postings_boschgroup_limit1_trimmed.json"));
    // A 404 on the second page after a readable first page keeps the first page's posting and logs
    // PartialWarning. It is not treated as no board.
    rig.transport->add(page_url("BoschGroup", 100), 404, "");
    test::LogCapture log;
    auto result = smartrecruiters().api_jobs(*rig.session, "BoschGroup");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1U);
    EXPECT_EQ(result->front().title, "Operator 2  - 2nd shift");
    EXPECT_EQ(result->front().location, "St. Joseph, MI, United States");
    EXPECT_THAT(log.warnings(), ElementsAre(PartialWarning));
}

TEST(SmartRecruitersTest, PageWalks)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<int, std::string>> pages; // status and body per offset 0, 100, …
        std::optional<std::vector<std::string>> titles; // nullopt: no board
        // The number of fetches the walk should make.
        std::size_t requests;
        // The warnings expected, in order.
        std::vector<std::string> warnings;
    };
    // Valid JSON without a "content" array, so it reads as a malformed page.
    const std::string bad = R"({"message":"bad"})";
    // Worked cases. A total of 150 is covered by offsets 0 and 100, so no third fetch happens.
    // With a total of 250, id 2 appears on two pages but is kept once. In the unreadable-items
    // case, neither item has both an id and a name, so nothing is kept; the bad second page then
    // logs the partial warning, yet the result is still no board.
    for (const Case& c : std::vector<Case>{
             {"no total is a single page", {{200, page({item("1", "A")}, std::nullopt)}}, {{"A"}}, 1, {}},
             {"a zero total is a single page", {{200, page({item("1", "A")}, 0)}}, {{"A"}}, 1, {}},
             {"the total ends the walk",
              {{200, page({item("1", "A")}, 150)}, {200, page({item("2", "B")}, 150)}},
              {{"A", "B"}},
              2,
              {}},
             {"a repeated job appears once",
              {{200, page({item("1", "A"), item("2", "B")}, 250)},
               {200, page({item("2", "B"), item("3", "C")}, 250)},
               {200, page({}, 250)}},
              {{"A", "B", "C"}},
              3,
              {}},
             {"a malformed first page is no board", {{200, bad}}, std::nullopt, 1, {}},
             {"a missing first page is no board", {{404, ""}}, std::nullopt, 1, {}},
             {"a malformed page after unreadable items is no board",
              {{200, page({item("", "No id"), item("4", "")}, 300)}, {200, bad}},
              std::nullopt,
              2,
              {PartialWarning}},
             {"an empty first page is an empty board", {{200, page({}, 0)}}, {{}}, 1, {}},
         }) {
        SCOPED_TRACE(c.name);
        test::FetchRig rig;
        // Page i is registered at offset i*100, so the index in the pages vector matches the
        // walk's order.
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            rig.transport->add(page_url("acme", static_cast<int>(i) * 100), c.pages[i].first, c.pages[i].second);
        }
        test::LogCapture log;
        auto result = smartrecruiters().api_jobs(*rig.session, "acme");
        // Board presence must agree first, because nullopt titles means the walk should report no
        // board.
        ASSERT_EQ(result.has_value(), c.titles.has_value());
        if (c.titles) {
            EXPECT_EQ(test::titles(result), *c.titles);
        }
        EXPECT_EQ(rig.transport->requests().size(), c.requests);
        EXPECT_EQ(log.warnings(), c.warnings);
    }
}

TEST(SmartRecruitersTest, StopsAtThePageCapWithWhatItHas)
{
    test::FetchRig rig;
    // Each page has one job and a total of 9000, so the total never ends the walk. Only the page
    // cap stops it, after 20 fetches holding Job 0 through Job 19, and it logs CapWarning.
    for (int i = 0; i < 25; ++i) {
        rig.transport->add(
            page_url("acme", i * 100), 200, page({item(std::to_string(i), "Job " + std::to_string(i))}, 9000));
    }
    test::LogCapture log;
    auto result = smartrecruiters().api_jobs(*rig.session, "acme");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 20U);
    EXPECT_EQ(result->back().title, "Job 19");
    EXPECT_EQ(rig.transport->requests().size(), 20U);
    EXPECT_THAT(log.warnings(), ElementsAre(CapWarning));
}

TEST(SmartRecruitersTest, ATemporaryFailureOnALaterPagePassesThrough)
{
    test::FetchRig rig;
    rig.transport->add(page_url("acme", 0), 200, page({item("1", "A")}, 500));
    // A 503 on a later page is not turned into a partial result: api_jobs throws
    // TransientFetchError to its caller.
    rig.transport->add(page_url("acme", 100), 503, "busy");
    EXPECT_THROW((void)smartrecruiters().api_jobs(*rig.session, "acme"), fetch::TransientFetchError);
}

TEST(SmartRecruitersTest, Locations)
{
    struct Case
    {
        nlohmann::json location;
        std::string text;
    };
    // remote true wins over any city and gives "Remote". Without a fullLocation, city, region and
    // country are joined with ", " as given, and the country code stays lowercase. An empty region
    // and a blank fullLocation are skipped. A non-blank fullLocation is used as is. A location
    // that is not an object gives "".
    for (const Case& c : std::vector<Case>{
             {{{"remote", true}, {"city", "Paris"}, {"fullLocation", "Paris, France"}}, "Remote"},
             {{{"city", "Austin"}, {"region", "TX"}, {"country", "us"}}, "Austin, TX, us"},
             {{{"city", "Berlin"}, {"region", ""}, {"country", "de"}, {"fullLocation", "  "}}, "Berlin, de"},
             {{{"city", "Lyon"}, {"fullLocation", "Lyon, France"}}, "Lyon, France"},
             {"Paris", ""},
         }) {
        SCOPED_TRACE(c.location.dump());
        test::FetchRig rig;
        // One item and a total of 1 make a one-page walk.
        rig.transport->add(page_url("acme", 0), 200, page({item("1", "A", c.location)}, 1));
        auto result = smartrecruiters().api_jobs(*rig.session, "acme");
        ASSERT_TRUE(result && result->size() == 1U);
        EXPECT_EQ(result->front().location, c.text);
    }
}

} // namespace
} // namespace huntloom::ats
