/*
 * Drives the tracker routes, and in one test the results routes, with the clock pinned to a fixed
 * instant and TZ set to UTC. Rows go straight into job_matches through store, which maps each null
 * field of a Stored record to SQL NULL, and stored_row reads columns back to prove what a route
 * wrote. The tests cover listing, the needs-today panel, and how PATCH, bulk and mark-win set both
 * status columns and stamp dates. They also cover undoing an application and the momentum, search
 * report, export and progress answers. Answers are compared through plain when key order does not
 * matter and as dumps of ordered JSON when it does.
 */
#include "api/results.h"
#include "api/route_fixture.h"
#include "api/tracker.h"
#include "engine/review/review_sessions.h"
#include "support/scoped_env.h"
#include "support/test_db.h"

#include <libxml/parser.h>
#include <zip.h>

#include <ctime>

namespace huntloom::api {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// 2026-03-11 is a Wednesday; its week starts on Monday 2026-03-09.
constexpr std::time_t FixedNow = 1773230400; // 2026-03-11 12:00:00 UTC

// A job_matches row as the tests write it; the five fields after track_status default to null, so
// an initialiser gives only the leading ones it needs.
struct Stored
{
    const char* title;
    const char* pipeline_status;
    const char* track_status;
    const char* date_saved = nullptr;
    const char* date_applied = nullptr;
    const char* follow_up_date = nullptr;
    const char* deadline = nullptr;
    const char* contact = nullptr;
};

// Objects compared without regard to key order.
nlohmann::json plain(const Json& value)
{
    // Re-parsing the dump into the unordered json type drops insertion order, so objects with the
    // same members compare equal.
    return nlohmann::json::parse(value.dump());
}

class TrackerRoutes : public test::RouteFixture
{
protected:
    TrackerRoutes()
    {
        // The tz member is constructed before this body runs, so tzset here picks up UTC for the
        // process's local-time conversions.
        tzset();
        clock.set_now(std::chrono::system_clock::from_time_t(FixedNow));
        add_tracker_routes(router, app);
        auto conn = connect();
        company = test::add_company(conn, "Acme");
    }

    // Inserts one row with score 5.0 and a URL built from the title, under the fixture company
    // unless another id is given (0 picks the fixture's); the value db::execute answers is used
    // throughout as the row id.
    std::int64_t store(const Stored& s, std::int64_t company_id = 0)
    {
        auto conn = connect();
        auto value = [](const char* text) { return text == nullptr ? db::Value() : db::Value(text); };
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, pipeline_status, track_status, date_saved,"
            " date_applied, follow_up_date, deadline, contact) VALUES (?, ?, ?, 5.0, ?, ?, ?, ?, ?, ?, ?)",
            {company_id == 0 ? company : company_id,
             s.title,
             std::string("https://jobs.example.com/") + s.title,
             value(s.pipeline_status),
             value(s.track_status),
             value(s.date_saved),
             value(s.date_applied),
             value(s.follow_up_date),
             value(s.deadline),
             value(s.contact)},
            conn);
    }

    // Reads the status, date, contact and notes columns without going through any route; the id
    // must exist because the result is dereferenced directly.
    db::Row stored_row(std::int64_t id)
    {
        auto conn = connect();
        return *db::query_one(
            "SELECT pipeline_status, track_status, date_saved, date_applied, contact, notes, follow_up_date"
            " FROM job_matches WHERE id = ?",
            {id},
            conn);
    }

    // Keeps answer order, so list cases check order as well as membership.
    std::vector<std::int64_t> ids_of(const Json& answer)
    {
        std::vector<std::int64_t> ids;
        for (const auto& row : answer["rows"]) {
            ids.push_back(row["id"].get<std::int64_t>());
        }
        return ids;
    }

    test::ScopedEnv tz{"TZ", "UTC"};
    std::int64_t company = 0;
};

// Five of the six stored rows carry a pipeline stage or a track status and are listed; the row
// with neither is left out of every case.
TEST_F(TrackerRoutes, ListFiltersSortsAndPages)
{
    // Base order: date_saved newest first, rows without one last.
    auto saved = store({"Saved role", "Saved", "interested", "2026-03-10 09:00:00", nullptr, nullptr, "2026-04-01"});
    auto applied = store({"Applied role", "Applied", "applied", "2026-03-09 09:00:00", "2026-03-09 09:00:00"});
    auto offer = store({"Offer role", "Offer", "applied", "2026-03-08 09:00:00", nullptr, nullptr, "2026-03-20"});
    auto interviewing = store(
        {"Interview role", "Interviewing", "applied", "2026-03-07 09:00:00", nullptr, "2026-03-11", nullptr, "Dana"});
    auto legacy = store({"Legacy role", nullptr, "rejected"});
    store({"Untracked role", nullptr, nullptr});

    // status filters by the exact stage name only, while statuses is case-insensitive, takes
    // commas or repeats and ignores unknown names; an empty statuses or views turns its singular
    // filter off. q is trimmed, case-insensitive and also searches the contact. The deadline sort
    // puts the earlier deadline first and rows without one after, in base order; the stage sort
    // follows the pipeline with the stageless row last. Page 2 of size 2 answers the third and
    // fourth base-order rows.
    const struct
    {
        std::string query;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"", {saved, applied, offer, interviewing, legacy}},
        {"?status=Applied", {applied}},
        {"?status=applied", {saved, applied, offer, interviewing, legacy}}, // status needs the exact name
        {"?statuses=&status=Applied", {saved, applied, offer, interviewing, legacy}},
        {"?statuses=applied,OFFER", {applied, offer}},
        {"?statuses=applied&statuses=rejected", {applied, legacy}},
        {"?statuses=bogus", {saved, applied, offer, interviewing, legacy}},
        {"?view=interview_prep", {interviewing}},
        {"?views=&view=interview_prep", {saved, applied, offer, interviewing, legacy}},
        {"?views=not_tailored&view=interview_prep", {interviewing}},
        {"?views=saved_not_tailored,bogus", {saved}},
        {"?view=applied_week", {applied}},
        {"?view=follow_ups_due", {interviewing}},
        {"?q=DANA", {interviewing}},
        {"?q=%20offer%20", {offer}},
        {"?sort=Deadline%20", {offer, saved, applied, interviewing, legacy}},
        {"?sort=stage", {saved, applied, interviewing, offer, legacy}},
        {"?sort=saved", {saved, applied, offer, interviewing, legacy}},
        {"?page_size=2&page=2", {offer, interviewing}},
        {"?page_size=2&page=9", {}},
    };
    for (const auto& c : cases) {
        auto answer = ok("GET", "/api/tracker" + c.query);
        EXPECT_EQ(ids_of(answer), c.ids) << c.query;
        EXPECT_EQ(answer["counts"]["all"], 5) << c.query; // counts always cover the whole pipeline
    }
    // Page 3 of size 2 holds only the fifth row, while total still counts all five.
    auto paged = ok("GET", "/api/tracker?page_size=2&page=3");
    EXPECT_EQ(paged["total"], 5);
    EXPECT_EQ(ids_of(paged), std::vector<std::int64_t>{legacy});

    auto all = ok("GET", "/api/tracker");
    EXPECT_EQ(all["counts"]["Applied"], 1);
    // The legacy row, with no stage and track status rejected, is counted under Rejected.
    EXPECT_EQ(all["counts"]["Rejected"], 1);
    EXPECT_EQ(all["counts"]["Passed"], 0);
    EXPECT_EQ(all["views"]["interview_prep"], 1);
    // No documents exist yet, so all five rows count as not tailored.
    EXPECT_EQ(all["views"]["not_tailored"], 5);
    // Index 3 in base order is the interviewing row: its NULL notes answer as an empty string, it
    // has no tailored resume, and its history ends on the live current stage with no date.
    const Json& row = all["rows"][3];
    EXPECT_EQ(row["status"], "Interviewing");
    EXPECT_EQ(row["notes"], "");
    EXPECT_EQ(row["stars"], 2);
    EXPECT_EQ(plain(row["assets"]["tailored_resume"]), plain(Json({{"done", false}, {"doc_id", nullptr}})));
    EXPECT_EQ(
        plain(row["history"].back()), plain(Json({{"label", "Interviewing"}, {"date", nullptr}, {"live", true}})));
}

// With the clock at the fixed instant, an application stamped eleven days earlier is listed as
// waiting with a nudge. An interviewing row whose follow-up falls on today appears twice: in
// waiting as an interview invite and in follow_ups as due today.
TEST_F(TrackerRoutes, NeedsTodayAnswersItsEntriesOnTheWire)
{
    auto nudge = store({"Eleven days", "Applied", "applied", "2026-02-28 09:00:00", "2026-02-28 08:00:00"});
    auto due = store({"Due today", "Interviewing", "applied", "2026-02-19 09:00:00", nullptr, "2026-03-11"});

    // The body parsed in its own key order, so the comparison holds the field order too.
    auto panel = Json::parse(call("GET", "/api/tracker").body)["needs_today"];
    EXPECT_EQ(
        panel["waiting"].dump(),
        Json::array({
                        Json{
                            {"id", nudge},
                            {"company", "Acme"},
                            {"title", "Eleven days"},
                            {"detail", "Applied 11 days ago, no reply — send a nudge?"},
                            {"action", "followup"}},
                        Json{
                            {"id", due},
                            {"company", "Acme"},
                            {"title", "Due today"},
                            {"detail", "Interview invite — pick a slot"},
                            {"action", "open"}},
                    })
            .dump());
    EXPECT_EQ(
        panel["follow_ups"].dump(),
        Json::array(
            {Json{{"id", due}, {"company", "Acme"}, {"title", "Due today"}, {"detail", "Due today · due today"}}})
            .dump());
}

// A status is trimmed and matched case-insensitively, then written to pipeline_status together
// with a derived track_status: Offer and Applied give applied, Passed gives interested and
// Rejected gives rejected. The unrecognised hired is accepted and answers Saved with interested
// even though the row was at Offer.
TEST_F(TrackerRoutes, PatchWritesBothStatusColumnsAndStampsDatesOnce)
{
    auto id = store({"Role", "Saved", "interested", "2020-01-01 00:00:00", nullptr, nullptr, nullptr, "Someone"});
    const struct
    {
        Json body;
        const char* pipeline_status;
        const char* track_status;
    } cases[] = {
        {{{"status", "offer"}}, "Offer", "applied"},
        {{{"status", "hired"}}, "Saved", "interested"},
        {{{"status", " applied "}}, "Applied", "applied"},
        {{{"status", "Passed"}}, "Passed", "interested"},
        {{{"status", "rejected"}}, "Rejected", "rejected"},
    };
    for (const auto& c : cases) {
        auto answer = ok("PATCH", "/api/tracker/" + std::to_string(id), c.body);
        EXPECT_EQ(answer["row"]["status"], c.pipeline_status) << c.body.dump();
        auto row = stored_row(id);
        EXPECT_EQ(row["pipeline_status"].to_text(), c.pipeline_status);
        EXPECT_EQ(row["track_status"].to_text(), c.track_status);
    }
    // Across all five stage changes date_saved kept its original stamp, and date_applied has been
    // stamped in the 19-character date-and-time form.
    auto row = stored_row(id);
    EXPECT_EQ(row["date_saved"].to_text(), "2020-01-01 00:00:00");
    std::string applied_at = row["date_applied"].to_text();
    EXPECT_EQ(applied_at.size(), 19u);
    // A later Applied does not restamp it.
    ok("PATCH", "/api/tracker/" + std::to_string(id), {{"status", "Applied"}});
    EXPECT_EQ(stored_row(id)["date_applied"].to_text(), applied_at);

    // An empty contact is stored as NULL while empty notes stay an empty string.
    ok("PATCH",
       "/api/tracker/" + std::to_string(id),
       {{"contact", ""}, {"notes", ""}, {"follow_up_date", "2026-03-20"}});
    row = stored_row(id);
    EXPECT_TRUE(row["contact"].is_null());
    EXPECT_EQ(row["notes"].to_text(), "");
    EXPECT_EQ(row["follow_up_date"].to_text(), "2026-03-20");
}

// A row with no stage and no track status, and an id that does not exist, are refused in the
// answer body with ok false and a reason. Reading or patching the untracked row gives not_found,
// while a PATCH to an unknown id or with an empty body gives nothing_to_update.
TEST_F(TrackerRoutes, ARowOutsideThePipelineIsRefusedCleanly)
{
    auto untracked = store({"Untracked", nullptr, nullptr});
    const struct
    {
        std::string method;
        std::string target;
        Json body;
        const char* reason;
    } cases[] = {
        {"GET", "/api/tracker/" + std::to_string(untracked), nullptr, "not_found"},
        {"PATCH", "/api/tracker/" + std::to_string(untracked), {{"notes", "x"}}, "not_found"},
        {"PATCH", "/api/tracker/999", {{"notes", "x"}}, "nothing_to_update"},
        {"PATCH", "/api/tracker/" + std::to_string(untracked), Json::object(), "nothing_to_update"},
        {"GET", "/api/tracker/progress/" + std::to_string(untracked), nullptr, "not_found"},
        {"POST", "/api/tracker/search-report/mark-win", {{"match_id", 999}}, "not_found"},
    };
    for (const auto& c : cases) {
        auto answer = ok(c.method, c.target, c.body);
        EXPECT_EQ(answer["ok"], false) << c.target;
        EXPECT_EQ(answer["reason"], c.reason) << c.target;
    }
    // The refused notes PATCH left the column NULL.
    EXPECT_TRUE(stored_row(untracked)["notes"].is_null());

    // A stage brings the job in.
    auto answer = ok("PATCH", "/api/tracker/" + std::to_string(untracked), {{"status", "Reviewing"}, {"notes", "x"}});
    EXPECT_EQ(answer["row"]["status"], "Reviewing");
    EXPECT_EQ(answer["row"]["notes"], "x");
}

// Checks the route makes itself answer 400 with a reason, while wrongly typed or shaped input
// answers 422 with a detail list. Bulk ids must be an array of whole numbers other than zero, and
// 5001 of them are too many. An empty list is refused before a missing update is noticed. Unlike
// PATCH, bulk refuses the unknown hired with invalid_stage.
TEST_F(TrackerRoutes, RefusalsAndValidationAnswers)
{
    auto a = store({"A", "Saved", "interested"});
    Json many = Json::array();
    for (int i = 1; i <= 5001; ++i) {
        many.push_back(i);
    }
    const struct
    {
        std::string method;
        std::string target;
        Json body;
        int status;
        const char* reason; // nullptr: a 422 with detail
    } cases[] = {
        {"GET", "/api/tracker?sort=price", nullptr, 400, "bad_sort"},
        {"GET", "/api/tracker?page=0", nullptr, 400, "bad_page"},
        {"GET", "/api/tracker?page_size=0", nullptr, 400, "bad_page"},
        {"GET", "/api/tracker?page=abc", nullptr, 422, nullptr},
        {"GET", "/api/tracker/abc", nullptr, 422, nullptr},
        {"PATCH", "/api/tracker/" + std::to_string(a), {{"status", 5}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", Json::array()}, {"status", "Applied"}}, 400, "empty_ids"},
        {"POST", "/api/tracker/bulk", {{"ids", Json::array()}}, 400, "empty_ids"},
        {"POST", "/api/tracker/bulk", {{"ids", {a}}}, 400, "nothing_to_update"},
        {"POST", "/api/tracker/bulk", {{"ids", {a}}, {"status", "hired"}}, 400, "invalid_stage"},
        {"POST", "/api/tracker/bulk", {{"ids", many}, {"status", "Applied"}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", {true}}, {"status", "Applied"}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", {1.5}}, {"status", "Applied"}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", {"3"}}, {"status", "Applied"}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", {0}}, {"status", "Applied"}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", {a}}, {"status", 3}}, 422, nullptr},
        {"POST", "/api/tracker/bulk", {{"ids", "1,2"}, {"status", "Applied"}}, 422, nullptr},
        {"POST", "/api/tracker/search-report/mark-win", {{"match_id", "1"}}, 422, nullptr},
        {"GET", "/api/tracker/search-report", nullptr, 422, nullptr},
        {"GET", "/api/tracker/search-report/export?match_id=x", nullptr, 422, nullptr},
    };
    for (const auto& c : cases) {
        auto response = call(c.method, c.target, c.body);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target << " " << c.body.dump().substr(0, 80);
        Json body = response.json();
        if (c.reason != nullptr) {
            EXPECT_EQ(body["reason"], c.reason) << c.target;
        } else {
            EXPECT_TRUE(body.contains("detail")) << c.target;
        }
    }
    // No refusal wrote the stage of the one valid row.
    EXPECT_EQ(stored_row(a)["pipeline_status"].to_text(), "Saved");
}

// Repeated ids are written once in first-seen order, and unknown ids are listed under failed with
// not_found. A row with no status is brought in by the stage, its track_status becoming applied.
TEST_F(TrackerRoutes, BulkWritesEachRowOnceAndReportsTheMissing)
{
    auto a = store({"A", "Saved", "interested"});
    auto b = store({"B", nullptr, nullptr});
    auto answer =
        ok("POST",
           "/api/tracker/bulk",
           {{"ids", {a, a, 999999, b}}, {"status", "interviewing"}, {"follow_up_date", "2026-03-20"}});
    ASSERT_EQ(answer["results"].size(), 2u);
    EXPECT_EQ(answer["results"][0]["id"], a);
    EXPECT_EQ(answer["results"][0]["row"]["status"], "Interviewing");
    EXPECT_EQ(answer["results"][1]["id"], b);
    EXPECT_EQ(plain(answer["failed"]), plain(Json::array({{{"id", 999999}, {"reason", "not_found"}}})));
    EXPECT_EQ(stored_row(b)["track_status"].to_text(), "applied");

    // An empty follow-up date clears it; a row outside the pipeline without a stage fails.
    auto c = store({"C", nullptr, nullptr});
    // The row outside the pipeline fails for lack of a stage while a is still cleared in the same
    // request, so one failure does not undo the others.
    answer = ok("POST", "/api/tracker/bulk", {{"ids", {a, c}}, {"follow_up_date", ""}});
    EXPECT_EQ(answer["results"].size(), 1u);
    EXPECT_EQ(answer["failed"][0]["id"], c);
    EXPECT_TRUE(stored_row(a)["follow_up_date"].is_null());
}

// A stage written through the tracker to the only match of a run completes the review session
// started on that run's batch, and the batch itself.
TEST_F(TrackerRoutes, AStageWriteReconcilesTheReviewSession)
{
    auto conn = connect();
    auto run = db::execute("INSERT INTO runs (status) VALUES ('done')", {}, conn);
    auto id = db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, discovered_run_id) VALUES (?, 'Member', 'u', ?)",
        {company, run},
        conn);
    auto batch = review::ensure_batch_for_run(run, conn);
    auto session = review::start_session(batch->id, review::SessionSize::thirty, conn);
    ASSERT_TRUE(session);

    ok("PATCH", "/api/tracker/" + std::to_string(id), {{"status", "Applied"}});
    EXPECT_EQ(review::get_session(session->session.id, conn)->status, review::SessionStatus::completed);
    EXPECT_EQ(review::get_batch(batch->id, conn)->status, review::BatchStatus::completed);
}

TEST_F(TrackerRoutes, MarkWinMovesForwardOnly)
{
    // mark-win only moves a row forward: the rejected row keeps Rejected and answers already. The
    // legacy row with only track_status applied moves to Offer on the first call and answers
    // already on the second. Its track_status stays applied and it gains a date_saved.
    auto rejected = store({"Rejected", "Rejected", "rejected"});
    auto legacy_applied = store({"Legacy", nullptr, "applied"});
    const struct
    {
        std::int64_t id;
        const char* status;
        bool already;
    } cases[] = {{rejected, "Rejected", true}, {legacy_applied, "Offer", false}, {legacy_applied, "Offer", true}};
    for (const auto& c : cases) {
        auto answer = ok("POST", "/api/tracker/search-report/mark-win", {{"match_id", c.id}});
        EXPECT_EQ(answer["status"], c.status);
        EXPECT_EQ(answer["already"], c.already);
    }
    EXPECT_EQ(stored_row(rejected)["pipeline_status"].to_text(), "Rejected");
    EXPECT_EQ(stored_row(legacy_applied)["track_status"].to_text(), "applied");
    EXPECT_EQ(stored_row(legacy_applied)["date_saved"].to_text().size(), 19u);
}

// Weekly counts take only date_applied values with full seconds: the bare date and the minute-only
// stamp are left out, while the ISO stamp with a fraction and an offset counts. That leaves two
// this week and one last week, a delta of 1, while pipeline_count still covers all nine rows.
TEST_F(TrackerRoutes, MomentumAndReportCountOnlyFullStamps)
{
    std::int64_t other = 0;
    {
        auto conn = connect();
        other = test::add_company(conn, "Beta & <Sons>");
    }
    store({"This week 1", "Applied", "applied", nullptr, "2026-03-09 10:00:00"});
    store({"This week 2", "Applied", "applied", nullptr, "2026-03-11T08:30:00.123+02:00"});
    store({"Last week", "Applied", "applied", nullptr, "2026-03-02 10:00:00"}, other);
    store({"Bare date", "Applied", "applied", nullptr, "2026-03-10"});
    store({"No seconds", "Applied", "applied", nullptr, "2026-03-10 10:00"});
    store({"Week A 1", "Interviewing", "applied", nullptr, "2026-02-02 10:00:00"}, other);
    store({"Week A 2", "Offer", "applied", nullptr, "2026-02-03 10:00:00"}, other);
    auto win = store({"Week A 3", "Offer", "applied", nullptr, "2026-02-04 10:00:00"}, other);
    store({"Week B", "Saved", "interested", nullptr, "2026-02-16 10:00:00"});

    auto momentum = ok("GET", "/api/tracker/momentum");
    EXPECT_EQ(momentum["apps_this_week"], 2);
    EXPECT_EQ(momentum["apps_last_week"], 1);
    EXPECT_EQ(momentum["applied_this_week"], 2);
    EXPECT_EQ(momentum["delta"], 1);
    EXPECT_EQ(momentum["pipeline_count"], 9);

    {
        auto conn = connect();
        // The fit score misses one of four keywords, (4 − 1) / 4 = 75%; the review's keyword_total
        // is true rather than a number, so the coverage average stays 75.0.
        db::execute(
            "INSERT INTO documents (job_match_id, kind, tier, title, meta, created_at) VALUES"
            " (?, 'tailored_resume', 'offline', 'Resume for Beta', '{\"strength\": 80}', '2026-02-01 00:00:00'),"
            " (?, 'fit_score', 'offline', 'Fit', '{\"score\": 70, \"missing_keywords\": [\"a\"], \"keyword_total\": "
            "4}', '2026-02-01 00:00:00'),"
            " (?, 'resume_review', 'offline', 'Review', '{\"missing_keywords\": [], \"keyword_total\": true}', "
            "'2026-02-01 00:00:00')",
            {win, win, win},
            conn);
    }
    // Totals count rows by stage: five Applied, one each Saved and Interviewing, two Offer.
    // total_applications counts the seven full stamps, nine minus the bare date and the
    // minute-only stamp. top_companies counts every row, giving the fixture company five and the
    // other four, and best_week is the Monday-started week holding the three Week A stamps.
    auto answer = ok("GET", "/api/tracker/search-report?match_id=" + std::to_string(win));
    const Json& report = answer["report"];
    EXPECT_EQ(plain(report["totals"]), plain(Json({{"saved", 1}, {"applied", 5}, {"interviewing", 1}, {"offers", 2}})));
    EXPECT_EQ(report["total_applications"], 7);
    EXPECT_EQ(report["days_to_hire"], 35);
    EXPECT_EQ(plain(report["best_week"]), plain(Json({{"start", "2026-02-02"}, {"count", 3}})));
    EXPECT_EQ(plain(report["top_companies"][0]), plain(Json({{"company", "Acme"}, {"count", 5}})));
    EXPECT_EQ(plain(report["top_companies"][1]), plain(Json({{"company", "Beta & <Sons>"}, {"count", 4}})));
    EXPECT_EQ(report["coverage_average"], 75.0);
    EXPECT_EQ(report["winning_resume"]["title"], "Resume for Beta");
    EXPECT_EQ(answer["docs"].size(), 3u);
    EXPECT_FALSE(answer["docs"][0].contains("content"));

    auto export_response = call("GET", "/api/tracker/search-report/export?match_id=" + std::to_string(win));
    EXPECT_EQ(export_response.status, 200);
    EXPECT_EQ(export_response.content_type, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(
        export_response.header("Content-Disposition").value_or(""),
        "attachment; filename=\"search-report-" + std::to_string(win) + ".docx\"");
    // The buffer source is created without taking ownership, so the response body must outlive the
    // archive; zip_discard closes it without writing.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(export_response.body.data(), export_response.body.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "word/document.xml", 0, &stat), 0);
    // Sized from the entry's stat, so one zip_fread fills it exactly.
    std::string xml(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* file = zip_fopen(archive, "word/document.xml", 0);
    EXPECT_EQ(zip_fread(file, xml.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    zip_fclose(file);
    zip_discard(archive);
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while parsing.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // xmlNodeGetContent joins all text under the root, so phrases split across runs can still be
    // found; the buffer is copied before xmlFree.
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    std::string all_text = reinterpret_cast<const char*>(text);
    xmlFree(text);
    xmlFreeDoc(doc);
    EXPECT_NE(all_text.find("Search Report"), std::string::npos);
    // The company name appears as text after parsing, so its ampersand and angle bracket were
    // escaped in the XML.
    EXPECT_NE(all_text.find("Beta & <Sons>: 4"), std::string::npos);
    EXPECT_NE(all_text.find("Days from application to win: 35"), std::string::npos);
    EXPECT_NE(all_text.find("Mean keyword coverage: 75.0"), std::string::npos);
}

TEST_F(TrackerRoutes, UndoingAnApplicationTakesItBackOutOfThisWeeksCount)
{
    // Adds the results routes to the fixture's router for this test only, since marking and
    // undoing an application happen there.
    add_results_routes(router, app);
    // Decisions stamp SQLite's own clock, so this week is the real one here.
    clock.set_now(std::chrono::system_clock::now());
    auto apps = [&] { return ok("GET", "/api/tracker/momentum")["apps_this_week"].get<int>(); };
    auto path = [](std::int64_t id, const char* tail) { return "/api/results/" + std::to_string(id) + tail; };
    const char* columns[] = {"track_status", "pipeline_status", "date_saved", "date_applied"};

    // Each job is marked applied and the decision undone: the count and all four columns return.
    const Stored cases[] = {
        {"Undecided", nullptr, nullptr},
        {"Saved earlier", "Saved", "interested", "2020-01-06 09:00:00"},
        {"Reviewing", "Reviewing", "interested", "2020-01-06 09:00:00"},
        {"Rejected in review", "Rejected", "rejected"},
        {"Applied long ago", "Interviewing", "applied", "2020-01-06 09:00:00", "2020-01-07 09:00:00"},
    };
    for (const Stored& c : cases) {
        const std::int64_t id = store(c);
        const db::Row before = stored_row(id);
        const int base = apps();
        Json applied = ok("POST", path(id, "/track"), {{"status", "applied"}});
        // Only the job applied long ago already has a stamp, which is kept, so its count does not
        // rise.
        EXPECT_EQ(apps(), base + (c.date_applied == nullptr ? 1 : 0)) << c.title;
        // previous is converted to the unordered json type and posted whole as the undo body.
        Json undone = ok("POST", path(id, "/track/undo"), nlohmann::json::parse(applied["previous"].dump()));
        // A job that had no track status answers a null one after the undo.
        EXPECT_EQ(undone["track_status"], c.track_status == nullptr ? Json() : Json(c.track_status)) << c.title;
        EXPECT_EQ(apps(), base) << c.title;
        const db::Row after = stored_row(id);
        for (const char* column : columns) {
            EXPECT_EQ(after[column].text_or_null(), before[column].text_or_null()) << c.title << " " << column;
        }
    }

    // Clearing an application takes it out of the pipeline, and so out of the count.
    const std::int64_t cleared = store({"Cleared", nullptr, nullptr});
    const int base = apps();
    ok("POST", path(cleared, "/track"), {{"status", "applied"}});
    EXPECT_EQ(apps(), base + 1);
    ok("DELETE", path(cleared, "/track"));
    EXPECT_EQ(apps(), base);

    // The undo body is the whole `previous` record; an unknown job is not found.
    nlohmann::json prior{
        {"track_status", nullptr}, {"pipeline_status", nullptr}, {"date_saved", nullptr}, {"date_applied", nullptr}};
    EXPECT_EQ(call("POST", path(cleared, "/track/undo"), {{"track_status", nullptr}}).status, 422);
    EXPECT_EQ(call("POST", path(999999, "/track/undo"), prior).status, 404);
    prior["pipeline_status"] = "Hired";
    // A pipeline stage the undo does not know, such as Hired, is refused with 422.
    EXPECT_EQ(call("POST", path(cleared, "/track/undo"), prior).status, 422);
}

// The body is compared to an ordered dump, so the fields must come in exactly this order; a Saved
// job points to reviewing the match in the results view.
TEST_F(TrackerRoutes, ProgressAnswersItsFieldsInOrder)
{
    auto id = store({"Role", "Saved", "interested"});
    EXPECT_EQ(
        call("GET", "/api/tracker/progress/" + std::to_string(id)).body,
        Json({{"ok", true},
              {"job_id", id},
              {"current", "Saved"},
              {"completed", {"Saved"}},
              {"next_action", "Review the match"},
              {"missing_requirement", "Open the match details and decide whether to continue."},
              {"next_view", "results"}})
            .dump());
    // The id after the stored one names no job, so it answers not_found.
    auto missing = ok("GET", "/api/tracker/progress/" + std::to_string(id + 1));
    EXPECT_EQ(missing["reason"], "not_found");
}

} // namespace
} // namespace huntloom::api
