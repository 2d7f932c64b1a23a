// Planning on the scan thread: which sources count as interfaces (never snoozed), how a task takes
// a learned address, and the per-host company limit shared across the process.

#include "engine/scan/host_slots.h"
#include "engine/scan/planning.h"

#include <gtest/gtest.h>

namespace huntloom::scan {
namespace {

// Builds a test company with fixed id 7 and normalized name "acme". These match the keys of the
// PriorMap and ConfirmedMap entries used below.
companies::ScopeCompany company(std::string career_url, std::string ats_source, bool confirmed = false)
{
    companies::ScopeCompany c;
    c.id = 7;
    c.name = "Acme";
    c.normalized_name = "acme";
    c.career_url = std::move(career_url);
    c.ats_source = std::move(ats_source);
    c.url_confirmed = confirmed;
    return c;
}

TEST(Planning, ApiSources)
{
    const struct
    {
        const char* name;
        companies::ScopeCompany company;
        ConfirmedMap confirmed;
        bool api;
    } cases[] = {
        {"connector by name", company("https://acme.example.com/careers", "lever"), {}, true},
        {"connector name with spaces", company("", " greenhouse "), {}, true},
        {"search source", company("https://www.usajobs.gov/", "usajobs"), {}, true},
        {"board address, no source", company("https://jobs.lever.co/acme", ""), {}, true},
        {"custom page", company("https://acme.example.com/careers", "custom"), {}, false},
        {"unknown source name", company("https://acme.example.com/careers", "mystery"), {}, false},
        {"custom page with a learned board",
         company("https://acme.example.com/careers", "custom"),
         {{"acme", {"https://boards.greenhouse.io/acme", "greenhouse", "auto"}}},
         true},
        {"confirmed company ignores the learned board",
         company("https://acme.example.com/careers", "custom", true),
         {{"acme", {"https://boards.greenhouse.io/acme", "greenhouse", "auto"}}},
         false},
    };
    // A connector name, even padded with spaces, a search source, or a known board address with no
    // source counts as an API source. "custom" and unknown names do not, unless a learned board
    // entry exists for a company that is not url_confirmed.
    for (const auto& c : cases) {
        EXPECT_EQ(is_api_source(c.company, c.confirmed), c.api) << c.name;
    }
}

TEST(Planning, TaskTakesTheLearnedAddress)
{
    // The prior is keyed by company id 7, and its first field is the stored etag.
    PriorMap priors{{7, {"\"e1\"", "", ""}}};
    Task plain = build_task(company("https://Acme.example.com:8443/careers", "custom"), {}, priors);
    EXPECT_EQ(plain.kind, TaskKind::board);
    // The host is lowercased and keeps its port, while career_url keeps the original case.
    EXPECT_EQ(plain.host, "acme.example.com:8443");
    EXPECT_EQ(plain.career_url, "https://Acme.example.com:8443/careers");
    ASSERT_TRUE(plain.prior);
    EXPECT_EQ(plain.prior->etag, "\"e1\"");
    EXPECT_TRUE(plain.unlocked);
    EXPECT_FALSE(plain.confirmed);

    // The third field says who made the entry. An "auto" entry replaces the address and ATS, and
    // the host follows the new address, but it does not confirm the company.
    ConfirmedMap learned{{"acme", {"https://boards.greenhouse.io/acme", "greenhouse", "auto"}}};
    Task warmed = build_task(company("https://acme.example.com/careers", "custom"), learned, {});
    EXPECT_EQ(warmed.career_url, "https://boards.greenhouse.io/acme");
    EXPECT_EQ(warmed.ats, "greenhouse");
    EXPECT_EQ(warmed.host, "boards.greenhouse.io");
    EXPECT_FALSE(warmed.confirmed); // only a user's entry confirms

    ConfirmedMap pinned{{"acme", {"https://acme.example.com/jobs", "", "user"}}};
    Task user = build_task(company("https://acme.example.com/careers", "custom"), pinned, {});
    // A "user" entry with an empty ATS leaves the company's "custom" ATS in place and marks the
    // task confirmed.
    EXPECT_EQ(user.ats, "custom");
    EXPECT_TRUE(user.confirmed);

    // A search source uses its source name as the host and takes no prior, even though id 7 has
    // one.
    Task search = build_task(company("", "usajobs"), {}, priors);
    EXPECT_EQ(search.kind, TaskKind::search);
    EXPECT_EQ(search.host, "usajobs");
    EXPECT_FALSE(search.prior);

    // An address that does not parse gives an empty host.
    EXPECT_EQ(build_task(company("not a url", "custom"), {}, {}).host, "");
}

TEST(HostSlots, TwoCompaniesPerHostAcrossTheTable)
{
    HostSlotTable table;
    auto slots = table.slots("slots-test.example.com");
    // slots() returns the same shared object each time for the same host.
    EXPECT_EQ(slots, table.slots("slots-test.example.com"));
    {
        HostSlotTicket first(table, "slots-test.example.com");
        HostSlotTicket second(table, "slots-test.example.com");
        // The two tickets hold both slots of this host, so a third acquire fails while a different
        // host is unaffected.
        EXPECT_FALSE(slots->try_acquire());
        EXPECT_TRUE(table.slots("other-test.example.com")->try_acquire());
        table.slots("other-test.example.com")->release();
        HostSlotTable other;
        EXPECT_TRUE(other.slots("slots-test.example.com")->try_acquire()) << "another table shares nothing";
    }
    // The tickets released their slots when the scope above closed, so both slots can be taken
    // again.
    EXPECT_TRUE(slots->try_acquire());
    EXPECT_TRUE(slots->try_acquire());
    slots->release();
    slots->release();
    // An empty host takes no slot at all.
    HostSlotTicket none(table, ""); // no host: no limit taken
}

} // namespace
} // namespace huntloom::scan
