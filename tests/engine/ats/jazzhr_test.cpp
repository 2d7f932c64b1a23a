// JazzHR board pages: both listing templates, addresses made absolute, rows rendered twice, and
// the answers that are no board (no job link, failed fetch, temporary failures included).

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;

Posting jazz(std::string title, std::string url, std::string location)
{
    Posting out;
    out.title = std::move(title);
    out.url = std::move(url);
    out.location = std::move(location);
    out.source = "jazzhr";
    return out;
}

// The slug is the subdomain, the reply is marked as HTML, and the status lets the no-board cases
// hand back error pages.
BoardResult read(std::string_view slug, int status, const std::string& body)
{
    test::FetchRig rig;
    rig.transport->add(
        fmt::format("https://{}.applytojob.com/apply", slug), status, body, {{"Content-Type", "text/html"}});
    return jazzhr().api_jobs(*rig.session, slug);
}

TEST(JazzHrTest, ReadsTheListTemplate)
{
    // Relative job links become absolute on the tenant's host, and a query on a link is kept; a
    // row with no location gives an empty string.
    auto result = read("acme", 200, test::own_fixture("jazzhr/apply_list_board.html"));
    ASSERT_TRUE(result);
    EXPECT_THAT(
        *result,
        ElementsAre(
            jazz(
                "Senior Robotics Engineer",
                "https://acme.applytojob.com/apply/Xk3pQ9LmZa/Senior-Robotics-Engineer?source=Careers",
                "Pittsburgh, PA"),
            jazz(
                "Field Service Technician",
                "https://acme.applytojob.com/apply/7TnR2bWqYe/Field-Service-Technician",
                "Remote"),
            jazz("Office Manager", "https://acme.applytojob.com/apply/Zz9Yy8Xx7W/Office-Manager", "")));
}

TEST(JazzHrTest, ReadsTheTableTemplateOncePerJob)
{
    // This fixture renders each row twice; each job must still appear once, in the order it is
    // first seen.
    auto result = read("globex", 200, test::own_fixture("jazzhr/apply_table_board_rows_twice.html"));
    ASSERT_TRUE(result);
    EXPECT_THAT(
        *result,
        ElementsAre(
            jazz(
                "Warehouse Associate",
                "https://globex.applytojob.com/apply/AbC123dEf4/Warehouse-Associate",
                "Columbus, OH"),
            jazz("Dispatcher", "https://globex.applytojob.com/apply/GhI567jKl8/Dispatcher", "Dayton, OH")));
}

TEST(JazzHrTest, AnythingElseIsNoBoard)
{
    struct Case
    {
        int status;
        std::string body;
    };
    // A page with no job link, an empty body, a 404 even over a real board page, and the temporary
    // 503 and 429 all give nullopt without throwing.
    for (const Case& c : std::vector<Case>{
             {200, test::own_fixture("jazzhr/apply_no_openings.html")},
             {200, ""},
             {404, test::own_fixture("jazzhr/apply_list_board.html")},
             {503, "busy"},
             {429, "slow down"},
         }) {
        SCOPED_TRACE(c.status);
        BoardResult result;
        EXPECT_NO_THROW(result = read("acme", c.status, c.body));
        EXPECT_EQ(result, std::nullopt);
    }
    test::FetchRig rig;
    // A transport timeout also counts as no board for this connector.
    rig.transport->add_error(
        "https://acme.applytojob.com/apply", fetch::TransportFailure::timeout, "ReadTimeout", "timed out");
    EXPECT_EQ(jazzhr().api_jobs(*rig.session, "acme"), std::nullopt);
}

} // namespace
} // namespace huntloom::ats
