/*
 * Checks how board addresses map to connectors: each recorded address must be claimed by the
 * expected connector and give the expected board key, or be claimed by none. It also pins the
 * registry's order and names, which connectors fetch from a full address or can name a board, and
 * the one address each slug-guessing connector builds. Two more groups cover source detection,
 * which falls back from the page address to a board embedded in the page text, and the canonical
 * candidate addresses pulled out of single URLs and whole pages. The tests share no state and call
 * the detection and registry functions directly.
 */
#include "engine/ats/detect.h"
#include "engine/ats/registry.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

struct Case
{
    const char* url;
    // The owner is compared with Connector::name().
    const char* owner; // nullptr: no connector owns it
    // The expected board key, or nullopt when the owner recognises the address but finds no key in
    // it, or when no connector owns the address.
    std::optional<std::string> slug;
};

// Real board addresses of every connector, with the owner and the board key each must give.
const Case Addresses[] = {
    {"https://boards.greenhouse.io/vercel", "greenhouse", "vercel"},
    {"https://job-boards.greenhouse.io/Vercel/jobs/5512345", "greenhouse", "vercel"},
    {"https://job-boards.eu.greenhouse.io/camus", "greenhouse", "camus"},
    {"https://boards.greenhouse.io/embed/job_board?for=Acme&b=https%3A%2F%2Facme.com", "greenhouse", "acme"},
    {"https://jobs.lever.co/spotify", "lever", "spotify"},
    {"https://api.lever.co/v0/postings/Spotify?mode=json", "lever", "spotify"},
    {"https://jobs.ashbyhq.com/linear", "ashby", "linear"},
    {"https://jobs.ashbyhq.com/Acme%20Labs/0a1b?utm=x", "ashby", "acme labs"},
    {"https://api.ashbyhq.com/posting-api/job-board/linear", "ashby", "posting-api"},
    {"https://pjm.wd1.myworkdayjobs.com/en-US/PJM_Careers", "workday", "pjm"},
    {"https://Nvidia.wd5.myworkdayjobs.com/NVIDIAExternalCareerSite/job/US-CA-Santa-Clara/x_JR1", "workday", "nvidia"},
    {"https://wd3.myworkdaysite.com/en-US/recruiting/Acme/External/job/x", "workday", "acme"},
    {"https://jobs.smartrecruiters.com/Ubisoft2", "smartrecruiters", "Ubisoft2"},
    {"https://api.smartrecruiters.com/v1/companies/BoschGroup/postings?limit=1", "smartrecruiters", "BoschGroup"},
    {"https://careers.smartrecruiters.com/BoschGroup", "smartrecruiters", "BoschGroup"},
    {"https://apply.workable.com/huggingface/", "workable", "huggingface"},
    {"https://apply.workable.com/api/v1/widget/accounts/vortexa?details=true", "workable", "vortexa"},
    {"https://Vortexa.workable.com/jobs/123", "workable", "vortexa"},
    {"https://netflix.eightfold.ai/careers?domain=netflix.com", "eightfold", "netflix"},
    {"https://explore.jobs.netflix.net/careers", nullptr, std::nullopt},
    {"https://efds.fa.em5.oraclecloud.com/hcmUI/CandidateExperience/en/sites/CX_1/requisitions", "oracle", "efds"},
    {"https://careers.acme.com/en/sites/CX_1001/jobs", "oracle", "careers"},
    {"https://jobs.acme.com/#en/sites/cx_3001", "oracle", "jobs"},
    {"https://efds.fa.em5.oraclecloud.com/hcmUI/faces/home", nullptr, std::nullopt},
    {"https://careers.acme.com/en/sites/CX_10x", nullptr, std::nullopt},
    {"https://portside.breezy.hr/p/0a1b2c-engineer", "breezy", "portside"},
    {"https://app.breezy.hr/signin", "breezy", std::nullopt},
    {"https://recruiting.ultipro.com/USG1006/JobBoard/dd0ba6b4-6ce1-4d91-9f1b-2f4f7b2f5f83/?q=", "ukg", "USG1006"},
    {"https://acme.rec.pro.ukg.net/ACM1000ACME/JobBoard/1234abcd-0000-4000-8000-00000000abcd", "ukg", "ACM1000ACME"},
    {"https://united.phenompeople.com/careers/search-results", "phenom", "united"},
    {"https://acme.applytojob.com/apply/AbC123/Data-Engineer", "jazzhr", "acme"},
    {"https://careers-acme.icims.com/jobs/search?pr=0&in_iframe=1", "icims", "careers-acme"},
    {"https://www.governmentjobs.com/careers/cityofboston", "neogov", "cityofboston"},
    {"https://www.schooljobs.com/careers/LAUSD/jobs/4123", "neogov", "lausd"},
    {"https://cityofx.governmentjobs.com/jobs", "neogov", "cityofx"},
    {"https://www.governmentjobs.com/careers/home", "neogov", std::nullopt},
    {"https://workforcenow.adp.com/mascsr/default/mdf/recruitment/"
     "recruitment.html?cid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789&ccId=19000101_000001&lang=en_US",
     "adp_wfn",
     "0A1B2C3D-4E5F-6789-ABCD-EF0123456789"},
    {"https://workforcenow.adp.com/mascsr/default/mdf/recruitment/recruitment.html?cid=not-a-guid",
     nullptr,
     std::nullopt},
    {"https://workforcenow.adp.com.evil.example/recruitment/?cid=0a1b2c3d-4e5f-6789-abcd-ef0123456789",
     nullptr,
     std::nullopt},
    {"https://www.paycomonline.net/v4/ats/web.php/portal/8E4F2A1B3C5D6E7F8091A2B3C4D5E6F7/career-page",
     "paycom",
     "8E4F2A1B3C5D6E7F8091A2B3C4D5E6F7"},
    {"https://www.paycomonline.net/v4/ats/web.php/portal/8E4F2A1B3C5D6E7F8091A2B3C4D5E6F/career-page",
     nullptr,
     std::nullopt},
    {"https://ats.rippling.com/portside/jobs", "rippling", "portside"},
    {"https://ats.rippling.com/Portside/jobs/", "rippling", "portside"},
    {"https://ats.rippling.com/portside/jobs/0a1b2c", nullptr, std::nullopt},
    {"https://jobs.dayforcehcm.com/en-US/mayfair/CANDIDATEPORTAL", "dayforce", "mayfair"},
    {"https://jobs.dayforcehcm.com/Mayfair/CANDIDATEPORTAL/jobs/12", "dayforce", "mayfair"},
    {"https://uw.peopleadmin.com/postings/search", "peopleadmin", "uw"},
    {"https://www.peopleadmin.com/", nullptr, std::nullopt},
    {"https://uw.peopleadmin.com.evil.example/postings", nullptr, std::nullopt},
    {"https://jobs.jobvite.com/agscareer/jobs", "jobvite", "agscareer"},
    {"https://acme.avature.net/careers/SearchJobs", "avature", "acme"},
    {"https://lde.tbe.taleo.net/lde02/ats/careers/v2/searchResults?org=ARNOTTS&cws=79", "taleo", "ARNOTTS"},
    {"https://lde.tbe.taleo.net/lde02/ats/careers/v2/searchResults?org=ARNOTTS", nullptr, std::nullopt},
    {"https://acme.taleo.net/careersection/2/jobsearch.ftl", nullptr, std::nullopt},
    {"https://myjobs.adp.com/AcmeCorp/cx/job-listing", "adp_cx", "AcmeCorp"},
    {"https://acme.careerplug.com/jobs", "careerplug", "acme"},
    {"https://careers.example.com/jobs", nullptr, std::nullopt},
    {"", nullptr, std::nullopt},
};

// Unowned addresses must match no connector and give no slug; owned ones must be claimed by the
// named connector, and the connector's slug_from_url and the free slug_for must agree on the key.
TEST(Recognition, EveryConnectorOwnsItsRealAddresses)
{
    std::set<std::string> owners_seen;
    for (const auto& [url, owner, slug] : Addresses) {
        const Connector* found = adapter_for_url(url);
        if (owner == nullptr) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // found is non-null, so found->name() is only reached on a real connector.
            EXPECT_EQ(found, nullptr) << url << " claimed by " << found->name();
            EXPECT_EQ(slug_for(url), std::nullopt) << url;
            continue;
        }
        // ASSERT ends the test here, so the lines below never dereference a null connector.
        ASSERT_NE(found, nullptr) << url;
        EXPECT_EQ(found->name(), owner) << url;
        EXPECT_EQ(found->slug_from_url(url), slug) << url;
        EXPECT_EQ(slug_for(url), slug) << url;
        owners_seen.insert(owner);
    }
    // owners_seen is a set of names, so a connector with no address in the table leaves the count
    // short of supported().
    EXPECT_EQ(owners_seen.size(), supported().size()) << "every connector has addresses in the table";
}

TEST(Recognition, ContainmentClaimsInRegistryOrder)
{
    // A lenient connector's domain anywhere in the text is enough; the first in order wins.
    EXPECT_EQ(
        adapter_for_url("https://example.com/apply?ref=jobs.lever.co&b=boards.greenhouse.io")->name(), "greenhouse");
    // With no greenhouse domain in the text, lever's domain inside a query value is enough to
    // claim it.
    EXPECT_EQ(adapter_for_url("https://example.com/?next=https://jobs.lever.co/acme")->name(), "lever");
    // Strict connectors parse the address; text around it is not an address of theirs.
    EXPECT_EQ(adapter_for_url("see https://ats.rippling.com/acme/jobs"), nullptr);
    // Any text is accepted without failing.
    for (const Connector* connector : adapters()) {
        // Control bytes, a broken port and invalid percent escapes must be rejected by every
        // connector; for invalid UTF-8, slug_from_url only has to return, and its result is thrown
        // away.
        EXPECT_FALSE(connector->matches_url("<html>\x01\xff://[::1]:x/%zz?cid=&org=</html>")) << connector->name();
        (void)connector->slug_from_url("\xff\xfe");
    }
}

TEST(Registry, OrderNamesAndMembers)
{
    const std::vector<std::string_view> expected = {
        "greenhouse", "lever",    "ashby",       "workday", "smartrecruiters", "workable", "eightfold", "oracle",
        "breezy",     "ukg",      "phenom",      "jazzhr",  "icims",           "neogov",   "adp_wfn",   "paycom",
        "rippling",   "dayforce", "peopleadmin", "jobvite", "avature",         "taleo",    "adp_cx",    "careerplug",
    };
    // The order matters, because adapter_for_url returns the first match in this order, which the
    // containment test relies on.
    EXPECT_EQ(supported(), expected);
    // The count of 24 equals the length of the list above, so no name is registered outside
    // supported().
    EXPECT_EQ(by_name().size(), 24U);
    // Looking up by name gives the same connector object as looking up by address.
    EXPECT_EQ(adapter_for_name("lever"), adapter_for_url("https://jobs.lever.co/x"));
    // Names are case-sensitive, and custom is detect_source's fallback label, not a connector.
    EXPECT_EQ(adapter_for_name("Lever"), nullptr);
    EXPECT_EQ(adapter_for_name("custom"), nullptr);

    // These connectors fetch from a full board address; every other connector must report
    // has_api_jobs_from_url as false.
    const std::set<std::string_view> by_address = {
        "workday",
        "eightfold",
        "oracle",
        "ukg",
        "phenom",
        "icims",
        "neogov",
        "adp_wfn",
        "paycom",
        "dayforce",
        "peopleadmin",
        "avature",
        "taleo",
        "adp_cx",
        "careerplug",
    };
    for (const Connector* connector : adapters()) {
        EXPECT_EQ(connector->has_api_jobs_from_url(), by_address.count(connector->name()) == 1) << connector->name();
        // Exactly two connectors can name a board.
        EXPECT_EQ(connector->has_board_name(), connector->name() == "greenhouse" || connector->name() == "neogov")
            << connector->name();
    }
}

TEST(Registry, GuessesForASlug)
{
    // Eleven connectors each guess one address from a slug, and all the others must guess none.
    const std::map<std::string_view, std::string> guesses = {
        {"greenhouse", "https://boards.greenhouse.io/acme"},
        {"lever", "https://jobs.lever.co/acme"},
        {"ashby", "https://jobs.ashbyhq.com/acme"},
        {"smartrecruiters", "https://jobs.smartrecruiters.com/acme"},
        {"workable", "https://apply.workable.com/acme/"},
        {"breezy", "https://acme.breezy.hr/"},
        {"phenom", "https://acme.phenompeople.com/careers/search-results"},
        {"jazzhr", "https://acme.applytojob.com/apply"},
        {"neogov", "https://www.governmentjobs.com/careers/acme"},
        {"rippling", "https://ats.rippling.com/acme/jobs"},
        {"jobvite", "https://jobs.jobvite.com/acme/search"},
    };
    for (const Connector* connector : adapters()) {
        auto found = guesses.find(connector->name());
        std::vector<std::string> urls = connector->guess_urls("acme");
        if (found == guesses.end()) {
            EXPECT_TRUE(urls.empty()) << connector->name();
            continue;
        }
        ASSERT_EQ(urls.size(), 1U) << connector->name();
        EXPECT_EQ(urls[0], found->second);
        // A guessed address is recognised by its own connector and gives the slug back.
        EXPECT_EQ(adapter_for_url(urls[0]), connector) << urls[0];
        // The slug round-trips through the guessed address.
        EXPECT_EQ(connector->slug_from_url(urls[0]), "acme") << urls[0];
    }
}

TEST(Detect, SourceFromAddressThenEmbeddedBoard)
{
    // With no address and no page, the source is custom.
    EXPECT_EQ(detect_source(), "custom");
    EXPECT_EQ(detect_source("https://jobs.lever.co/acme"), "lever");
    // Host matching in page text ignores case, so the uppercase iframe address still gives
    // greenhouse, with or without a page address.
    const std::string embed = "<html><iframe src='HTTPS://BOARDS.GREENHOUSE.IO/embed/job_board?for=acme'></iframe>";
    EXPECT_EQ(detect_source("https://acme.com/careers", embed), "greenhouse");
    EXPECT_EQ(detect_source("", embed), "greenhouse");
    // Only the first 4,000 characters are looked at (characters, not bytes).
    std::string late = "<html>" + std::string(3994, 'x') + "jobs.lever.co/acme";
    EXPECT_EQ(detect_source("https://acme.com/careers", late), "custom");
    std::string accented;
    for (int i = 0; i < 3000; ++i) {
        accented += "é";
    }
    // 3000 two-byte characters are 6000 bytes but only 3000 characters, so the domain starting at
    // character 3000 still falls inside the window.
    EXPECT_EQ(detect_source("", accented + "jobs.lever.co/acme"), "lever");
}

TEST(Candidates, CanonicalAddressesStayOnTheServiceDomain)
{
    // Trailing punctuation and quotes are cut, job paths shorten to the board root, the embed form
    // becomes the plain board address, and workday addresses stay whole. A service domain that
    // sits only inside a longer host, in the userinfo or in a query gives nullopt, as do these
    // rippling, jobvite and taleo addresses, even though adapter_for_url claims them.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://jobs.lever.co/acme).", "https://jobs.lever.co/acme"},
        {"https://jobs.lever.co/acme/0a1b-2c3d\"", "https://jobs.lever.co/acme"},
        {"https://boards.greenhouse.io/embed/job_board?for=acme", "https://boards.greenhouse.io/acme"},
        {"https://acme.wd5.myworkdayjobs.com/en-US/External", "https://acme.wd5.myworkdayjobs.com/en-US/External"},
        {"https://acme.avature.net/careers/SearchJobs,", "https://acme.avature.net/careers/SearchJobs"},
        {"https://www.greenhouse.io/", std::nullopt},
        {"https://jobs.lever.co.evil.example/acme", std::nullopt},
        {"https://jobs.lever.co@evil.example/acme", std::nullopt},
        {"https://evil.example/?u=jobs.lever.co/acme", std::nullopt},
        {"https://ats.rippling.com/acme/jobs", std::nullopt},
        {"https://jobs.jobvite.com/acme/jobs", std::nullopt},
        {"https://lde.tbe.taleo.net/lde02/ats/careers/v2/searchResults?org=A&cws=1", std::nullopt},
        {"https://careers.example.com/", std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(canonical_candidate_url(url), expected) << url;
    }
}

TEST(Candidates, FoundInPageTextInDocumentOrder)
{
    // The page mixes a scheme-relative iframe, a JSON-escaped address in a script, a repeat of the
    // lever board, a rippling board, the site's own link, and a bare address at the end.
    const std::string page = R"(<iframe src="//jobs.lever.co/acme"></iframe>
        <script>window.cfg = {"board":"https:\/\/boards.greenhouse.io\/vercel"}</script>
        <a href="https://jobs.lever.co/acme/123">again</a> (https://ats.rippling.com/x/jobs)
        <a href='https://careers.example.com/'>own</a> https://acme.avature.net/careers)";
    // Addresses are normalised, the second lever link collapses onto the first board and is not
    // repeated, the rippling and own-site links are dropped, and the order follows first
    // appearance.
    EXPECT_THAT(
        supported_candidate_urls(page),
        ::testing::ElementsAre(
            "https://jobs.lever.co/acme", "https://boards.greenhouse.io/vercel", "https://acme.avature.net/careers"));
    // The limit caps the number of results; a zero or negative limit, or empty text, gives an
    // empty list.
    EXPECT_THAT(supported_candidate_urls(page, 1), ::testing::ElementsAre("https://jobs.lever.co/acme"));
    EXPECT_TRUE(supported_candidate_urls(page, 0).empty());
    EXPECT_TRUE(supported_candidate_urls(page, -3).empty());
    EXPECT_TRUE(supported_candidate_urls("").empty());
}

} // namespace
} // namespace huntloom::ats
