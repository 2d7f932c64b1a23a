// Jobvite search pages: the real row shapes (linked cells, rows opened by script), the list form,
// and the answers that are no board, an empty board or a temporary failure.

#include "board_test_support.h"
#include "engine/ats/connectors.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;

Posting vite(std::string title, std::string url, std::string location)
{
    Posting out;
    out.title = std::move(title);
    out.url = std::move(url);
    out.location = std::move(location);
    out.source = "jobvite";
    return out;
}

// This is the board search page for a slug, and every test here reads through this address.
std::string search(std::string_view slug)
{
    return fmt::format("https://jobs.jobvite.com/{}/search", slug);
}

BoardResult read(std::string_view slug, const std::string& body)
{
    test::FetchRig rig;
    rig.transport->add(search(slug), 200, body, {{"Content-Type", "text/html"}});
    return jobvite().api_jobs(*rig.session, slug);
}

TEST(JobviteTest, ReadsLinkedRowsOfTheRealPage)
{
    auto result = read("resolver", test::board_answer("jobvite/jobs_resolver_anchor_rows.html"));
    ASSERT_TRUE(result);
    // The recorded page has twelve linked rows.
    ASSERT_EQ(result->size(), 12U);
    EXPECT_EQ(
        result->front(),
        vite("Principal Engineer (AI)", "https://jobs.jobvite.com/resolver/job/ohLPzfwa", "Toronto, Ontario"));
    EXPECT_EQ(result->at(1).location, "Hyderabad, India");
    EXPECT_EQ(result->at(7).title, "Senior Manager, Consulting - S&I");
    // Two openings with one title are two postings: their addresses differ.
    EXPECT_EQ(result->at(9).title, "Account Executive");
    EXPECT_EQ(result->at(10).title, "Account Executive");
    EXPECT_NE(result->at(9).url, result->at(10).url);
}

// These rows have no anchor and open their job through a script; each job address is rebuilt under
// the board slug.
TEST(JobviteTest, ReadsRowsOpenedByScript)
{
    auto result = read("agscareer", test::board_answer("jobvite/jobs_agscareer_onclick_rows.html"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 15U);
    EXPECT_EQ(
        result->front(),
        vite("DevOps Platform Engineer", "https://jobs.jobvite.com/agscareer/job/ofhwAfwm", "2 Locations"));
    EXPECT_EQ(
        result->at(1),
        vite("IT Support Manager", "https://jobs.jobvite.com/agscareer/job/o5RyAfwO", "Atlanta, Georgia"));
    // The entity-escaped ampersand in the title is decoded.
    EXPECT_EQ(result->at(3).title, "VP of Data & Analytics");
}

// The list fixture also holds entries that point off the board host; only the entries on the board
// host are kept.
TEST(JobviteTest, ReadsTheListFormKeepingOnlyJobsOnTheBoardHost)
{
    auto result = read("initech", test::own_fixture("jobvite/search_list_items.html"));
    ASSERT_TRUE(result);
    EXPECT_THAT(
        *result,
        ElementsAre(
            vite("Senior Data Engineer", "https://jobs.jobvite.com/initech/job/oAb12fwX", "Austin, Texas"),
            vite("Support Specialist", "https://jobs.jobvite.com/initech/job/oCd34fwY", "Remote")));
}

TEST(JobviteTest, EmptyBoardsRetiredBoardsAndTemporaryFailures)
{
    // A 200 page with no rows is a live but empty board, so the result is an empty list and not
    // nullopt.
    auto empty = read("acme", "<html><body><p>No open jobs right now.</p></body></html>");
    ASSERT_TRUE(empty) << "a live board without rows";
    EXPECT_TRUE(empty->empty());

    test::FetchRig moved;
    // The response's final url is off the board host, so the tenant counts as moved away even
    // though the body is a real board page.
    fetch::HttpResponse away;
    away.status = 200;
    away.url = "https://www.acme.example/careers";
    away.body = test::board_answer("jobvite/jobs_resolver_anchor_rows.html");
    moved.transport->add(search("acme"), away);
    EXPECT_EQ(jobvite().api_jobs(*moved.session, "acme"), std::nullopt) << "sent away from the board host";

    test::FetchRig missing;
    missing.transport->add(search("acme"), 404, "<html>gone</html>");
    EXPECT_EQ(jobvite().api_jobs(*missing.session, "acme"), std::nullopt);

    struct Failure
    {
        int status;
        std::string kind;
    };
    // Status 0 marks the timeout case, which is injected as a transport error instead of a status;
    // the other two become transient errors whose kind names the cause.
    for (const Failure& failure : std::vector<Failure>{{429, "rate_limited"}, {503, "server_error"}, {0, "timeout"}}) {
        SCOPED_TRACE(failure.kind);
        test::FetchRig rig;
        if (failure.status == 0) {
            rig.transport->add_error(search("acme"), fetch::TransportFailure::timeout, "ReadTimeout", "timed out");
        } else {
            rig.transport->add(search("acme"), failure.status, "busy");
        }
        // A normal return reaches ADD_FAILURE; any exception of another type escapes the loop and
        // fails the test.
        try {
            (void)jobvite().api_jobs(*rig.session, "acme");
            ADD_FAILURE() << "expected a transient failure";
        } catch (const fetch::TransientFetchError& error) {
            EXPECT_EQ(error.kind(), failure.kind);
        }
    }
}

} // namespace
} // namespace huntloom::ats
