// Breezy HR board reading on the real /json listing, and its location forms.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

// Builds the posting expected from this board, with source fixed to breezy; description keeps
// Posting's default, so the equality check also confirms that no description is produced for these
// rows.
Posting board_posting(std::string title, std::string url, std::string location)
{
    Posting out;
    out.title = std::move(title);
    out.url = std::move(url);
    out.location = std::move(location);
    out.source = "breezy";
    return out;
}

// The scripted transport answers only the board's /json address, so the connector must ask for
// exactly that address to get this body.
BoardResult read(const std::string& body)
{
    test::FetchRig rig;
    rig.transport->add("https://breezy.breezy.hr/json", 200, body);
    return breezy().api_jobs(*rig.session, "breezy");
}

TEST(BreezyTest, ReadsTheRealListing)
{
    auto result = read(test::board_answer("breezy/json_board_breezy.json"));
    ASSERT_TRUE(result);
    Posting first = board_posting("Employee #12", "https://breezy.breezy.hr/p/98323abf2296-employee-12", "Chaos, FL");
    Posting second =
        board_posting("Open Position", "https://breezy.breezy.hr/p/088ac6d52139-open-position", "New York, NY");
    EXPECT_EQ(*result, (std::vector<Posting>{first, second}));
}

TEST(BreezyTest, LocationForms)
{
    struct Case
    {
        nlohmann::json location;
        std::string text;
    };
    // Worked cases: is_remote true gives Remote whatever the name is; names are trimmed; an empty
    // name falls back to city, state name and country name joined by commas; a state given as a
    // plain string is skipped; a state holding only an id gives an empty location.
    for (const Case& c : std::vector<Case>{
             {{{"is_remote", true}, {"name", "Chaos, FL"}}, "Remote"},
             {{{"is_remote", false}, {"name", " Austin, TX "}}, "Austin, TX"},
             {{{"name", ""},
               {"city", "Tampa"},
               {"state", {{"name", "Florida"}}},
               {"country", {{"name", "United States"}}}},
              "Tampa, Florida, United States"},
             {{{"city", "Lyon"}, {"state", "ARA"}, {"country", {{"name", "France"}}}}, "Lyon, France"},
             {{{"state", {{"id", "FL"}}}}, ""},
         }) {
        SCOPED_TRACE(c.location.dump());
        // Each location is wrapped in a one-posting array, the shape the /json listing returns.
        auto result = read(nlohmann::json::array({{{"name", "T"}, {"location", c.location}}}).dump());
        ASSERT_TRUE(result && result->size() == 1U);
        EXPECT_EQ(result->front().location, c.text);
    }
}

} // namespace
} // namespace huntloom::ats
