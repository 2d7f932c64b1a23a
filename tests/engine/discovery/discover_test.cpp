// Discovery over a scripted transport: boards found from a name, known board addresses, the
// verdicts on empty and unreadable boards, temporary failures, pinned companies, boards embedded
// in careers pages and the confirmed-address cache lookup.

#include "discovery_test_support.h"
#include "engine/discovery/confirmed_cache.h"
#include "support/scoped_env.h"
#include "support/test_db.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace huntloom::discovery {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

// Tests discover over a scripted transport that gives each URL a canned answer and records every
// request, so a test can check both the verdict and which addresses were fetched. The helpers
// build the Greenhouse and Lever API addresses for a board slug, and Rig adds a marker reader that
// run installs unless the options already name one. Table-driven cases cover the verdicts on a
// known board, and further tests cover name-only guesses, sources that cannot be read yet, pinned
// companies, the confirmed-address cache and careers pages that embed a board.
const std::string GreenhouseApi = "https://boards-api.greenhouse.io/v1/boards/";
const std::string LeverApi = "https://api.lever.co/v0/postings/";

// The Greenhouse jobs call asks for content=true; for example the slug acme gives
// boards-api.greenhouse.io/v1/boards/acme/jobs?content=true.
std::string greenhouse_jobs(const std::string& slug)
{
    return GreenhouseApi + slug + "/jobs?content=true";
}

// Lever's postings call in JSON mode; for example the slug acme gives
// api.lever.co/v0/postings/acme?mode=json.
std::string lever_jobs(const std::string& slug)
{
    return LeverApi + slug + "?mode=json";
}

// A Greenhouse answer that parses but lists no jobs, which leads discover to cross-check the
// board's public page.
const std::string EmptyGreenhouse = R"({"jobs": []})";

struct Rig : test::FetchRig
{
    test::MarkerPageReader reader;

    DiscoveryResult run(std::string_view name, DiscoverOptions options = {})
    {
        // Only fills in the reader when the caller left it null, so a test can still pass its own
        // reader.
        if (options.page_reader == nullptr) {
            options.page_reader = &reader;
        }
        return discover(*session, name, options);
    }
    // Serves an HTML page at any address with the default headers, so the same helper works for
    // board pages and for own-domain pages.
    void page(const std::string& url, int status, const std::string& body)
    {
        transport->add(url, status, body, test::html_headers());
    }
};

TEST(DiscoverTest, CompanyKnownOnlyByNameIsFoundOnItsGreenhouseBoard)
{
    Rig rig;
    rig.transport->add(greenhouse_jobs("vercel"), 200, test::board_answer("greenhouse/jobs_content_true_vercel.json"));
    // The board endpoint without /jobs is the one asked for the display name when capture_name is
    // set.
    rig.transport->add(GreenhouseApi + "vercel", 200, R"({"name": "Vercel Inc."})");

    DiscoveryResult result = rig.run("Vercel", {.capture_name = true});
    EXPECT_EQ(result.url_status, "confident");
    EXPECT_EQ(result.verification_code, "ats_postings");
    EXPECT_EQ(result.career_url, "https://boards.greenhouse.io/vercel");
    EXPECT_EQ(result.ats_source, "greenhouse");
    EXPECT_TRUE(result.board_verified);
    EXPECT_EQ(result.api_postings_found, 2);
    EXPECT_EQ(result.page_postings_found, std::nullopt);
    EXPECT_EQ(result.postings.size(), 2U);
    EXPECT_EQ(result.display_name, "Vercel Inc.");
    // The first connector answered: nothing else was tried.
    EXPECT_THAT(test::requested(*rig.transport), ElementsAre(greenhouse_jobs("vercel"), GreenhouseApi + "vercel"));

    // Without capture the name is not asked for.
    Rig plain;
    plain.transport->add(
        greenhouse_jobs("vercel"), 200, test::board_answer("greenhouse/jobs_content_true_vercel.json"));
    EXPECT_EQ(plain.run("Vercel").display_name, "");
    // A count of zero shows the name endpoint was never requested at all, not merely that its
    // answer went unused.
    EXPECT_EQ(plain.transport->count(GreenhouseApi + "vercel"), 0U);
}

TEST(DiscoverTest, KnownBoardAddressIsReadDirectlyWithItsConnector)
{
    Rig rig;
    rig.transport->add(lever_jobs("spotify"), 200, test::board_answer("lever/postings_mode_json_spotify.json"));
    // A jobs.lever.co address gives the slug that follows the host, and only that slug's API is
    // called, with no guessing across other connectors.
    DiscoveryResult result = rig.run("Spotify", {.career_url = "https://jobs.lever.co/spotify"});
    EXPECT_EQ(result.verification_code, "ats_postings");
    EXPECT_EQ(result.ats_source, "lever");
    EXPECT_EQ(result.career_url, "https://jobs.lever.co/spotify");
    EXPECT_EQ(result.postings.size(), 2U);
    EXPECT_THAT(test::requested(*rig.transport), ElementsAre(lever_jobs("spotify")));
    // One polite pause before the board call.
    EXPECT_EQ(rig.sleeps().size(), 1U);
}

// The verdicts on a known Greenhouse board, by what its API and its public page answer.
TEST(DiscoverTest, VerdictsOnAKnownBoard)
{
    const std::string board = "https://boards.greenhouse.io/acme";
    // script loads the rig's transport and reader for one scenario; api_found and page_found are
    // the counts expected from the board API and from the public page, and stay unset when that
    // source gave no count.
    struct Case
    {
        std::string label;
        std::function<void(Rig&)> script;
        std::string status;
        std::string code;
        std::string note;
        std::optional<int> api_found;
        std::optional<int> page_found;
        std::size_t postings = 0;
    };
    // Worked example: an empty API answer with a page listing three [job:] markers gives api 0,
    // page 3 and three postings taken from the page, yet still needs_review as a disagreement. A
    // 429 on the cross-check page makes the whole verdict transient even though the API itself
    // answered.
    const std::vector<Case> cases{
        {"board missing",
         [](Rig& r) { r.transport->add(greenhouse_jobs("acme"), 404, "{}"); },
         "needs_review",
         "ats_unreadable",
         "The ATS API response could not be read",
         std::nullopt,
         std::nullopt},
        {"board answer unreadable",
         [](Rig& r) { r.transport->add(greenhouse_jobs("acme"), 200, R"({"unexpected": true})"); },
         "needs_review",
         "ats_unreadable",
         "The ATS API response could not be read",
         std::nullopt,
         std::nullopt},
        {"rate limited",
         [](Rig& r) {
             r.transport->add(greenhouse_jobs("acme"), 429, "", {{"Retry-After", "1"}});
         },
         "unreadable",
         "transient_rate_limited",
         "The source rate-limited the check and will be retried",
         std::nullopt,
         std::nullopt},
        {"server error",
         [](Rig& r) { r.transport->add(greenhouse_jobs("acme"), 503, ""); },
         "unreadable",
         "transient_server_error",
         "The source returned a server error and will be retried",
         std::nullopt,
         std::nullopt},
        {"time-out",
         [](Rig& r) {
             r.transport->add_error(greenhouse_jobs("acme"), fetch::TransportFailure::timeout, "Timeout", "timed out");
         },
         "unreadable",
         "transient_timeout",
         "The source did not respond in time and will be retried",
         std::nullopt,
         std::nullopt},
        {"empty board, page lists three jobs",
         [&](Rig& r) {
             r.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
             // When the API lists no jobs, the public page at the board address is the cross-check
             // source.
             r.page(board, 200, "<ul><li>[job:One]</li><li>[job:Two]</li><li>[job:Three]</li></ul>");
         },
         "needs_review",
         "ats_page_disagreement",
         "ATS API returned 0 jobs, but the public page lists jobs",
         0,
         3,
         3},
        {"empty board, page says no openings",
         [&](Rig& r) {
             r.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
             r.page(board, 200, "<p>[no-openings]</p>");
         },
         "confident",
         "ats_empty_confirmed",
         "ATS API and public page confirm there are no current openings",
         0,
         0},
        {"empty board, rendered page inconclusive",
         [&](Rig& r) {
             r.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
             r.page(board, 200, "<div id=app></div>");
             // The plain body holds only an app mount, so the renderer is asked; the rendered body
             // has no markers, so page_found stays unset.
             r.reader.render_outcomes[board] = test::rendered_page(board, "<p>Welcome</p>");
         },
         "needs_review",
         "ats_empty_ambiguous",
         "ATS API returned 0 jobs; the readable public page was inconclusive",
         0,
         std::nullopt},
        {"empty board, page cannot be read",
         [&](Rig& r) {
             r.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
             // A 404 on the page is a lasting failure and gives ats_empty_page_unreadable, unlike
             // the 429 case below, which stays transient.
             r.page(board, 404, "gone");
         },
         "needs_review",
         "ats_empty_page_unreadable",
         "ATS API returned 0 jobs; the public page could not confirm that the board is empty",
         0,
         std::nullopt},
        {"empty board, page rate-limited",
         [&](Rig& r) {
             r.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
             r.page(board, 429, "");
         },
         "unreadable",
         "transient_rate_limited",
         "The source rate-limited the check and will be retried",
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        c.script(rig);
        DiscoveryResult result = rig.run("Acme", {.career_url = board});
        EXPECT_EQ(result.url_status, c.status);
        EXPECT_EQ(result.verification_code, c.code);
        EXPECT_EQ(result.note, c.note);
        EXPECT_EQ(result.career_url, board);
        EXPECT_EQ(result.ats_source, "greenhouse");
        EXPECT_EQ(result.api_postings_found, c.api_found);
        EXPECT_EQ(result.page_postings_found, c.page_found);
        EXPECT_EQ(result.postings.size(), c.postings);
        // In every row is_transient must agree with the transient_ prefix of the code.
        EXPECT_EQ(result.is_transient(), c.code.starts_with("transient_"));
    }
}

// The cross-check of an empty board reports the public page where it ended up.
TEST(DiscoverTest, EmptyBoardVerdictsCarryThePagesFinalAddress)
{
    const std::string board = "https://boards.greenhouse.io/acme";
    const std::string moved = "https://job-boards.greenhouse.io/acme";
    for (int page_status : {200, 429}) {
        SCOPED_TRACE(page_status);
        Rig rig;
        rig.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
        // Built by hand so the answer can report a final url different from the board address it
        // was requested under, as after a redirect.
        fetch::HttpResponse page;
        page.status = page_status;
        page.url = moved;
        page.headers = test::html_headers();
        page.body = page_status == 200 ? "[no-openings]" : "";
        rig.transport->add(board, page);
        DiscoveryResult result = rig.run("Acme", {.career_url = board});
        EXPECT_EQ(result.verification_code, page_status == 200 ? "ats_empty_confirmed" : "transient_rate_limited");
        // Both the confirmed verdict and the rate-limited one report the moved address rather than
        // the board address asked for.
        EXPECT_EQ(result.career_url, moved);
        EXPECT_EQ(result.ats_source, "greenhouse");
    }
}

TEST(DiscoverTest, BoardsThatCannotBeReadYetGiveNoVerdict)
{
    // career_url and ats_source are the inputs; owner is the source the result must name.
    struct Case
    {
        std::string career_url;
        std::string ats_source;
        std::string owner;
    };
    for (const Case& c : std::vector<Case>{
             {"https://acme.wd5.myworkdayjobs.com/en-US/External", "", "workday"},
             // A vanity careers domain recorded with an address-keyed system.
             {"https://careers.acme.com/careers", "eightfold", "eightfold"},
         }) {
        // The confirmed flag does not change the verdict for these sources.
        for (bool confirmed : {false, true}) {
            SCOPED_TRACE(c.career_url + (confirmed ? " (confirmed)" : ""));
            Rig rig;
            DiscoveryResult result =
                rig.run("Acme", {.career_url = c.career_url, .ats_source = c.ats_source, .confirmed = confirmed});
            EXPECT_EQ(result.url_status, "unreadable");
            EXPECT_EQ(result.verification_code, "transient_not_available_yet");
            EXPECT_TRUE(result.is_transient());
            EXPECT_EQ(result.ats_source, c.owner);
            EXPECT_EQ(result.career_url, c.career_url);
            // No request is made at all, so these verdicts come from the address and source alone.
            EXPECT_TRUE(rig.transport->requests().empty());
        }
    }

    // A source read by slug does not claim a foreign address: the page is read as the company's own.
    Rig rig;
    rig.page("https://careers.acme.com/careers", 200, "[job:Engineer]");
    // Greenhouse is read by slug, so a careers host recorded under it is not taken as a Greenhouse
    // board; the page goes down the custom path instead.
    DiscoveryResult result =
        rig.run("Acme", {.career_url = "https://careers.acme.com/careers", .ats_source = "greenhouse"});
    EXPECT_EQ(result.verification_code, "custom_postings");
    EXPECT_EQ(result.ats_source, "custom");
}

// A user's confirmation holds against a failed check, but a temporary failure stays temporary and
// an automatically remembered address is not pinned.
TEST(DiscoverTest, PinnedCompaniesStayConfidentUnlessTheFailureIsTemporary)
{
    const std::string board = "https://boards.greenhouse.io/acme";
    // confirmed_flag pins the company through the options, while cache_origin stores a cache row
    // of that origin; the board API then answers with board_status.
    struct Case
    {
        std::string label;
        bool confirmed_flag;
        std::optional<std::string> cache_origin;
        int board_status;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {"confirmed flag, board gone", true, std::nullopt, 404, "user_confirmed"},
             {"user cache row, board gone", false, "user", 404, "user_confirmed"},
             {"auto cache row, board gone", false, "auto", 404, "ats_unreadable"},
             {"confirmed flag, rate-limited", true, std::nullopt, 429, "transient_rate_limited"},
             {"user cache row, server error", false, "user", 503, "transient_server_error"},
         }) {
        SCOPED_TRACE(c.label);
        Rig rig;
        db::Connection conn = test::migrated_db();
        DiscoverOptions options{.confirmed = c.confirmed_flag, .cache_connection = &conn};
        // With a cache row the address comes only from the cache, looked up by normalized_name;
        // without one it is passed directly as career_url.
        if (c.cache_origin) {
            ASSERT_TRUE(cache_confirmed("acme", board, "greenhouse", *c.cache_origin, conn));
            options.normalized_name = "acme";
        } else {
            options.career_url = board;
        }
        // The body is {} for every status; with 404 this makes the check fail, which a pin then
        // overrides.
        rig.transport->add(greenhouse_jobs("acme"), c.board_status, "{}");
        DiscoveryResult result = rig.run("Acme", options);
        EXPECT_EQ(result.verification_code, c.code);
        EXPECT_EQ(result.career_url, board);
        EXPECT_EQ(result.ats_source, "greenhouse");
        if (c.code == "user_confirmed") {
            EXPECT_EQ(result.url_status, "confident");
            EXPECT_TRUE(result.board_verified);
            // The note still comes from the failed API read, even though the status was raised to
            // confident.
            EXPECT_EQ(result.note, "The ATS API response could not be read");
            EXPECT_EQ(result.checked_status(), "needs_review") << "what the check itself found is kept";
        } else {
            EXPECT_EQ(result.checked_status(), result.url_status);
        }
    }
}

TEST(DiscoverTest, CacheRowReplacesTheKnownAddressAndItsSourceOnlyWhenSet)
{
    Rig rig;
    db::Connection conn = test::migrated_db();
    // The row carries an empty source, yet the check reads the Lever API of the row's address
    // rather than the custom page that the options named.
    ASSERT_TRUE(cache_confirmed("acme", "https://jobs.lever.co/acme", "", "auto", conn));
    rig.transport->add(lever_jobs("acme"), 200, test::board_answer("lever/postings_mode_json_spotify.json"));
    DiscoveryResult result = rig.run(
        "Acme",
        {.career_url = "https://www.acme.com/careers",
         .ats_source = "custom",
         .normalized_name = "acme",
         .cache_connection = &conn});
    EXPECT_EQ(result.verification_code, "ats_postings");
    EXPECT_EQ(result.career_url, "https://jobs.lever.co/acme");
    // Only the Lever call is made, and the options' careers page is never fetched.
    EXPECT_THAT(test::requested(*rig.transport), ElementsAre(lever_jobs("acme")));

    // A company already marked confirmed keeps its own address: the cache is not read.
    Rig confirmed;
    confirmed.page("https://www.acme.com/careers", 200, "[job:Engineer]");
    result = confirmed.run(
        "Acme",
        {.career_url = "https://www.acme.com/careers",
         .normalized_name = "acme",
         .confirmed = true,
         .cache_connection = &conn});
    EXPECT_EQ(result.verification_code, "custom_postings");
    EXPECT_EQ(result.career_url, "https://www.acme.com/careers");
}

TEST(DiscoverTest, EmptyCompanyKeyReadsNoCacheRow)
{
    // A stray row under the empty key would send the check to the board if it were looked up.
    Rig rig;
    db::Connection conn = test::migrated_db();
    // Inserted with raw SQL so that a row exists under the empty key.
    db::execute(
        "INSERT INTO confirmed_urls (normalized_name, career_url, ats_source, origin)"
        " VALUES ('', 'https://jobs.lever.co/acme', 'lever', 'user')",
        {},
        conn);
    rig.page("https://www.acme.com/careers", 200, "[job:Engineer]");
    // No normalized_name is given, so the key is empty; the result stays on the options' page
    // instead of following the row.
    DiscoveryResult result = rig.run("Acme", {.career_url = "https://www.acme.com/careers", .cache_connection = &conn});
    EXPECT_EQ(result.verification_code, "custom_postings");
    EXPECT_EQ(result.career_url, "https://www.acme.com/careers");
}

TEST(DiscoverTest, NamesThatGiveNothing)
{
    Rig empty_slug;
    // This name gives an empty slug, so discover stops before sending any request and leaves the
    // code empty.
    DiscoveryResult result = empty_slug.run("Inc.");
    EXPECT_EQ(result.url_status, "not_found");
    EXPECT_EQ(result.note, "No usable name");
    EXPECT_EQ(result.verification_code, "");
    EXPECT_TRUE(empty_slug.transport->requests().empty());

    // Every guessed board and page answers 404.
    Rig nothing;
    result = nothing.run("Zyxcorp");
    EXPECT_EQ(result.url_status, "not_found");
    EXPECT_EQ(result.note, "No careers page found");
    EXPECT_EQ(result.verification_code, "");
    EXPECT_EQ(result.career_url, "");
    auto urls = test::requested(*nothing.transport);
    EXPECT_THAT(urls, Contains(greenhouse_jobs("zyxcorp")));
    EXPECT_THAT(urls, Contains(lever_jobs("zyxcorp")));
    // Each of the four own-domain guesses, built from the lower-cased slug, is fetched exactly
    // once.
    for (const char* page :
         {"https://www.zyxcorp.com/careers",
          "https://www.zyxcorp.com/jobs",
          "https://careers.zyxcorp.com",
          "https://jobs.zyxcorp.com"}) {
        EXPECT_EQ(nothing.transport->count(page), 1U) << page;
    }
    // Connectors that cannot read boards yet cost nothing.
    EXPECT_THAT(urls, Not(Contains(StartsWith("https://zyxcorp.wd"))));
}

TEST(DiscoverTest, GuessedBoardThatFailedTemporarilyIsNeverTheCompanysAddress)
{
    Rig rig;
    rig.transport->add(greenhouse_jobs("acme"), 429, "", {{"Retry-After", "1"}});
    DiscoveryResult result = rig.run("Acme");
    EXPECT_EQ(result.verification_code, "transient_rate_limited");
    EXPECT_EQ(result.url_status, "unreadable");
    // Neither an address nor a source is kept from the rate-limited guess.
    EXPECT_EQ(result.career_url, "");
    EXPECT_EQ(result.ats_source, "");

    // A later guess that answers with postings still wins over the remembered failure.
    Rig later;
    later.transport->add(greenhouse_jobs("acme"), 503, "");
    later.transport->add(lever_jobs("acme"), 200, test::board_answer("lever/postings_mode_json_spotify.json"));
    result = later.run("Acme");
    EXPECT_EQ(result.verification_code, "ats_postings");
    EXPECT_EQ(result.career_url, "https://jobs.lever.co/acme");

    // A guessed custom page that times out is likewise no address.
    Rig page;
    page.transport->add_error(
        "https://www.acme.com/careers", fetch::TransportFailure::timeout, "Timeout", "Operation timed out");
    // The timeout verdict is returned, but with no career address.
    result = page.run("Acme");
    EXPECT_EQ(result.verification_code, "transient_timeout");
    EXPECT_EQ(result.career_url, "");
}

TEST(DiscoverTest, GuessedEmptyBoardWithUnreadablePageIsKeptForReview)
{
    Rig rig;
    rig.transport->add(greenhouse_jobs("acme"), 200, EmptyGreenhouse);
    rig.page("https://boards.greenhouse.io/acme", 200, "<div id=app></div>");
    // With rendering off the app-mount page cannot be read, yet the guessed empty board is kept as
    // the address so it can be reviewed.
    rig.reader.renders = false;
    DiscoveryResult result = rig.run("Acme");
    EXPECT_EQ(result.url_status, "needs_review");
    EXPECT_EQ(result.verification_code, "ats_empty_page_unreadable");
    EXPECT_EQ(result.career_url, "https://boards.greenhouse.io/acme");
}

// A careers page of the company's own that carries a Lever board, in the forms pages use.
TEST(DiscoverTest, CareersPageHandsOverToAnEmbeddedBoard)
{
    const std::string careers = "https://www.acme.com/careers";
    // An iframe, a script src, a JSON string with escaped slashes and a scheme-relative link all
    // name the same Lever board, and each must hand the check over to it.
    for (const std::string& markup : std::vector<std::string>{
             R"(<iframe src="https://jobs.lever.co/acme?embed=true"></iframe>)",
             R"(<script src="https://jobs.lever.co/acme/embed.js"></script>)",
             R"(<script>window.board = {"url": "https:\/\/jobs.lever.co\/acme"};</script>)",
             R"(<a href="//jobs.lever.co/acme">Open roles</a>)",
         }) {
        SCOPED_TRACE(markup);
        Rig rig;
        rig.page(careers, 200, "<html><body>" + markup + "</body></html>");
        rig.transport->add(lever_jobs("acme"), 200, test::board_answer("lever/postings_mode_json_spotify.json"));
        DiscoveryResult result = rig.run("Acme", {.career_url = careers});
        EXPECT_EQ(result.verification_code, "ats_postings");
        EXPECT_EQ(result.ats_source, "lever");
        EXPECT_EQ(result.career_url, "https://jobs.lever.co/acme");
        EXPECT_EQ(result.postings.size(), 2U);
    }
}

TEST(DiscoverTest, EmbeddedBoardsThatDoNotSettleThePageLeaveItToTheRenderer)
{
    const std::string careers = "https://www.acme.com/careers";
    // Three links: a real Lever iframe, a look-alike host that only starts with jobs.lever.co, and
    // a Greenhouse board.
    const std::string body = R"(<iframe src="https://jobs.lever.co/acme"></iframe>)"
                             R"(<a href="https://jobs.lever.co.attacker.net/acme">x</a>)"
                             R"(<a href="https://boards.greenhouse.io/acme">y</a>)";
    Rig rig;
    rig.page(careers, 200, body);
    // Lever answers with an empty list and Greenhouse with 404, so neither settles the page and
    // the renderer decides.
    rig.transport->add(lever_jobs("acme"), 200, "[]");
    rig.transport->add(greenhouse_jobs("acme"), 404, "{}");
    rig.reader.render_outcomes[careers] = test::rendered_page(careers, "[job:Rendered role]");
    DiscoveryResult result = rig.run("Acme", {.career_url = careers});
    EXPECT_EQ(result.verification_code, "custom_postings");
    EXPECT_EQ(result.ats_source, "custom");
    EXPECT_THAT(rig.reader.rendered(), ElementsAre(careers));
    // The look-alike host must never be requested, so the host is matched whole, not by prefix.
    for (const std::string& url : test::requested(*rig.transport)) {
        EXPECT_EQ(url.find("attacker"), std::string::npos) << url;
    }
    // The Greenhouse link is tried exactly once, not again after the Lever board.
    EXPECT_EQ(rig.transport->count(greenhouse_jobs("acme")), 1U);

    // A temporary failure of the embedded board is returned, under the company's own page.
    Rig limited;
    limited.page(careers, 200, body);
    // A 429 on the embedded board ends the check before rendering, so the renderer is never
    // called.
    limited.transport->add(lever_jobs("acme"), 429, "", {{"Retry-After", "1"}});
    result = limited.run("Acme", {.career_url = careers});
    EXPECT_EQ(result.verification_code, "transient_rate_limited");
    EXPECT_EQ(result.career_url, careers);
    EXPECT_EQ(result.ats_source, "custom");
    EXPECT_TRUE(limited.reader.rendered().empty());
}

} // namespace
} // namespace huntloom::discovery
