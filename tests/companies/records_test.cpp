/*
 * Tests the read side of the catalog: the similarity ratio and the match score built on it, the
 * label for each URL status, and the enriched list, detail and search results. The Records fixture
 * syncs two packs with one shared company, activates one of them, and adds two user companies. A
 * favorite, a health state and matches give every record field and search filter something to
 * show. Search results carry a score and a match reason, and paging reports the total count
 * independent of the page.
 */
#include "companies/catalog.h"
#include "companies/companies_fixture.h"
#include "companies/records.h"
#include "companies/similarity.h"

namespace huntloom::companies {
namespace {

TEST(Similarity, MatchesDifflib)
{
    // Values from Python's difflib.SequenceMatcher(None, a, b).ratio().
    const std::tuple<std::string, std::string, double> cases[] = {
        {"microsfot", "microsoft", 0.8888888888888888},
        {"abcd", "bcde", 0.75},
        {"stripe", "stripe inc", 0.75},
        {"gogle", "google", 0.9090909090909091},
        {"", "", 1.0},
        {"amazon", "aaaaaaaaaaamazonbbbbb", 0.4444444444444444},
        {"salesforce", "sales force", 0.9523809523809523},
        {"café", "cafe", 0.75},
        // A second text of 200 or more characters: characters that make up more than 1% of it are junk.
        {"beebced eaeadcebb deedd bb bed",
         " a abeacacde d dd edbcaabdbc d cdedeceedebc ace  b ceeea  b eccaad dacadbacddaaeead ececebacaaaeeabdcecb "
         "acccbddded e eaeecd   bcdcececadecadee ba  cdc ce c daea acc dceecbcbcceccdaae  bceb cbcb d  aaecc bdbac  "
         "bedcbaaebcebcc aecebdcecdc dcdedadbbadeede ba d  ",
         0.0},
    };
    // Each ratio is 2·M/T for M matched characters out of T in both texts. "abcd"/"bcde" match
    // "bcd": 2·3/8 = 0.75. "café"/"cafe" also give 6/8 = 0.75, which holds only if characters, not
    // bytes, are compared.
    for (const auto& [a, b, ratio] : cases) {
        EXPECT_DOUBLE_EQ(similarity_ratio(a, b), ratio) << a << " / " << b;
    }
}

TEST(Similarity, Scores)
{
    // By these cases an exact match scores 100, a leading word 85 and a word prefix inside the
    // name 72, while a fuzzy match scores 70 times the ratio.
    EXPECT_EQ(match_score("acme", "acme"), 100);
    EXPECT_EQ(match_score("acme", "acme robotics"), 85);
    EXPECT_EQ(match_score("robot", "acme robotics"), 72);
    EXPECT_EQ(match_score("ibx", "ibm"), 0) << "short queries need a substring";
    EXPECT_DOUBLE_EQ(match_score("gogle", "google"), 70 * 0.9090909090909091);
}

TEST(StatusLabel, EveryValue)
{
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"confident", "Found jobs"},
        {"needs_review", "Needs review"},
        {"not_found", "No careers page found"},
        {"blocked", "Couldn't reach"},
        {"unreadable", "Couldn't read"},
        {"error", "Couldn't reach"},
        {"unchecked", "Not checked yet"},
        {"weird", "Not checked yet"},
        {std::nullopt, "Not checked yet"},
    };
    for (const auto& [status, label] : cases) {
        EXPECT_EQ(status_label(status), label) << status.value_or("null");
        // A checked time leaves every one of these labels unchanged.
        EXPECT_EQ(status_label(status, "2026-12-14 09:00:00"), label) << "checked: " << status.value_or("null");
    }
    // The catalog adds companies as "confident" before anything was fetched.
    EXPECT_EQ(status_label("confident", std::nullopt), "Not checked yet");
    EXPECT_EQ(status_label("needs_review", std::nullopt), "Needs review");
}

class Records : public test::CompaniesTest
{
protected:
    void SetUp() override
    {
        // Two packs share one company: the first gives it an address and category tech, the second
        // only sectors. Sync leaves both inactive, and then the first is activated.
        auto packs = std::vector<PackFile>{
            *parse_pack_file(R"({"key": "big", "name": "Big Tech", "category": "tech", "companies": [
                {"name": "International Business Machines", "career_url": "https://www.ibm.com/careers"},
                {"name": "Microsoft", "career_url": "https://careers.microsoft.com/"}]})"),
            *parse_pack_file(R"({"key": "apps", "name": "Apps", "sectors": ["Consumer"], "companies": [
                {"name": "Microsoft"}]})")};
        sync_full_catalog(conn, packs);
        db::execute("UPDATE packs SET active = 1 WHERE key = 'big'", {}, conn);
        // Two user companies: zeta is a favorite whose address needs review, and Acme has a health
        // state and two matches.
        acme = company("Acme");
        zeta = company("zeta");
        db::execute("UPDATE companies SET favorite = 1, url_status = 'needs_review' WHERE id = ?", {zeta}, conn);
        health(acme, "needs_review");
        test::add_match(conn, acme, "Engineer");
        test::add_match(conn, acme, "Analyst");
    }

    CatalogPage search(CatalogQuery query) { return catalog_search(query, conn); }
    static std::vector<std::string> names(const CatalogPage& page)
    {
        std::vector<std::string> out;
        for (const auto& hit : page.companies) {
            out.push_back(hit.company.row.name);
        }
        return out;
    }
    static std::vector<std::string> names(const CompanyList& list)
    {
        std::vector<std::string> out;
        for (const auto& record : list.companies) {
            out.push_back(record.row.name);
        }
        return out;
    }

    std::int64_t acme = 0;
    std::int64_t zeta = 0;
};

TEST_F(Records, ListRecordsAreEnriched)
{
    CompanyList listing = list_companies(conn);
    // There are four companies in all; zeta, the only favorite, leads although it sorts last by
    // name.
    EXPECT_EQ(listing.summary.total_catalog, 4);
    ASSERT_EQ(
        names(listing), (std::vector<std::string>{"zeta", "Acme", "International Business Machines", "Microsoft"}));

    const CompanyRecord& microsoft = listing.companies[3];
    EXPECT_EQ(microsoft.source_label, "Apps") << "first pack by name";
    // The company is included through the active pack only, so that pack alone contributes, while
    // both memberships are listed with the inactive one first.
    EXPECT_EQ(microsoft.effective_state, EffectiveState::included_by_pack);
    EXPECT_TRUE(microsoft.searched);
    EXPECT_EQ(microsoft.contributing_packs, std::vector<std::string>{"Big Tech"});
    ASSERT_EQ(microsoft.pack_memberships.size(), 2u);
    EXPECT_EQ(microsoft.pack_memberships[0].key, "apps");
    EXPECT_FALSE(microsoft.pack_memberships[0].active);
    EXPECT_EQ(microsoft.status_label, "Not checked yet") << "added by the catalog, never fetched";
    // Only the first pack gave an address, so the shared company has one domain alias from its
    // career host.
    ASSERT_EQ(microsoft.aliases.size(), 1u);
    EXPECT_EQ(microsoft.aliases[0].alias, "careers.microsoft.com");
    EXPECT_EQ(microsoft.aliases[0].kind, "domain");
    EXPECT_EQ(microsoft.pack_name, std::nullopt);

    const CompanyRecord& acme_record = listing.companies[1];
    // A company with no pack membership is labeled as added by the user.
    EXPECT_EQ(acme_record.source_label, "Added by you");
    EXPECT_FALSE(acme_record.row.favorite);
    EXPECT_EQ(acme_record.recent_match_count, 2);
    EXPECT_TRUE(acme_record.last_match_at.has_value());
    ASSERT_TRUE(acme_record.source_health.has_value());
    EXPECT_EQ(acme_record.source_health->state, "needs_review");
    // zeta's label comes from its url_status, and with no health row or matches those fields are
    // empty.
    EXPECT_TRUE(listing.companies[0].row.favorite);
    EXPECT_EQ(listing.companies[0].status_label, "Needs review");
    EXPECT_EQ(listing.companies[0].source_health, std::nullopt);
    EXPECT_EQ(listing.companies[0].last_match_at, std::nullopt);
}

TEST_F(Records, DetailCarriesEveryColumn)
{
    auto microsoft = scalar("SELECT id FROM companies WHERE name = 'Microsoft'");
    // The detail carries the raw row: the key, and the sector tags set from the first pack's
    // category.
    auto detail = company_detail(microsoft, conn);
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->row.normalized_name, "microsoft");
    EXPECT_EQ(detail->row.sector_tags, R"(["tech"])");
    EXPECT_EQ(detail->source_label, "Added by you") << "the detail names only the older pack link";
    // An unknown id gives no detail.
    EXPECT_FALSE(company_detail(4242, conn).has_value());
}

TEST_F(Records, SearchScoresAndReasons)
{
    struct Case
    {
        const char* q;
        std::vector<std::string> names;
        const char* reason; // of the first result
    };
    // The first result's reason tells how it matched: alias, domain, fuzzy or prefix name, or pack
    // name, which returns every company of that pack. Queries that match nothing return no hits
    // and a count of 0.
    const Case cases[] = {
        {"ibm", {"International Business Machines"}, "alias"},
        {"IBM.com", {"International Business Machines"}, "domain"},
        {"microsfot", {"Microsoft"}, "name"},
        {"micro", {"Microsoft"}, "name"},
        {"big tech", {"International Business Machines", "Microsoft"}, "pack"},
        {"zzq", {}, nullptr},
        {"xyz", {}, nullptr},
    };
    for (const auto& c : cases) {
        CatalogQuery query;
        query.q = c.q;
        auto answer = search(query);
        EXPECT_EQ(names(answer), c.names) << c.q;
        EXPECT_EQ(answer.count, c.names.size()) << c.q;
        if (c.reason) {
            EXPECT_EQ(answer.companies[0].match_reason, c.reason) << c.q;
            EXPECT_GE(answer.companies[0].search_score, 46) << c.q;
        }
    }
    // An empty query returns the whole catalog in list order, with reason "catalog" and score 1.
    auto all = search({});
    EXPECT_EQ(names(all), (std::vector<std::string>{"zeta", "Acme", "International Business Machines", "Microsoft"}));
    EXPECT_EQ(all.companies[0].match_reason, "catalog");
    EXPECT_EQ(all.companies[0].search_score, 1.0);
}

TEST_F(Records, SearchFiltersAndPaging)
{
    auto names_for = [&](auto configure) {
        CatalogQuery query;
        configure(query);
        return names(search(query));
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names_for([](CatalogQuery& q) { q.pack = "apps"; }), V{"Microsoft"});
    // The sector filter ignores case.
    EXPECT_EQ(
        names_for([](CatalogQuery& q) { q.sector = "TECH"; }), (V{"International Business Machines", "Microsoft"}));
    EXPECT_EQ(names_for([](CatalogQuery& q) { q.health = "needs_review"; }), V{"Acme"});
    EXPECT_EQ(names_for([](CatalogQuery& q) { q.favorite = true; }), V{"zeta"});
    // Two companies are included through the active pack.
    EXPECT_EQ(names_for([](CatalogQuery& q) { q.state = "included_by_pack"; }).size(), 2u);
    db::execute("INSERT INTO company_collections (id, name) VALUES (7, 'c')", {}, conn);
    db::execute("INSERT INTO collection_companies (collection_id, company_id) VALUES (7, ?)", {acme}, conn);
    EXPECT_EQ(names_for([](CatalogQuery& q) { q.collection_id = 7; }), V{"Acme"});

    // Each row is limit, offset, expected page size and reported offset. A limit of 0 still
    // returns one row, a large limit returns all four, and offset 3 leaves one. A negative offset
    // becomes 0, and an offset past the end gives an empty page but is reported as given. count is
    // always the total 4.
    const std::tuple<std::int64_t, std::int64_t, std::size_t, std::int64_t> paging[] = {
        {0, 0, 1, 0}, {1000, 0, 4, 0}, {2, 3, 1, 3}, {2, -5, 2, 0}, {10, 9, 0, 9}};
    for (const auto& [limit, offset, size, shown_offset] : paging) {
        CatalogQuery query;
        query.limit = limit;
        query.offset = offset;
        auto answer = search(query);
        EXPECT_EQ(answer.companies.size(), size) << limit << "/" << offset;
        EXPECT_EQ(answer.count, 4u);
        EXPECT_EQ(answer.offset, shown_offset);
    }
}

} // namespace
} // namespace huntloom::companies
