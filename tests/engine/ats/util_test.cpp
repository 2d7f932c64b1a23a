/*
 * Checks the small text and address helpers that the board connectors share, by running each one
 * over a table of inputs and printing the input next to any mismatch. The cases cover company
 * names becoming slugs, reading the host from an address, cleaning an address a user typed,
 * finding a site's name in parsed HTML, and turning names into one comparison key. Each helper is
 * called with no shared state, so the cases can be read in any order.
 */
#include "engine/ats/posting.h"
#include "engine/ats/util.h"
#include "engine/html/document.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace huntloom::ats {
namespace {

TEST(Slugify, KeepsTheCoreOfACompanyName)
{
    // Leading "The", company suffixes and parenthesised parts are dropped. "&" becomes "and" and
    // "+" becomes "plus". Non-ASCII letters become hyphens, so "Société" gives "soci-t". A name
    // made only of dropped words gives "".
    const std::pair<const char*, const char*> cases[] = {
        {"The Acme, Inc. (US)", "acme"},
        {"  Acme   Widgets  LLC ", "acme-widgets"},
        {"A&B", "a-and-b"},
        {"Procter & Gamble Co.", "procter-and-gamble"},
        {"Google+", "google-plus"},
        {"Société Générale", "soci-t-g-n-rale"},
        {"Costco Wholesale Corp", "costco-wholesale"},
        {"The Group", ""},
        {"Coca-Cola (Europe) Ltd", "coca-cola"},
        {"", ""},
    };
    for (const auto& [name, slug] : cases) {
        EXPECT_EQ(slugify(name), slug) << name;
    }
}

TEST(Hostname, NetworkLocationWithPortAndUser)
{
    // The result is the lowercased network location, with user and port kept. Input without a
    // scheme is read as a host. A bare path gives its first segment without slashes.
    const std::pair<const char*, const char*> cases[] = {
        {"https://Jobs.Lever.co/acme", "jobs.lever.co"},
        {"jobs.lever.co/acme", "jobs.lever.co"},
        {"http://user@host.example:8080/x", "user@host.example:8080"},
        {"/careers/", "careers"},
        {"", ""},
    };
    for (const auto& [value, host] : cases) {
        EXPECT_EQ(hostname(value), host) << value;
    }
}

TEST(NormalizeManualUrl, MakesTypedAddressesUsable)
{
    // https is added when the scheme is missing. Whitespace, the fragment and ;params are removed,
    // while the query and the host's case are kept. http is accepted here only with an explicit
    // scheme on localhost. Spaces, dotless hosts, other schemes and bare words all give "".
    const std::pair<const char*, const char*> cases[] = {
        {"acme.com/careers", "https://acme.com/careers"},
        {"  https://Acme.com/jobs?team=data#open ", "https://Acme.com/jobs?team=data"},
        {"acme.co.uk:8080/jobs;jsessionid=1", "https://acme.co.uk:8080/jobs"},
        {"http://localhost:3000/jobs", "http://localhost:3000/jobs"},
        {"localhost:3000/jobs", ""},
        {"acme careers.com", ""},
        {"https://intranet/jobs", ""},
        {"ftp://acme.com/jobs", ""},
        {"javascript:alert(1)", ""},
        {"acme", ""},
        {"", ""},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(normalize_manual_url(value), expected) << value;
    }
}

TEST(SiteName, FromOpenGraphThenJsonLd)
{
    // The name comes from og:site_name first, with whitespace collapsed. Otherwise it comes from
    // JSON-LD, where a broken block is skipped and the JobPosting's hiringOrganization name or an
    // organization's own name is used. An empty hiring organization name gives "" rather than the
    // job's name. A title alone is never used, and a null document gives "".
    auto name_of = [](const std::string& html) {
        auto doc = html::parse_document(html);
        return site_name_from_soup(doc.get());
    };
    EXPECT_EQ(name_of(R"(<meta property="og:site_name" content="  Acme   Labs "><title>Jobs</title>)"), "Acme Labs");
    EXPECT_EQ(
        name_of(R"(<script type="application/ld+json">{broken</script>
                   <script type="application/ld+json">[{"@type":"WebPage"},
                     {"@type":"JobPosting","hiringOrganization":{"name":"Acme Corp"}}]</script>)"),
        "Acme Corp");
    EXPECT_EQ(
        name_of(R"(<script type="application/ld+json">{"@type":"Corporation","name":"Initech"}</script>)"), "Initech");
    EXPECT_EQ(
        name_of(R"(<script type="application/ld+json">{"@type":"JobPosting","hiringOrganization":{"name":""},
                   "name":"Engineer"}</script>)"),
        "");
    EXPECT_EQ(name_of("<title>Acme Careers</title>"), "");
    EXPECT_EQ(site_name_from_soup(nullptr), "");
}

TEST(NormalizeName, SameKeyForSpacingAndCase)
{
    // Case and runs of whitespace, including tabs and edge spaces, do not change the key.
    EXPECT_EQ(normalize_name("  ACME\t  Widgets "), normalize_name("acme widgets"));
}

} // namespace
} // namespace huntloom::ats
