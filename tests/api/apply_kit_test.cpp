// The job-context routes of the apply kit: the stored description read back, built from nothing
// for a job without one, pasted, and read again from the posting page served by the fake boards
// under real host names.

#include "api/apply_kit.h"
#include "api/route_fixture.h"
#include "engine/fetch/curl_transport.h"
#include "engine/fetch/session.h"
#include "fake_boards.h"
#include "support/test_db.h"

namespace huntloom::api {
namespace {

using nlohmann::json;

// Both addresses sit on the two host names the fake boards are started for, so the tests can
// script answers by these hosts and paths, and a refresh of a job with either address reaches the
// fake server.
const std::string GreenhouseJob = "https://boards.greenhouse.io/vercel/jobs/4101";
const std::string LeverJob = "https://jobs.lever.co/spotify/2193db3f";

// Longer than the 600 characters of a full description.
std::string long_text()
{
    // Twelve copies of an 89-character sentence give about 1,070 characters. Each copy ends in a
    // space, so the whole text does too, and the stored description drops that last space.
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "You will own the reporting pipeline in SQL and Tableau and work with finance every week. ";
    }
    return text;
}

// Every scripted answer is marked as UTF-8 HTML, the type a posting page is served with.
fakeboards::Answer page(int status, std::string html)
{
    fakeboards::Answer answer = fakeboards::reply(status, std::move(html));
    answer.content_type = "text/html; charset=utf-8";
    return answer;
}

// One fake-board server is shared by the whole suite, while each test gets its own router, routes
// and company.
class ApplyKitRoutes : public test::RouteFixture
{
protected:
    // The server is created once before the first test and deleted after the last one. The pointer
    // is reset so nothing can reach the deleted server.
    static void SetUpTestSuite() { boards_ = new test::FakeBoards({"boards.greenhouse.io", "jobs.lever.co"}); }
    static void TearDownTestSuite()
    {
        delete boards_;
        boards_ = nullptr;
    }

    // The refresh route builds its sessions through `make_session`, so fetches go over curl to the
    // fake boards under their real host names. They use this fixture's clock and gates, and the
    // second service is null.
    ApplyKitRoutes()
    {
        ApplyKitRouteOptions options;
        options.make_session = [this] {
            return std::make_unique<fetch::Session>(
                std::make_unique<fetch::CurlTransport>(), fetch::Session::Services{&clock, nullptr, &gates});
        };
        add_apply_kit_routes(router, app, std::move(options));
        auto conn = connect();
        company_id = test::add_company(conn, "Vercel");
    }

    // A job of its own each time (a title, company and address are stored once).
    std::int64_t add_job(const std::string& url, const std::string& keywords = R"(["Data Analyst"])")
    {
        // `jobs_added` numbers each title, so several jobs with the same address, as the refresh
        // loops add, stay distinct rows.
        auto conn = connect();
        // The value `db::execute` returns is what the tests use as the new job's id.
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, matched_keywords, score) VALUES (?, ?, ?, ?, 5.0)",
            {company_id, "Data Analyst " + std::to_string(++jobs_added), url, keywords},
            conn);
    }

    json context(std::int64_t job_id)
    {
        return ok("GET", "/api/apply-kit/job-context?job_id=" + std::to_string(job_id));
    }

    std::int64_t stored_rows()
    {
        auto conn = connect();
        // This counts every stored context. Tests compare it to 0 or 1 to show which routes write
        // a row and that a second paste replaces rather than adds.
        return db::query_one("SELECT count(*) FROM job_contexts", {}, conn)->at(0).as_int();
    }

    static test::FakeBoards* boards_;
    // `gates` takes the base fixture's clock, which the base class constructs before this member.
    fetch::GateRegistry gates{clock};
    std::int64_t company_id = 0;
    int jobs_added = 0;
};

test::FakeBoards* ApplyKitRoutes::boards_ = nullptr;

TEST_F(ApplyKitRoutes, StoredContextIsReadWithItsStatusAndASafeDecode)
{
    const std::int64_t job = add_job(GreenhouseJob);
    {
        auto conn = connect();
        // `seniority` is stored as a string rather than a list. The route answers with an empty
        // list for that field and keeps `tools` and `status` as stored.
        db::execute(
            "INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, "
            "decoded_json, updated_at) VALUES (?, 'Build dashboards in SQL.', 'scan', 'partial', ?, "
            "'2026-01-02 03:04:05')",
            {job, R"({"tools":["SQL"],"seniority":"not a list","status":"partial"})"},
            conn);
    }
    json record = context(job);
    EXPECT_EQ(record["job_id"], job);
    EXPECT_EQ(record["context_status"], "partial");
    EXPECT_EQ(record["description_source"], "scan");
    EXPECT_EQ(record["has_description"], true);
    EXPECT_EQ(record["description_text"], "Build dashboards in SQL.");
    EXPECT_EQ(record["decoded"]["tools"], json::array({"SQL"}));
    EXPECT_EQ(record["decoded"]["seniority"], json::array());
    EXPECT_EQ(record["decoded"]["status"], "partial");
    EXPECT_EQ(record["updated_at"], "2026-01-02 03:04:05");

    // A decode that no longer reads is the empty decode for the stored status.
    {
        auto conn = connect();
        // `'[]'` is valid JSON but not an object, so nothing of it is used.
        db::execute("UPDATE job_contexts SET decoded_json = '[]' WHERE job_match_id = ?", {job}, conn);
    }
    record = context(job);
    EXPECT_EQ(record["decoded"]["tools"], json::array());
    EXPECT_EQ(record["decoded"]["status"], "partial");
}

TEST_F(ApplyKitRoutes, JobWithoutAStoredContextGetsTheContextOfAnEmptyDescription)
{
    const std::int64_t with_keywords = add_job(GreenhouseJob);
    const std::int64_t without_keywords = add_job(LeverJob, "[]");
    struct Case
    {
        const char* name;
        std::int64_t job_id;
        bool user_has_keywords;
        const char* status;
    };
    // A job's own matched keywords, or the user's title keywords when the job has none, give
    // `title_keywords_only`. With neither, the status is `needs_paste`. Job id 0 matches no row
    // and still gets the empty context.
    const Case cases[] = {
        {"matched keywords", with_keywords, false, "title_keywords_only"},
        {"no keywords anywhere", without_keywords, false, "needs_paste"},
        {"the user's keywords stand in", without_keywords, true, "title_keywords_only"},
        {"unknown job", 0, false, "needs_paste"},
        {"unknown job with the user's keywords", 0, true, "title_keywords_only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto conn = connect();
            // The keywords table is cleared each case so one case's keyword does not carry into
            // the next.
            db::execute("DELETE FROM keywords", {}, conn);
            if (c.user_has_keywords) {
                db::execute("INSERT INTO keywords (text, kind) VALUES ('Analyst', 'title')", {}, conn);
            }
        }
        json record = context(c.job_id);
        EXPECT_EQ(record["job_id"], c.job_id);
        EXPECT_EQ(record["context_status"], c.status);
        EXPECT_EQ(record["description_source"], "unknown");
        EXPECT_EQ(record["has_description"], false);
        EXPECT_EQ(record["description_text"], "");
        EXPECT_EQ(record["decoded"]["status"], c.status);
        EXPECT_EQ(record["decoded"]["responsibilities"], json::array());
        EXPECT_TRUE(record["updated_at"].is_null());
    }
    // Reading a context, even for an unknown job, never stores one.
    EXPECT_EQ(stored_rows(), 0);
}

TEST_F(ApplyKitRoutes, PastedTextIsStoredThenReplaced)
{
    const std::int64_t job = add_job(GreenhouseJob);
    // The tags are stripped and the list item is joined with a space. The text stays under 600
    // characters, so the status is `partial`.
    json first =
        ok("POST",
           "/api/apply-kit/job-context",
           {{"job_id", job},
            {"description_text",
             "<p>Requirements: three years of SQL</p><ul><li>Own the monthly "
             "close reporting with the finance team.</li></ul>"}});
    EXPECT_EQ(first["context_status"], "partial");
    EXPECT_EQ(first["description_source"], "paste");
    EXPECT_EQ(first["has_description"], true);
    EXPECT_EQ(
        first["description_text"],
        "Requirements: three years of SQL Own the monthly close reporting with the finance team.");
    EXPECT_EQ(first["decoded"]["tools"], json::array({"SQL"}));
    EXPECT_FALSE(first["updated_at"].is_null());
    // A GET after the POST returns the identical record, `updated_at` included.
    EXPECT_EQ(context(job), first);

    // The second paste replaces the first, so there is still one row. The text runs past 600
    // characters, so the status is `full`, and the tools come from the new text alone.
    json second = ok("POST", "/api/apply-kit/job-context", {{"job_id", job}, {"description_text", long_text()}});
    EXPECT_EQ(second["context_status"], "full");
    EXPECT_EQ(second["description_text"], long_text().substr(0, long_text().size() - 1));
    EXPECT_EQ(second["decoded"]["tools"], json::array({"SQL", "Tableau"}));
    EXPECT_EQ(stored_rows(), 1);
}

TEST_F(ApplyKitRoutes, UnknownJobOrJobWithoutAnAddressStoresNothing)
{
    const std::int64_t no_address = add_job("");
    // Job 987 was never added, and the third job has an empty address. Each request still succeeds
    // with the empty record and writes nothing.
    for (const auto& [target, body] : std::vector<std::pair<std::string, json>>{
             {"/api/apply-kit/job-context", {{"job_id", 987}, {"description_text", long_text()}}},
             {"/api/apply-kit/job-context/refresh", {{"job_id", 987}}},
             {"/api/apply-kit/job-context/refresh", {{"job_id", no_address}}},
         }) {
        SCOPED_TRACE(target + " " + body.dump().substr(0, 40));
        json record = ok("POST", target, body);
        EXPECT_EQ(record["job_id"], body["job_id"]);
        EXPECT_EQ(record["description_source"], "unknown");
        EXPECT_EQ(record["has_description"], false);
        EXPECT_TRUE(record["updated_at"].is_null());
    }
    EXPECT_EQ(stored_rows(), 0);
    // Without a `job_id`, either route answers 422.
    EXPECT_EQ(call("GET", "/api/apply-kit/job-context").status, 422);
    EXPECT_EQ(call("POST", "/api/apply-kit/job-context", json::object()).status, 422);
}

TEST_F(ApplyKitRoutes, RefreshReadsThePostingPageOnce)
{
#ifndef HUNTLOOM_TEST_HOOKS
    // `GTEST_SKIP` returns from the test, so nothing below runs in a build without the hooks.
    GTEST_SKIP() << "needs a build with HUNTLOOM_TEST_HOOKS";
#endif
    ASSERT_TRUE(boards_->ready()) << "the fake boards did not start";
    // The description is entity-escaped HTML inside the JSON. The expected text shows it unescaped
    // and its tags stripped.
    const std::string escaped_posting =
        "&lt;h2&gt;About the role&lt;/h2&gt;&lt;p&gt;You will own revenue reporting in SQL and Looker.&lt;/p&gt;";
    struct Case
    {
        const char* name;
        fakeboards::Answer answer;
        const char* source;
        std::string text; // the stored description; empty: nothing usable
    };
    // In the first case, the script that is not JSON and the posting with an empty description are
    // both passed over. The type match ignores case and the charset parameter, and the WebPage
    // node is skipped for the JobPosting, whose type is an array. The second case keeps only the
    // body text, without the title or the script. The third stores an empty description with
    // source `unknown`.
    const std::vector<Case> cases = {
        {"structured data in a graph, after a script that is not JSON and a posting without text",
         page(
             200,
             R"(<html><head><script type="application/ld+json">{not json</script>)"
             R"(<script type="application/ld+json">{"@type":"JobPosting","description":""}</script>)"
             R"(<script type="Application/LD+JSON; charset=utf-8">{"@context":"https://schema.org","@graph":[)"
             R"({"@type":"WebPage","description":"Careers at Vercel"},)"
             R"({"@type":["JobPosting"],"title":"Data Analyst","description":")" +
                 escaped_posting + R"("}]}</script></head><body><p>Apply now</p></body></html>)"),
         "on_demand_fetch",
         "About the role You will own revenue reporting in SQL and Looker."},
        {"no structured data: the body text without scripts",
         page(
             200,
             "<html><head><title>Data Analyst</title><script>var tracking = 1;</script></head><body>"
             "<h1>Data Analyst</h1><p>Work with <b>finance</b> on the close.</p></body></html>"),
         "on_demand_fetch",
         "Data Analyst Work with finance on the close."},
        {"a page without text", page(200, "<html><body> </body></html>"), "unknown", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case scripts a single answer for the same path, replacing the one before.
        boards_->script("boards.greenhouse.io", "/vercel/jobs/4101", {c.answer});
        // A new job per case keeps an earlier stored context from affecting this one.
        const std::int64_t job = add_job(GreenhouseJob);
        const std::size_t before = boards_->requests().size();

        json record = ok("POST", "/api/apply-kit/job-context/refresh", {{"job_id", job}});
        // Each refresh makes exactly one request to the boards.
        EXPECT_EQ(boards_->requests().size(), before + 1);
        EXPECT_EQ(record["description_source"], c.source);
        EXPECT_EQ(record["description_text"], c.text);
        EXPECT_EQ(record["has_description"], !c.text.empty());
        EXPECT_FALSE(record["updated_at"].is_null()) << "stored";
        EXPECT_EQ(context(job), record);
    }
}

TEST_F(ApplyKitRoutes, RefreshThatGetsNothingLeavesTheStoredDescription)
{
#ifndef HUNTLOOM_TEST_HOOKS
    GTEST_SKIP() << "needs a build with HUNTLOOM_TEST_HOOKS";
#endif
    ASSERT_TRUE(boards_->ready()) << "the fake boards did not start";
    boards_->script("jobs.lever.co", "/spotify/2193db3f", {page(200, "<html><body></body></html>")});
    boards_->script("jobs.lever.co", "/spotify/gone", {page(404, "<html><body>Not found</body></html>")});
    struct Case
    {
        const char* name;
        std::string url;
        std::size_t requests; // reaching the boards
    };
    // The loopback address is refused before any request is sent, so the boards see none.
    const Case cases[] = {
        {"an empty page", LeverJob, 1},
        {"a page that is gone", "https://jobs.lever.co/spotify/gone", 1},
        {"an address the public-address policy refuses", "https://127.0.0.1/jobs/1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t job = add_job(c.url);
        // A full description is pasted first. A refresh that gets nothing then returns a record
        // equal to it, `updated_at` included, so the stored row is not rewritten.
        json pasted = ok("POST", "/api/apply-kit/job-context", {{"job_id", job}, {"description_text", long_text()}});
        const std::size_t before = boards_->requests().size();
        json refreshed = ok("POST", "/api/apply-kit/job-context/refresh", {{"job_id", job}});
        EXPECT_EQ(boards_->requests().size(), before + c.requests);
        EXPECT_EQ(refreshed, pasted);
    }
    // Without a stored description, a page that is gone stores nothing either.
    const std::int64_t fresh = add_job("https://jobs.lever.co/spotify/gone");
    // With nothing stored, the 404 leaves no row, so `updated_at` is null.
    json record = ok("POST", "/api/apply-kit/job-context/refresh", {{"job_id", fresh}});
    EXPECT_EQ(record["description_source"], "unknown");
    EXPECT_TRUE(record["updated_at"].is_null());
}

} // namespace
} // namespace huntloom::api
