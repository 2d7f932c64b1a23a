/*
 * Tests the location-evidence helpers for job postings: the canonical URL form used to group
 * sightings of one posting, whether text looks like a place name, recovering a place from a title
 * when the URL path confirms it, place and path token sets, and merge_by_url, which folds
 * sightings of the same job into one record. merge_by_url accepts the Posting type declared here,
 * and its marker field checks that fields the merge does not know are carried over from the kept
 * sighting.
 */
#include "engine/location/evidence.h"

#include <gtest/gtest.h>

namespace huntloom::location {
namespace {

TEST(CanonicalUrl, GroupingForm)
{
    const struct
    {
        std::string_view url;
        std::optional<std::string> expected;
    } cases[] = {
        {"HTTPS://Jobs.Example.COM/Careers/123///?utm_source=x&b=2&a=1&GCLID=9#apply",
         "https://jobs.example.com/Careers/123?a=1&b=2#apply"},
        {"https://example.com", "https://example.com/"},
        {"https://example.com/?z=&a=b+c&a=a%20b&fbclid=1&gh_src=2&Mc_Cid=3", "https://example.com/?a=a+b&a=b+c&z="},
        {"https://example.com/job?flag", "https://example.com/job?flag="},
        {"/relative/path/", "/relative/path/"},
        {"mailto:jobs@example.com", "mailto:jobs@example.com"},
        {"https://[::1/jobs", std::nullopt},
        {"https://::1]/jobs", std::nullopt},
        {"https://[::1]:8443/jobs/", "https://[::1]:8443/jobs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonical_url(c.url), c.expected) << c.url;
    }
}

TEST(LooksLikePlace, RefusesTitleWordsNumeralsAndNumbers)
{
    const struct
    {
        std::string_view text;
        bool place;
    } cases[] = {
        {"Munich, Bavaria", true},
        {"São Paulo", true},
        {"NY", true},
        {"II", false},
        {"iv", false},
        {"Senior", false},
        {"Engineering", false},
        {"12345", false},
        {"x", false},
        {"!!", false},
        {std::string_view("Remote in a place that is far too long to be a place name at all"), false},
        {"Vi", false},
        {"Ivory Coast", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looks_like_place(c.text), c.place) << c.text;
    }
}

TEST(RecoverTitleLocation, NeedsThePlaceInTheAddress)
{
    const struct
    {
        std::string_view title;
        std::string_view url;
        std::optional<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"Data Engineer, Munich, Bavaria",
         "https://careers.example.com/jobs/munich/4711",
         std::pair<std::string, std::string>{"Data Engineer", "Munich, Bavaria"}},
        {"Data Engineer, Munich, Bavaria", "https://careers.example.com/jobs/4711", std::nullopt},
        {"Platform Engineer - II", "https://careers.example.com/jobs/ii/1", std::nullopt},
        {"Platform Engineer - Senior", "https://careers.example.com/senior/1", std::nullopt},
        {"Barista  |  Zürich",
         "https://careers.example.com/zurich/barista",
         std::pair<std::string, std::string>{"Barista", "Zürich"}},
        // A slug segment is one token, never its pieces.
        {"Nurse - Austin", "https://careers.example.com/jobs/nurse-austin-tx", std::nullopt},
        {"Nurse - Austin",
         "https://careers.example.com/jobs/Austin%20/9",
         std::pair<std::string, std::string>{"Nurse", "Austin"}},
        {"QA - Austin", "https://careers.example.com/austin", std::nullopt}, // head too short
        {"", "https://careers.example.com/austin", std::nullopt},
        {"Engineer - Austin", "https://careers.example.com", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<TitleLocation> got = recover_title_location(c.title, c.url);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.title << " @ " << c.url;
        if (got) {
            EXPECT_EQ(got->title, c.expected->first);
            EXPECT_EQ(got->location, c.expected->second);
        }
    }
}

// A minimal record carrying the string fields merge_by_url reads and writes.
struct Posting
{
    std::string title;
    std::string url;
    std::string location;
    std::string description;
    std::string source;
    std::string location_source;
    std::string location_confidence;
    int marker = 0; // a field the merge knows nothing about
};

TEST(MergeByUrl, MergesSightingsOfOneJob)
{
    std::vector<Posting> postings = {
        {"Backend Engineer", "https://acme.example/jobs/1?utm_source=li", "Berlin", "short", "", "jsonld", "high", 1},
        {"Backend Engineer",
         "https://acme.example/jobs/1/",
         "Munich",
         "a much longer description",
         "careers",
         "row",
         "medium",
         2},
        {"Support Agent", "https://acme.example/jobs/2", "", "", "", "", "", 3},
    };
    // The first two URLs share a canonical form and merge, and the merged record takes the first
    // sighting's position. The longer description and the non-empty source are kept. Because
    // Berlin and Munich differ, location_source becomes "conflict" and confidence is cleared,
    // while url and marker come from the first sighting.
    std::vector<Posting> merged = merge_by_url(postings);
    ASSERT_EQ(merged.size(), 2U);
    EXPECT_EQ(merged[0].title, "Backend Engineer");
    EXPECT_EQ(merged[0].location, "Berlin"); // the structured sighting outranks the row
    EXPECT_EQ(merged[0].url, "https://acme.example/jobs/1?utm_source=li");
    EXPECT_EQ(merged[0].description, "a much longer description");
    EXPECT_EQ(merged[0].source, "careers");
    EXPECT_EQ(merged[0].location_source, "conflict");
    EXPECT_EQ(merged[0].location_confidence, "");
    EXPECT_EQ(merged[0].marker, 1);
    EXPECT_EQ(merged[1].marker, 3);
}

TEST(MergeByUrl, PlaceSuffixedTitlesAreOneRoleAndOtherTitlesStayApart)
{
    std::vector<Posting> postings = {
        {"Account Executive - Denver", "https://acme.example/careers", "Denver, CO", "", "", "row", "medium"},
        {"Account Executive", "https://acme.example/careers", "Denver, CO", "", "", "jsonld", "high"},
        {"Account Executive, Enterprise", "https://acme.example/careers", "", "", "", "", ""},
        {"Solutions Engineer", "https://acme.example/careers", "Denver", "", "", "row", "medium"},
    };
    // All four share one URL, so titles decide the grouping. "- Denver" is recognised as the place
    // already recorded, and that sighting joins the plain title, which is kept. The title ending
    // in ", Enterprise" remains a role of its own.
    std::vector<Posting> merged = merge_by_url(postings);
    ASSERT_EQ(merged.size(), 3U);
    EXPECT_EQ(merged[0].title, "Account Executive");
    EXPECT_EQ(merged[0].location_source, "jsonld"); // one place inside the other: no conflict
    EXPECT_EQ(merged[1].title, "Account Executive, Enterprise");
    EXPECT_EQ(merged[2].title, "Solutions Engineer");
}

TEST(MergeByUrl, RecoversTitlePlacesAndDropsRepeats)
{
    std::vector<Posting> postings = {
        {"Nurse Practitioner - Austin", "https://acme.example/jobs/austin/7", "", "", "", "", ""},
        {"nurse   practitioner", "https://acme.example/jobs/austin/7/", "Austin", "", "x", "", ""},
    };
    // The title's "Austin" is confirmed by the "austin" path segment. The second title differs
    // only in case and spacing, so the two merge, and the result is marked title_url with low
    // confidence while the source "x" is taken from the second sighting.
    std::vector<Posting> merged = merge_by_url(postings);
    ASSERT_EQ(merged.size(), 1U);
    EXPECT_EQ(merged[0].title, "Nurse Practitioner");
    EXPECT_EQ(merged[0].location, "Austin");
    EXPECT_EQ(merged[0].location_source, "title_url");
    EXPECT_EQ(merged[0].location_confidence, "low");
    EXPECT_EQ(merged[0].source, "x");
}

} // namespace
} // namespace huntloom::location

namespace huntloom::location {
namespace {

TEST(MergeByUrl, MalformedAddressesNeverGroupTogether)
{
    std::vector<Posting> postings = {
        {"Engineer", "https://[broken/jobs/1", "Berlin", "", "", "row", "medium"},
        {"Engineer", "https://[broken/jobs/1", "Munich", "", "", "row", "medium"},
    };
    // Identical URLs that have no canonical form are not grouped, so each sighting keeps its own
    // fields.
    std::vector<Posting> merged = merge_by_url(postings);
    ASSERT_EQ(merged.size(), 2U);
    EXPECT_EQ(merged[0].location_source, "row");
    EXPECT_EQ(merged[1].location, "Munich");
}

TEST(PlaceTokens, ComponentsAndPathSegments)
{
    // Components split at commas and semicolons, empty parts are dropped, and each part is
    // lowercased with accents and spaces removed, so "São Paulo" becomes "saopaulo". path_tokens
    // turns each decoded path segment into one token ("New%20York" becomes "newyork", hyphens
    // removed) and ignores host, query and fragment.
    EXPECT_EQ(location_components("São Paulo; SP , Brazil,"), (std::set<std::string>{"saopaulo", "sp", "brazil"}));
    EXPECT_EQ(
        path_tokens("https://x.example/careers/New%20York/senior-data-engineer?city=austin#denver"),
        (std::set<std::string>{"careers", "newyork", "seniordataengineer"}));
}

} // namespace
} // namespace huntloom::location
