/*
 * Tests the results routes: the match listing with its groups, counts, status tokens, density,
 * filters, sorting and paging, description-context labels, the location eligibility gate and its
 * unclear lane, session scoping, query validation, decisions that move pipeline stages, seen and
 * delete, and the digest, summary, retention and export answers. The fixture inserts job_matches
 * rows directly from a Match of defaults. Every row belongs to the one company made in the
 * constructor and gets a unique URL from a counter. Each test builds its own rows and reads the
 * answers back through the fixture's helpers, cross-checking stored columns by direct SQL.
 */
#include "api/results.h"
#include "db/settings.h"
#include "engine/location/scope.h"
#include "engine/review/review_sessions.h"
#include "route_fixture.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::api {
namespace {

using Json = nlohmann::json;

class ResultsRoutes : public test::RouteFixture
{
protected:
    // The answer as plain JSON, so comparisons ignore the order of keys.
    Json body_of(const std::string& method, const std::string& target, const Json& body = nullptr)
    {
        return Json(ok(method, target, body));
    }

    // Every test starts with one company, whose id add() uses for each match.
    ResultsRoutes()
    {
        add_results_routes(router, app);
        db::Connection conn = connect();
        company = test::add_company(conn, "Acme");
    }

    // The defaults describe an undecided, new match that has a location, no salary, and a score
    // above the weak cutoff seen below.
    struct Match
    {
        std::string title = "Engineer";
        double score = 5.0;
        const char* track = nullptr;
        const char* geo = nullptr;
        std::optional<std::int64_t> salary_min = std::nullopt;
        int is_new = 1;
        const char* location = "Austin, TX";
    };

    // The URL counter keeps each row's URL distinct. Null pointers become SQL NULL, and the value
    // from execute is used as the new row's id.
    std::int64_t add(const Match& m)
    {
        db::Connection conn = connect();
        return db::execute(
            "INSERT INTO job_matches (company_id, job_title, url, score, track_status, geo_status, salary_min,"
            " is_new, location) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {company,
             m.title,
             "https://jobs.example.com/" + std::to_string(++urls),
             m.score,
             m.track ? db::Value(m.track) : db::Value(),
             m.geo ? db::Value(m.geo) : db::Value(),
             m.salary_min,
             m.is_new,
             m.location ? db::Value(m.location) : db::Value()},
            conn);
    }

    // Sorted, so comparisons ignore the answer's order; the sort test reads ids in order with a
    // helper of its own.
    std::vector<std::int64_t> ids_of(const Json& answer)
    {
        std::vector<std::int64_t> ids;
        for (const Json& record : answer["matches"]) {
            ids.push_back(record["id"].get<std::int64_t>());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Setting the backfill marker turns on the location eligibility gate, as the gate test shows
    // before and after calling this.
    void arm()
    {
        db::Connection conn = connect();
        db::set_setting(location::BackfillMarkerKey, "1", conn);
    }

    std::int64_t company = 0;
    int urls = 0;
};

TEST_F(ResultsRoutes, ListCountsGroupsAndStatuses)
{
    // Scores of 9, 6, 4, 4.5 and 3.99 put the weak cutoff at 4: only 3.99 is hidden by default.
    const std::int64_t best = add({.score = 9.0});
    const std::int64_t strong = add({.score = 6.0, .track = "interested"});
    const std::int64_t review = add({.score = 4.0, .track = "applied"});
    const std::int64_t rejected = add({.score = 4.5, .track = "rejected"});
    const std::int64_t weak = add({.score = 3.99});

    Json answer = body_of("GET", "/api/results");
    EXPECT_EQ(ids_of(answer), (std::vector<std::int64_t>{best, strong, review, rejected}));
    EXPECT_EQ(answer["matches"][0]["id"], best);
    // Strong and weak counts follow the listed set: 4 listed, 1 weak.
    EXPECT_EQ(answer["strong_count"], 4);
    EXPECT_EQ(answer["weak_count"], 1);
    // 9.0 is best, 6.0 is strong, and 4.0 and 4.5 are in review.
    EXPECT_EQ(answer["group_counts"], Json({{"best", 1}, {"strong", 1}, {"review", 2}, {"long", 0}}));
    // Top picks are only named when the list is limited to undecided matches.
    EXPECT_EQ(answer["top"], Json::array());
    EXPECT_EQ(
        answer["counts"],
        Json(
            {{"visible", 4},
             {"visible_undecided", 1},
             {"fresh", 4},
             {"density", "few"},
             {"status", {{"undecided", 1}, {"saved", 1}, {"applied", 1}, {"rejected", 1}, {"everything", 4}}}}));
    EXPECT_EQ(answer["salary_filter_active"], false);
    EXPECT_EQ(answer["unlisted_hidden"], 0);
    EXPECT_TRUE(answer["salary_stats"].is_null());
    EXPECT_EQ(answer["priorities"], Json::array());
    EXPECT_FALSE(answer.contains("session"));

    // Weak matches included and limited to undecided: the 9.0 and the 3.99, both untracked.
    Json with_weak = body_of("GET", "/api/results?include_weak=true&show=undecided");
    EXPECT_EQ(ids_of(with_weak), (std::vector<std::int64_t>{best, weak}));
    EXPECT_EQ(with_weak["top"], Json::array({best, weak}));
    // The 3.99 match falls in the long group.
    EXPECT_EQ(with_weak["group_counts"]["long"], 1);
    // The status totals count all five, while strong and weak counts follow the undecided set.
    EXPECT_EQ(with_weak["counts"]["status"]["everything"], 5);
    EXPECT_EQ(with_weak["strong_count"], 1);
    EXPECT_EQ(with_weak["weak_count"], 1);
}

// The record's answer: every field present, in one fixed order, for a row that stores almost nothing.
TEST_F(ResultsRoutes, ASparseRecordHasEveryFieldInOrder)
{
    db::Connection conn = connect();
    // A row with a NULL score, no location and no salary.
    db::execute(
        "INSERT INTO job_matches (company_id, job_title, url, score, seen_count) VALUES (?, 'X', 'u', NULL, 1)",
        {company},
        conn);
    // Parsed as ordered_json so that the key order of the wire answer survives.
    const nlohmann::ordered_json answer =
        nlohmann::ordered_json::parse(call("GET", "/api/results?include_weak=true").body);
    ASSERT_EQ(answer["matches"].size(), 1U);
    const nlohmann::ordered_json& record = answer["matches"][0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "id",
            "job_title",
            "company",
            "location",
            "url",
            "match_type",
            "company_id",
            "favorite",
            "geo_status",
            "location_badge",
            "score",
            "stars",
            "group",
            "matched_keywords",
            "is_new",
            "first_seen",
            "last_seen",
            "seen_count",
            "freshness",
            "pipeline_status",
            "track_status",
            "viewed",
            "is_weak",
            "salary_min",
            "salary_max",
            "salary",
            "context_status",
            "context_label",
            "context_summary",
            "match_signal",
            "priority_rank",
            "reasons"}));
    // A NULL score is reported as 0.0 and falls in the long group.
    EXPECT_EQ(record["score"], 0.0);
    EXPECT_EQ(record["group"], "long");
    EXPECT_TRUE(record["location"].is_null());
    EXPECT_TRUE(record["salary_min"].is_null());
    EXPECT_EQ(
        record["context_summary"], nlohmann::ordered_json({{"top_skills", Json::array()}, {"seniority", nullptr}}));
    EXPECT_EQ(
        record["match_signal"]["best_action"],
        nlohmann::ordered_json({{"label", "Decode the full job"}, {"tab", "review"}}));
    EXPECT_EQ(
        record["reasons"],
        nlohmann::ordered_json::parse(R"([{"kind":"fresh","text":"fresh from this dig","token":null}])"));
}

TEST_F(ResultsRoutes, StatusTokensFromShowAndSaved)
{
    const std::int64_t undecided = add({});
    const std::int64_t applied = add({.track = "applied"});
    const std::int64_t saved = add({.track = "interested"});
    const struct
    {
        const char* query;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"?show=&saved=applied", {undecided, applied, saved}},
        {"?saved=applied", {applied}},
        {"?show=bogus&saved=applied", {undecided, applied, saved}},
        {"?saved=interested", {saved}},
        {"?show=saved", {saved}},
        {"?saved=unreviewed", {undecided}},
        {"?show=rejected", {}},
        {"?show=everything", {undecided, applied, saved}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids_of(body_of("GET", std::string("/api/results") + c.query)), c.ids) << c.query;
    }
}

TEST_F(ResultsRoutes, DensityFollowsTheNumberShown)
{
    const struct
    {
        int total;
        const char* density;
    } cases[] = {{10, "few"}, {11, "normal"}, {60, "normal"}, {61, "many"}};
    int added = 0;
    for (const auto& c : cases) {
        // Rows pile up across cases, so each case only adds the difference to reach its total.
        while (added < c.total) {
            add({});
            ++added;
        }
        // A page size of 5 shows that density and totals count every visible match, not just the
        // page.
        Json answer = body_of("GET", "/api/results?page_size=5");
        EXPECT_EQ(answer["counts"]["density"], c.density) << c.total;
        EXPECT_EQ(answer["counts"]["visible"], c.total);
        EXPECT_EQ(answer["total"], c.total);
        EXPECT_EQ(answer["matches"].size(), 5U);
        EXPECT_EQ(answer["has_more"], true);
    }
}

TEST_F(ResultsRoutes, FiltersNarrowTheList)
{
    // paid is not new, low has a low salary and another city, and unlisted has neither salary nor
    // location.
    const std::int64_t paid = add({.title = "Data Engineer", .salary_min = 150000, .is_new = 0});
    const std::int64_t low = add({.title = "Engineer", .salary_min = 80000, .location = "Boston"});
    const std::int64_t unlisted = add({.title = "Analyst", .location = nullptr});
    const struct
    {
        const char* query;
        std::vector<std::int64_t> ids;
        std::int64_t unlisted_hidden;
    } cases[] = {
        {"?min_salary=100000", {paid, unlisted}, 0},
        {"?min_salary=100000&include_unlisted=false", {paid}, 1},
        {"?new_only=true", {low, unlisted}, 0},
        {"?q=data", {paid}, 0},
        {"?q=ACME", {paid, low, unlisted}, 0},
        {"?company=zzz", {}, 0},
        {"?location=bost", {low}, 0},
        {"?context=needs_paste", {paid, low, unlisted}, 0},
        {"?context=full", {}, 0},
        {"?context=anything", {paid, low, unlisted}, 0},
    };
    for (const auto& c : cases) {
        Json answer = body_of("GET", std::string("/api/results") + c.query);
        EXPECT_EQ(ids_of(answer), c.ids) << c.query;
        EXPECT_EQ(answer["unlisted_hidden"], c.unlisted_hidden) << c.query;
    }
}

TEST_F(ResultsRoutes, SortReordersTheShownMatchesStablyAndPagesFollowIt)
{
    db::Connection conn = connect();
    const std::int64_t upper_acme = test::add_company(conn, "ACME Labs");
    const std::int64_t eclair = test::add_company(conn, "éclair");
    const std::int64_t emile = test::add_company(conn, "Émile");
    // Creates a match and moves it to the given company and first-seen time.
    auto place = [&](double score, std::int64_t at, const char* first_seen) {
        const std::int64_t id = add({.score = score});
        db::execute("UPDATE job_matches SET company_id = ?, first_seen = ? WHERE id = ?", {at, first_seen, id}, conn);
        return id;
    };
    // Inserted so that ids run against the display order: a tie broken by id instead of the display
    // order shows up reversed.
    const std::int64_t d = place(5.0, upper_acme, "2026-12-10 09:00:00");
    const std::int64_t c = place(7.0, eclair, "2026-12-02 09:00:00");
    const std::int64_t e = place(7.0, emile, "2026-12-08 09:00:00");
    const std::int64_t a = place(9.0, emile, "2026-12-01 09:00:00");
    const std::int64_t b = place(6.0, company, "2026-12-10 09:00:00");
    // A priority on the fixture's company puts b first in the display order.
    db::execute(
        "INSERT INTO priorities (kind, value, company_id, position) VALUES ('company', 'Acme', ?, 0)", {company}, conn);

    auto ordered_ids = [](const Json& answer) {
        std::vector<std::int64_t> ids;
        for (const Json& record : answer["matches"]) {
            ids.push_back(record["id"].get<std::int64_t>());
        }
        return ids;
    };
    // b leads the display order because of the company priority, then the rest follow by score.
    const std::vector<std::int64_t> display = {b, a, e, c, d};
    const struct
    {
        const char* sort;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"", display},
        {"priority", display},
        {"newest", {b, d, e, c, a}},  // b and d were first seen together
        {"score", {a, e, c, b, d}},   // e and c score alike
        {"company", {b, d, c, a, e}}, // Acme, ACME Labs, éclair, Émile (both, in display order)
    };
    for (const auto& sorted : cases) {
        // Undecided, so the answer names its top picks.
        const std::string query = std::string("?show=undecided") + (*sorted.sort ? "&sort=" : "") + sorted.sort;
        const Json whole = body_of("GET", "/api/results" + query);
        EXPECT_EQ(ordered_ids(whole), sorted.ids) << query;
        // Whatever the sort, the top picks stay the first three of the display order.
        EXPECT_EQ(whole["top"], Json::array({b, a, e})) << "the top picks stay the display order's: " << query;
        EXPECT_EQ(whole["counts"]["visible"], 5) << query;
        std::vector<std::int64_t> paged;
        // Five matches in pages of 2 take 3 pages, and has_more is true only on pages 1 and 2.
        for (int page = 1; page <= 3; ++page) {
            const Json part = body_of("GET", "/api/results" + query + "&page_size=2&page=" + std::to_string(page));
            for (std::int64_t id : ordered_ids(part)) {
                paged.push_back(id);
            }
            EXPECT_EQ(part["has_more"], page < 3) << query;
        }
        // Paging follows the chosen sort, not the display order.
        EXPECT_EQ(paged, sorted.ids) << "pages of " << query;
    }
    EXPECT_EQ(call("GET", "/api/results?sort=bogus").status, 422);
    // Sort values must match exactly; an unknown name or a different case is refused with 422.
    EXPECT_EQ(call("GET", "/api/results?sort=Score").status, 422);
}

TEST_F(ResultsRoutes, JobDetailFilterAndLabelFollowTheStoredDescription)
{
    const std::int64_t full = add({.title = "Data Engineer"});
    const std::int64_t partial = add({.title = "Platform Engineer"});
    const std::int64_t keywords_only = add({.title = "Engineer"});
    const std::int64_t bare = add({.title = "Analyst"});
    {
        db::Connection conn = connect();
        db::execute(
            "UPDATE job_matches SET matched_keywords = '[\"Engineer\"]' WHERE id IN (?, ?, ?)",
            {full, partial, keywords_only},
            conn);
        // Only full and partial get a stored description row. The keyword-only match has matched
        // keywords but no row, and bare has neither.
        for (const auto& [id, status] : {std::pair{full, "full"}, std::pair{partial, "partial"}}) {
            db::execute(
                "INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status)"
                " VALUES (?, 'Stored text.', 'scan', ?)",
                {id, status},
                conn);
        }
    }
    const struct
    {
        const char* context;
        std::int64_t id;
        const char* label;
    } cases[] = {
        {"full", full, "Full description"},
        {"partial", partial, "Partial description"},
        {"title_keywords_only", keywords_only, "Title & keywords only"},
        {"needs_paste", bare, "Needs paste / fetch"},
    };
    for (const auto& c : cases) {
        Json answer = body_of("GET", std::string("/api/results?context=") + c.context);
        ASSERT_EQ(ids_of(answer), std::vector<std::int64_t>{c.id}) << c.context;
        EXPECT_EQ(answer["matches"][0]["context_status"], c.context);
        EXPECT_EQ(answer["matches"][0]["context_label"], c.label);
    }
}

TEST_F(ResultsRoutes, EligibilityGateAndTheLocationUnclearLane)
{
    const std::int64_t eligible = add({.geo = "eligible"});
    const std::int64_t outside = add({.geo = "ineligible"});
    const std::int64_t decided_outside = add({.track = "interested", .geo = "ineligible"});
    const std::int64_t unclear = add({.score = 2.0, .geo = "unresolved"});
    const std::int64_t unclear_decided = add({.track = "applied", .geo = "unresolved"});

    // The weak unclear match (2.0) is hidden, so 4 are visible before arming, and the gate removes
    // nothing yet.
    EXPECT_EQ(body_of("GET", "/api/results")["counts"]["visible"], 4); // before arming the gate adds nothing
    arm();
    Json gated = body_of("GET", "/api/results?include_weak=true");
    // Once armed, undecided matches that are ineligible or unresolved drop out, while decided ones
    // stay whatever their geo status.
    EXPECT_EQ(ids_of(gated), (std::vector<std::int64_t>{eligible, decided_outside, unclear_decided}));
    (void)outside;

    Json lane = body_of("GET", "/api/results?location_unclear=true&show=applied");
    // The lane answer holds only matches and count. It lists the undecided unresolved match, even
    // though it is weak and show=applied was asked.
    EXPECT_EQ(lane.size(), 2U);
    EXPECT_EQ(ids_of(lane), std::vector<std::int64_t>{unclear});
    EXPECT_EQ(lane["count"], 1);
}

TEST_F(ResultsRoutes, SessionScopesTheList)
{
    // An unknown session gives 404 with reason not_found.
    EXPECT_EQ(call("GET", "/api/results?session_id=99").status, 404);
    EXPECT_EQ(
        Json::parse(call("GET", "/api/results?session_id=99").body), Json({{"ok", false}, {"reason", "not_found"}}));

    db::Connection conn = connect();
    const std::int64_t run =
        db::execute("INSERT INTO runs (status, finished_at) VALUES ('done', datetime('now'))", {}, conn);
    std::vector<std::int64_t> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(add({.score = 5.0 + i}));
        // The three members are marked as discovered by the run, so its batch holds them and not
        // the outsider.
        db::execute("UPDATE job_matches SET discovered_run_id = ? WHERE id = ?", {run, members.back()}, conn);
    }
    const std::int64_t outsider = add({});
    auto batch = review::ensure_batch_for_run(run, conn);
    ASSERT_TRUE(batch);
    auto started = review::start_session(batch->id, review::SessionSize::thirty, conn);
    ASSERT_TRUE(started.has_value()) << started.error().reason;

    Json scoped = body_of("GET", "/api/results?session_id=" + std::to_string(started->session.id) + "&show=undecided");
    EXPECT_EQ(ids_of(scoped), members);
    // Session scoping covers both the matches and the status counts.
    EXPECT_EQ(scoped["session"]["total_count"], 3);
    EXPECT_EQ(scoped["counts"]["status"]["everything"], 3);
    (void)outsider;
}

TEST_F(ResultsRoutes, BadQueryValuesAre422)
{
    // Each target has one bad value: a non-numeric salary, a non-boolean flag, a non-numeric
    // session, page 0, page_size 501, or a bad flag on export.
    for (const char* target :
         {"/api/results?min_salary=abc",
          "/api/results?new_only=maybe",
          "/api/results?session_id=x",
          "/api/results?page=0",
          "/api/results?page_size=501",
          "/api/results/export?include_weak=perhaps"}) {
        EXPECT_EQ(call("GET", target).status, 422) << target;
    }
}

TEST_F(ResultsRoutes, DecisionsMoveStagesAndKeepDates)
{
    const std::int64_t id = add({});
    auto row = [&] {
        db::Connection conn = connect();
        return *db::query_one(
            "SELECT track_status, pipeline_status, date_saved, date_applied FROM job_matches WHERE id = ?", {id}, conn);
    };
    auto set = [&](const char* sql) {
        db::Connection conn = connect();
        db::execute(sql, {id}, conn);
    };

    // An empty body saves the match as interested; the answer reports the session and batch as
    // well.
    Json saved = body_of("POST", "/api/results/" + std::to_string(id) + "/track", Json::object());
    EXPECT_EQ(saved["ok"], true);
    EXPECT_EQ(saved["match_id"], id);
    EXPECT_EQ(saved["track_status"], "interested");
    EXPECT_TRUE(saved.contains("session") && saved.contains("batch"));
    EXPECT_EQ(row()["pipeline_status"].to_text(), "Saved");
    EXPECT_FALSE(row()["date_saved"].is_null());

    set("UPDATE job_matches SET pipeline_status = 'Interviewing', date_applied = '2026-01-01 00:00:00' WHERE id = ?");
    body_of("POST", "/api/results/" + std::to_string(id) + "/track", {{"status", "applied"}});
    EXPECT_EQ(row()["pipeline_status"].to_text(), "Interviewing");
    EXPECT_EQ(row()["track_status"].to_text(), "applied");
    EXPECT_EQ(row()["date_applied"].to_text(), "2026-01-01 00:00:00");

    set("UPDATE job_matches SET pipeline_status = 'Reviewing', date_applied = NULL WHERE id = ?");
    // From Reviewing with no applied date, marking it applied moves the stage to Applied and sets
    // the date.
    body_of("POST", "/api/results/" + std::to_string(id) + "/track", {{"status", "applied"}});
    EXPECT_EQ(row()["pipeline_status"].to_text(), "Applied");
    EXPECT_FALSE(row()["date_applied"].is_null());

    body_of("POST", "/api/results/" + std::to_string(id) + "/track", {{"status", "rejected"}});
    EXPECT_EQ(row()["pipeline_status"].to_text(), "Rejected");
    body_of("POST", "/api/results/" + std::to_string(id) + "/track", {{"status", "interested"}});
    EXPECT_EQ(row()["pipeline_status"].to_text(), "Saved");

    // Clearing the decision nulls the track and pipeline status but keeps both dates.
    Json cleared = body_of("DELETE", "/api/results/" + std::to_string(id) + "/track");
    EXPECT_TRUE(cleared["track_status"].is_null());
    EXPECT_TRUE(row()["pipeline_status"].is_null());
    EXPECT_FALSE(row()["date_saved"].is_null());
    EXPECT_FALSE(row()["date_applied"].is_null());
}

TEST_F(ResultsRoutes, DecisionRefusals)
{
    const std::int64_t id = add({});
    const struct
    {
        const char* method;
        std::string target;
        Json body;
        int status;
    } cases[] = {
        {"POST", "/api/results/999/track", {{"status", "applied"}}, 404},
        {"DELETE", "/api/results/999/track", nullptr, 404},
        {"DELETE", "/api/results/999", nullptr, 404},
        {"POST", "/api/results/" + std::to_string(id) + "/track", {{"status", "maybe"}}, 422},
        {"POST", "/api/results/" + std::to_string(id) + "/track", {{"status", 3}}, 422},
        {"POST", "/api/results/abc/track", Json::object(), 422},
    };
    for (const auto& c : cases) {
        http::Response response = call(c.method, c.target, c.body);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
        if (c.status == 404) {
            EXPECT_EQ(Json::parse(response.body), Json({{"ok", false}, {"reason", "not_found"}}));
        }
    }
    db::Connection conn = connect();
    // No refused request changed the stored decision.
    EXPECT_TRUE(db::query_one("SELECT track_status FROM job_matches WHERE id = ?", {id}, conn)->at(0).is_null());
}

TEST_F(ResultsRoutes, SeenAndDelete)
{
    const std::int64_t id = add({});
    EXPECT_EQ(body_of("POST", "/api/results/" + std::to_string(id) + "/seen"), Json({{"ok", true}}));
    // Marking an unknown id as seen still answers ok.
    EXPECT_EQ(body_of("POST", "/api/results/4242/seen"), Json({{"ok", true}}));
    EXPECT_EQ(body_of("GET", "/api/results")["matches"][0]["viewed"], true);
    EXPECT_EQ(body_of("DELETE", "/api/results/" + std::to_string(id)), Json({{"ok", true}, {"match_id", id}}));
    // A second delete of the same match is 404.
    EXPECT_EQ(call("DELETE", "/api/results/" + std::to_string(id)).status, 404);
    // With no runs and no matches, the summary has a null last run and a total of 0.
    EXPECT_EQ(body_of("GET", "/api/results/summary"), Json({{"last_run", nullptr}, {"total_matches", 0}}));
}

TEST_F(ResultsRoutes, DigestSummaryAndRetention)
{
    // With no runs or matches, the digest only reports that it is empty.
    EXPECT_EQ(body_of("GET", "/api/results/digest"), Json({{"empty", true}}));
    db::Connection conn = connect();
    db::execute(
        "INSERT INTO runs (status, finished_at, companies_checked, jobs_found, new_count, needs_review_count)"
        " VALUES ('done', datetime('now', '-1 day'), 12, 40, 5, 2)",
        {},
        conn);
    db::execute("INSERT INTO packs (key, name) VALUES ('fin', 'Finance')", {}, conn);
    // The pack inserted just above is the first pack row, so id 1 names it.
    db::execute("UPDATE companies SET pack_id = 1 WHERE id = ?", {company}, conn);
    const std::int64_t top = add({.title = "Top", .score = 9.5, .salary_min = 120000});
    add({.title = "Mid", .score = 6.0});
    db::execute("UPDATE job_matches SET salary_max = 160000 WHERE id = ?", {top}, conn);

    Json digest = body_of("GET", "/api/results/digest");
    EXPECT_EQ(digest["window_days"], 7);
    EXPECT_EQ(digest["digs"], 1);
    EXPECT_EQ(digest["new_matches"], 2);
    EXPECT_EQ(
        digest["best"][0],
        Json({{"id", top}, {"job_title", "Top"}, {"company", "Acme"}, {"stars", 3}, {"salary", "$120k\u2013$160k"}}));
    EXPECT_EQ(digest["salary_lo"], 120000);
    EXPECT_EQ(digest["salary_hi"], 160000);
    // Both matches belong to the company in that pack, so its count is 2.
    EXPECT_EQ(digest["top_pack"], Json({{"name", "Finance"}, {"count", 2}}));

    Json summary = body_of("GET", "/api/results/summary");
    EXPECT_EQ(summary["last_run"]["companies_checked"], 12);
    EXPECT_EQ(summary["last_run"]["needs_review_count"], 2);
    EXPECT_EQ(summary["total_matches"], 2);

    db::execute("DELETE FROM job_matches", {}, conn);
    // Read with the fourth argument as age in days, against 30-day retention: 24 leaves 6 days
    // (beyond the 5-day warning) and 26 leaves 4. The rejected match at 40 is clamped to 0, and
    // the saved match at 40 is not listed.
    const std::int64_t recent = test::add_match(conn, company, "recent", 24);
    const std::int64_t expiring = test::add_match(conn, company, "expiring", 26);
    const std::int64_t past = test::add_match(conn, company, "past", 40, "rejected");
    const std::int64_t saved = test::add_match(conn, company, "saved", 40, "interested");
    const std::int64_t old_applied = test::add_match(conn, company, "applied", 1, "applied");
    // An applied date 100 days back is past the 90-day stale line.
    db::execute("UPDATE job_matches SET date_applied = datetime('now', '-100 days') WHERE id = ?", {old_applied}, conn);
    (void)recent;
    (void)saved;

    Json retention = body_of("GET", "/api/results/retention");
    EXPECT_EQ(retention["retention_days"], 30);
    EXPECT_EQ(retention["warn_days"], 5);
    EXPECT_EQ(retention["stale_applied_days"], 90);
    ASSERT_EQ(retention["expiring_count"], 2);
    EXPECT_EQ(retention["expiring"][0]["id"], past);
    EXPECT_EQ(retention["expiring"][0]["days_left"], 0);
    EXPECT_EQ(retention["expiring"][1]["id"], expiring);
    EXPECT_EQ(retention["expiring"][1]["days_left"], 4);
    EXPECT_EQ(retention["stale_applied_count"], 1);
    EXPECT_EQ(retention["stale_applied"][0]["id"], old_applied);
    EXPECT_EQ(retention["stale_applied"][0]["days_since"], 100);
}

TEST_F(ResultsRoutes, RetentionSparesTheActiveSession)
{
    db::Connection conn = connect();
    // At 28 days old this match would be expiring, but it belongs to the active session started
    // below.
    const std::int64_t member = test::add_match(conn, company, "member", 28);
    db::execute("UPDATE job_matches SET score = 5 WHERE id = ?", {member}, conn);
    auto batch = review::ensure_batch_for_run(
        db::execute("INSERT INTO runs (status, finished_at) VALUES ('done', datetime('now'))", {}, conn), conn);
    // The match has no run, so it sits in the legacy batch.
    db::execute("INSERT INTO review_batches (label, source_kind) VALUES ('Earlier matches', 'legacy')", {}, conn);
    auto legacy = db::query_one("SELECT id FROM review_batches WHERE source_kind = 'legacy'", {}, conn);
    auto started = review::start_session((*legacy)["id"].as_int(), review::SessionSize::all, conn);
    ASSERT_TRUE(started.has_value()) << started.error().reason;
    (void)batch;
    EXPECT_EQ(body_of("GET", "/api/results/retention")["expiring_count"], 0);
}

TEST_F(ResultsRoutes, ExportFormatsAndScopes)
{
    add({.title = "=1+1", .score = 7.0});
    add({.title = "Weak one", .score = 2.0});
    add({.title = "Saved one", .score = 5.0, .track = "interested"});

    // An unknown format falls back to CSV, and an unknown scope still exports.
    http::Response csv = call("GET", "/api/results/export?format=pdf&scope=weird&include_weak=false");
    ASSERT_EQ(csv.status, 200);
    EXPECT_EQ(csv.content_type, "text/csv");
    EXPECT_EQ(csv.header("Content-Disposition"), "attachment; filename=huntloom-matches.csv");
    // A title that starts with "=" is written with a leading quote, so spreadsheets don't evaluate
    // it.
    EXPECT_NE(csv.body.find("\r\n2.0,7.0,'=1+1,Acme,"), std::string::npos) << csv.body;
    // include_weak=false drops the 2.0 match.
    EXPECT_EQ(csv.body.find("Weak one"), std::string::npos);

    const struct
    {
        const char* query;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"?scope=all&q=nothing", {"=1+1", "Weak one", "Saved one"}, {}},
        {"?scope=saved", {"Saved one"}, {"=1+1", "Weak one"}},
        {"?scope=current", {"=1+1", "Weak one", "Saved one"}, {}},
        {"?scope=current&kanban_tab=saved", {"Saved one"}, {"=1+1"}},
        {"?scope=current&q=weak", {"Weak one"}, {"Saved one"}},
    };
    for (const auto& c : cases) {
        std::string body = call("GET", std::string("/api/results/export") + c.query).body;
        for (const char* title : c.present) {
            EXPECT_NE(body.find(title), std::string::npos) << c.query << " " << title;
        }
        for (const char* title : c.absent) {
            EXPECT_EQ(body.find(title), std::string::npos) << c.query << " " << title;
        }
    }

    http::Response xlsx = call("GET", "/api/results/export?format=xlsx");
    ASSERT_EQ(xlsx.status, 200);
    EXPECT_EQ(xlsx.content_type, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(xlsx.header("Content-Disposition"), "attachment; filename=huntloom-matches.xlsx");
    // The xlsx body is a zip archive, which starts with "PK".
    EXPECT_EQ(xlsx.body.substr(0, 2), "PK");
}

} // namespace
} // namespace huntloom::api
