// A company's own careers page: its postings and empty verdicts, the unchanged-page shortcut,
// the fall-back to rendering and what a failed or unavailable render gives, and the reader used
// until page extraction exists.

#include "discovery_test_support.h"
#include "support/scoped_env.h"

#include <gmock/gmock.h>

namespace huntloom::discovery {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how discover judges a company's own careers page, reached through a Rig with a scripted
// transport and a marker reader that turns [job:...], [no-openings] and [blocked] markers in a
// body into postings and verdicts. The plain fetch comes first. Its body is fingerprinted with
// content_hash and, together with ETag and Last-Modified, compared against a prior Fingerprint, so
// an unchanged page ends confident without reading or rendering. A body that gives no verdict goes
// to the reader's renderer, and a case table pins the status, code and note for each mix of fetch
// status, browser switch and render outcome.
const std::string Careers = "https://www.acme.com/careers";

// Every test that uses the marker reader starts from this rig; run always points discover at
// Careers and at this rig's reader.
struct Rig : test::FetchRig
{
    test::MarkerPageReader reader;
    // Each rig starts with the browser switch unset, so a value left in the shell cannot turn
    // rendering off; only tests that set the switch themselves see it disabled.
    test::ScopedEnv browser{"HUNTLOOM_HARVEST_NO_BROWSER", std::nullopt};

    // Overwrites career_url and page_reader on the caller's options, so a test only picks the
    // other fields, such as capture_name or prior.
    DiscoveryResult run(DiscoverOptions options = {})
    {
        options.career_url = Careers;
        options.page_reader = &reader;
        return discover(*session, "Acme", options);
    }
    // Registers one scripted answer for Careers; the default headers carry no validators, so tests
    // that need ETag or Last-Modified pass their own header list.
    void page(int status, const std::string& body, fetch::Headers headers = test::html_headers())
    {
        transport->add(Careers, status, body, std::move(headers));
    }
};

TEST(CustomPageTest, PostingsOnThePageCarryTheFingerprintAndTheSiteName)
{
    Rig rig;
    const std::string body = R"(<head><meta property="og:site_name" content="Acme Robotics"></head>)"
                             "<body>  [job:Welder]\n\n [job:Painter] </body>";
    // Both validators are expected back on the result exactly as sent, and the hash covers the
    // whole body, head included.
    rig.page(200, body, {{"Content-Type", "text/html"}, {"ETag", "\"v1\""}, {"Last-Modified", "Mon, 01 Dec 2025"}});
    DiscoveryResult result = rig.run({.capture_name = true});
    EXPECT_EQ(result.url_status, "confident");
    EXPECT_EQ(result.verification_code, "custom_postings");
    EXPECT_EQ(result.ats_source, "custom");
    EXPECT_EQ(result.career_url, Careers);
    EXPECT_TRUE(result.board_verified);
    EXPECT_EQ(result.postings.size(), 2U);
    EXPECT_EQ(result.display_name, "Acme Robotics");
    EXPECT_EQ(result.etag, "\"v1\"");
    EXPECT_EQ(result.last_modified, "Mon, 01 Dec 2025");
    EXPECT_EQ(result.content_hash, content_hash(body));
    // A non-blank body gives a 64-character hash, so the length alone tells a real fingerprint
    // from the empty one given for blank pages.
    EXPECT_EQ(result.content_hash.size(), 64U);
    // Two postings on the plain fetch settle the page, so the renderer is never asked.
    EXPECT_THAT(rig.reader.rendered(), IsEmpty());
}

TEST(CustomPageTest, FingerprintIgnoresWhitespaceAndIsEmptyForBlankPages)
{
    // A fixed expected digest pins both the hash function and its whitespace handling; changing
    // either breaks this line and invalidates every stored fingerprint.
    EXPECT_EQ(content_hash("a b"), "c8687a08aa5d6ed2044328fa6a697ab8e96dc34291e8c2034ae8c38e6fcc6d65");
    // Leading and trailing whitespace is dropped and inner runs collapse to one space, so both
    // bodies hash alike; removing the space entirely gives a different hash.
    EXPECT_EQ(content_hash("  a\n\t b \r\n"), content_hash("a b"));
    EXPECT_NE(content_hash("a b"), content_hash("ab"));
    // A body of only whitespace gives an empty string rather than a digest, the same as an empty
    // body.
    EXPECT_EQ(content_hash(" \n\t "), "");
    EXPECT_EQ(content_hash(""), "");
}

TEST(CustomPageTest, UnchangedPageIsConfidentWithoutExtractionOrRender)
{
    // The stored hash is of a body whose whitespace differs from the one served in the second
    // step, so a match there rests on the normalisation checked above.
    const Fingerprint prior{"\"v1\"", "Mon, 01 Dec 2025", content_hash("<p>same page</p>")};

    // 304 to the stored validators.
    Rig not_modified;
    // A 304 with an empty body: the verdict comes from the prior fingerprint alone, since there is
    // nothing new to read.
    not_modified.page(304, "");
    DiscoveryResult result = not_modified.run({.prior = prior});
    EXPECT_EQ(result.verification_code, "custom_unchanged");
    EXPECT_EQ(result.url_status, "confident");
    EXPECT_EQ(result.note, "Careers page unchanged since the last confident check; render skipped");
    // Nothing new was read, so the stored ETag and hash are carried forward unchanged.
    EXPECT_EQ(result.etag, prior.etag);
    EXPECT_EQ(result.content_hash, prior.content_hash);
    // The first request sent must carry the stored validators as conditional headers; without them
    // the server could not answer 304.
    auto sent = not_modified.transport->requests().front().request.headers;
    EXPECT_EQ(fetch::find_header(sent, "If-None-Match"), "\"v1\"");
    EXPECT_EQ(fetch::find_header(sent, "If-Modified-Since"), "Mon, 01 Dec 2025");

    // The same body again (whitespace aside), with a new validator.
    Rig same_body;
    // Only an ETag is sent here, with no Last-Modified header.
    same_body.page(200, "<p>same   page</p>\n", {{"Content-Type", "text/html"}, {"ETag", "\"v2\""}});
    result = same_body.run({.prior = prior});
    EXPECT_EQ(result.verification_code, "custom_unchanged");
    // The new ETag replaces the stored one, while the missing Last-Modified falls back to the
    // prior value.
    EXPECT_EQ(result.etag, "\"v2\"");
    EXPECT_EQ(result.last_modified, prior.last_modified);
    // A matching hash ends the check before the reader renders anything.
    EXPECT_THAT(same_body.reader.rendered(), IsEmpty());

    // A changed body is read again.
    Rig changed;
    changed.page(200, "[job:New role]");
    result = changed.run({.prior = prior});
    EXPECT_EQ(result.verification_code, "custom_postings");
    // The fresh hash is recorded with the new postings verdict, replacing the prior one.
    EXPECT_EQ(result.content_hash, content_hash("[job:New role]"));
}

// Outcomes of one careers page by what the plain fetch, the environment and the renderer give.
TEST(CustomPageTest, OutcomesOfPlainFetchAndRender)
{
    // One scenario per row: the plain fetch's status and body, whether the reader can render,
    // whether the switch is set, the scripted render (none means the renderer must not be called),
    // and the expected status, code, note and posting count.
    struct Case
    {
        std::string label;
        int status;
        std::string body;
        bool can_render;
        bool no_browser_env;
        std::optional<RenderOutcome> render;
        std::string url_status;
        std::string code;
        std::string note;
        std::size_t postings = 0;
    };
    // Worked example: in "render failed on a blocked page" the blocked status from the plain body
    // is kept, the code becomes render_failed, and the note joins the block note to the error
    // type. With both type and message empty the note says unknown error, and a missing browser
    // executable gives unreadable_no_browser rather than render_failed.
    const std::vector<Case> cases{
        {"page gone", 404, "nope", true, false, std::nullopt, "not_found", "not_found", "HTTP 404"},
        {"page says no openings",
         200,
         "[no-openings]",
         true,
         false,
         std::nullopt,
         "confident",
         "custom_empty_confirmed",
         "The careers page explicitly reports no current openings"},
        {"rate-limited page",
         429,
         "",
         true,
         false,
         std::nullopt,
         "unreadable",
         "transient_rate_limited",
         "The source rate-limited the check and will be retried"},
        {"script-built page, browser switched off",
         200,
         "<div id=root></div>",
         true,
         true,
         std::nullopt,
         "unreadable",
         "unreadable_no_browser",
         "Rendered job content could not be checked because browser support is unavailable"},
        {"script-built page, no browser pool",
         200,
         "<div id=root></div>",
         false,
         false,
         std::nullopt,
         "unreadable",
         "unreadable_no_browser",
         "Rendered job content could not be checked because browser support is unavailable"},
        {"blocked page, no browser",
         200,
         "[blocked]",
         false,
         false,
         std::nullopt,
         "blocked",
         "blocked",
         "Blocked by anti-bot or access gate"},
        {"rendered postings",
         200,
         "<div id=root></div>",
         true,
         false,
         test::rendered_page(Careers, "[job:A][job:B]"),
         "confident",
         "custom_postings",
         "",
         2},
        {"rendered empty page",
         200,
         "<div id=root></div>",
         true,
         false,
         test::rendered_page(Careers, "[no-openings]"),
         "confident",
         "custom_empty_confirmed",
         "The rendered careers page explicitly reports no current openings"},
        {"rendered but inconclusive",
         200,
         "<div id=root></div>",
         true,
         false,
         test::rendered_page(Careers, "<p>Hello</p>"),
         "needs_review",
         "custom_ambiguous_empty",
         "Rendered page found, but no clear jobs or no-openings message"},
        {"rendered page blocked",
         200,
         "<div id=root></div>",
         true,
         false,
         test::rendered_page(Careers, "[blocked]"),
         "blocked",
         "blocked",
         "Blocked by anti-bot or access gate"},
        {"browser executable missing",
         200,
         "<div id=root></div>",
         true,
         false,
         test::failed_render("PlaywrightMissing", "Executable doesn't exist at /opt/chromium"),
         "unreadable",
         "unreadable_no_browser",
         "Rendered job content could not be checked because the browser runtime is unavailable"},
        {"render timed out",
         200,
         "<div id=root></div>",
         true,
         false,
         test::failed_render("TimeoutError", "30s"),
         "needs_review",
         "render_failed",
         "Page content available; rendered check failed: TimeoutError"},
        {"render failed without a type",
         200,
         "<div id=root></div>",
         true,
         false,
         test::failed_render("", "page crashed"),
         "needs_review",
         "render_failed",
         "Page content available; rendered check failed: page crashed"},
        {"render failed on a blocked page",
         200,
         "[blocked]",
         true,
         false,
         test::failed_render("PlaywrightMissing", "browser executable not found"),
         "blocked",
         "render_failed",
         "Blocked by anti-bot or access gate; rendered check failed: PlaywrightMissing"},
        {"render failed with nothing said",
         200,
         "[blocked]",
         true,
         false,
         test::failed_render("", ""),
         "blocked",
         "render_failed",
         "Blocked by anti-bot or access gate; rendered check failed: unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        // Set per case after the rig is built, so it takes precedence over the rig's cleared
        // switch for this iteration only.
        test::ScopedEnv env{
            "HUNTLOOM_HARVEST_NO_BROWSER", c.no_browser_env ? std::optional<std::string>("1") : std::nullopt};
        rig.page(c.status, c.body);
        // A reader with renders false has no browser pool; either this or the switch turns a
        // script-only body into unreadable_no_browser without calling the renderer.
        rig.reader.renders = c.can_render;
        if (c.render) {
            // Keyed by the careers address, since that is the address the renderer is asked for.
            rig.reader.render_outcomes[Careers] = *c.render;
        }
        DiscoveryResult result = rig.run();
        EXPECT_EQ(result.url_status, c.url_status);
        EXPECT_EQ(result.verification_code, c.code);
        EXPECT_EQ(result.note, c.note);
        EXPECT_EQ(result.career_url, Careers);
        EXPECT_EQ(result.ats_source, "custom");
        EXPECT_EQ(result.postings.size(), c.postings);
        if (c.code == "custom_postings" || c.code == "custom_empty_confirmed") {
            // Rendered verdicts keep the first fetch's fingerprint.
            EXPECT_EQ(result.content_hash, content_hash(c.body));
        }
        // Only the cases that script a render reach the renderer.
        EXPECT_EQ(rig.reader.rendered().size(), c.render ? 1U : 0U);
    }
}

TEST(CustomPageTest, BrowserSwitchIsOnlyTheExactValueOne)
{
    // Each pair is a switch value and the expected result; std::nullopt unsets the variable, which
    // is a different case from setting it to the empty string.
    for (const auto& [value, disabled] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"1", true}, {"0", false}, {"true", false}, {"", false}, {std::nullopt, false}}) {
        test::ScopedEnv env{"HUNTLOOM_HARVEST_NO_BROWSER", value};
        // The unset case prints as (unset) in failure messages, through value_or.
        EXPECT_EQ(browser_disabled_by_environment(), disabled) << value.value_or("(unset)");
    }
}

TEST(CustomPageTest, RenderedPageAtANewAddressIsReportedThere)
{
    Rig rig;
    rig.page(200, "<div id=root></div>");
    // The render reports a final address other than the one requested, and the result follows the
    // rendered page's address instead of Careers.
    rig.reader.render_outcomes[Careers] = test::rendered_page("https://acme.jobs.example/list", "[job:Rendered]");
    DiscoveryResult result = rig.run();
    EXPECT_EQ(result.verification_code, "custom_postings");
    EXPECT_EQ(result.career_url, "https://acme.jobs.example/list");
}

// Until page extraction and the browser pool exist, a careers page that is no supported board is
// never given a confident verdict.
TEST(CustomPageTest, DefaultReaderLeavesCustomPagesUnreadable)
{
    // A plain FetchRig instead of Rig, so the options carry no page_reader and discover falls back
    // to its own reader.
    test::FetchRig rig;
    test::ScopedEnv env{"HUNTLOOM_HARVEST_NO_BROWSER", std::nullopt};
    rig.transport->add(Careers, 200, "<ul><li><a href='/jobs/1'>Welder</a></li></ul>", test::html_headers());
    rig.transport->add("https://www.acme.com/gone", 404, "missing", test::html_headers());

    DiscoveryResult result = discover(*rig.session, "Acme", {.career_url = Careers});
    // Even a plain list holding a job link gives no postings here, only the no-browser verdict.
    EXPECT_EQ(result.url_status, "unreadable");
    EXPECT_EQ(result.verification_code, "unreadable_no_browser");
    EXPECT_EQ(result.ats_source, "custom");
    EXPECT_THAT(result.postings, IsEmpty());

    result = discover(*rig.session, "Acme", {.career_url = "https://www.acme.com/gone"});
    // A 404 gives not_found with the status as the note, the same as with the marker reader.
    EXPECT_EQ(result.url_status, "not_found");
    EXPECT_EQ(result.note, "HTTP 404");

    // A pinned company still ends confident on its own page.
    result = discover(*rig.session, "Acme", {.career_url = Careers, .confirmed = true});
    // The confirmed flag turns the verdict into user_confirmed, while the source stays custom.
    EXPECT_EQ(result.verification_code, "user_confirmed");
    EXPECT_EQ(result.ats_source, "custom");
}

TEST(CustomPageTest, ConnectionFailuresOfAPageAreTemporaryOthersAreNotFound)
{
    // Each row holds a transport failure kind, the name and message the transport reports for it,
    // and the expected code.
    struct Case
    {
        fetch::TransportFailure failure;
        std::string kind;
        std::string message;
        std::string code;
    };
    // Timeouts, refused connections, TLS failures and other request errors all count as
    // transient_timeout; only an invalid URL is a lasting not_found.
    for (const Case& c : std::vector<Case>{
             {fetch::TransportFailure::timeout, "Timeout", "Operation timed out", "transient_timeout"},
             {fetch::TransportFailure::connection, "ConnectionError", "refused", "transient_timeout"},
             {fetch::TransportFailure::tls, "SSLError", "handshake", "transient_timeout"},
             {fetch::TransportFailure::other, "RequestException", "cannot connect to host", "transient_timeout"},
             {fetch::TransportFailure::invalid_url, "InvalidURL", "bad address", "not_found"},
         }) {
        SCOPED_TRACE(c.kind);
        Rig rig;
        rig.transport->add_error(Careers, c.failure, c.kind, c.message);
        DiscoveryResult result = rig.run();
        EXPECT_EQ(result.verification_code, c.code);
        if (c.code == "not_found") {
            // For not_found the note is the failure name and message joined by a colon and space,
            // for example InvalidURL: bad address.
            EXPECT_EQ(result.note, c.kind + ": " + c.message);
        }
    }
}

} // namespace
} // namespace huntloom::discovery
