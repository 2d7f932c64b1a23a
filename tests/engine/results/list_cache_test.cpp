/*
 * Tests `ListCache`, which answers `ranked_list` for one database file from rows it keeps in
 * memory and reads again only after another connection commits. `reads()` counts those reads, and
 * results are compared against a direct `ranked_list` query. The fixture seeds one company and one
 * match in a file under a temporary directory.
 */
#include "db/database.h"
#include "db/migrations.h"
#include "engine/results/list_cache.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace huntloom::results {
namespace {

class ListCacheTest : public ::testing::Test
{
protected:
    // Members are initialized in declaration order before this body runs, so `cache` is built on
    // `path` before the schema exists here. This connection closes when the constructor returns.
    ListCacheTest()
    {
        db::Connection conn = db::connect(path);
        db::migrate(conn, test::schema_script());
        company = test::add_company(conn, "Acme");
        first = test::add_match(conn, company, "Data Engineer");
    }

    // test::add_match stores weak matches, so every list here includes them.
    ListPage list(ListFilters filters = {})
    {
        filters.include_weak = true;
        // Page 1 with 50 rows is enough for every list in these tests.
        Result<ListPage> outcome = cache.ranked_list(filters, PageRequest{1, 50}, std::chrono::system_clock::now());
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(ListPage{});
    }

    test::TempDir dir;
    std::filesystem::path path = dir.path() / "app.db";
    std::int64_t company = 0;
    std::int64_t first = 0;
    ListCache cache{path};
};

TEST_F(ListCacheTest, RereadsAfterEveryCommitOfAnotherConnectionAndOnlyThen)
{
    EXPECT_EQ(list().counts.visible, 1);
    EXPECT_EQ(list().counts.visible, 1);
    EXPECT_EQ(cache.reads(), 1) << "nothing changed, so the kept rows answer";

    db::Connection other = db::connect(path);
    const std::int64_t second = test::add_match(other, company, "Platform Engineer");
    ListPage answer = list();
    EXPECT_EQ(answer.counts.visible, 2);
    EXPECT_EQ(cache.reads(), 2);

    // A decision changes no row count, only a column the status counts read.
    db::execute("UPDATE job_matches SET track_status = 'rejected' WHERE id = ?", {second}, other);
    ListFilters undecided;
    undecided.show = "undecided";
    answer = list(undecided);
    EXPECT_EQ(answer.counts.status.rejected, 1);
    ASSERT_EQ(answer.matches.size(), 1u);
    EXPECT_EQ(answer.matches[0].id, first);

    // Other tables the list depends on: a priority reorders, a deleted company hides its matches.
    db::execute(
        "INSERT INTO priorities (kind, value, company_id, position) VALUES ('company', 'Acme', ?, 0)",
        {company},
        other);
    // The new company priority raises the match to rank 1, and deleting the company hides both of
    // its matches.
    EXPECT_EQ(list().matches.at(0).priority_rank, 1);
    db::execute("DELETE FROM companies WHERE id = ?", {company}, other);
    EXPECT_EQ(list().counts.visible, 0);
}

TEST_F(ListCacheTest, NeitherAnUncommittedNorARolledBackWriteIsShown)
{
    EXPECT_EQ(list().counts.visible, 1);
    db::Connection other = db::connect(path);
    {
        // The transaction is open and uncommitted, so the cache keeps showing 1. Leaving the scope
        // without a commit leaves the count at 1.
        db::Transaction tx(other);
        test::add_match(other, company, "Never Committed");
        EXPECT_EQ(list().counts.visible, 1);
    }
    EXPECT_EQ(list().counts.visible, 1);
}

TEST_F(ListCacheTest, AnswersLikeAFreshConnection)
{
    db::Connection other = db::connect(path);
    test::add_match(other, company, "Senior Data Analyst");
    // The "Chef" match does not contain "data", so the filter leaves 2 visible.
    test::add_match(other, company, "Chef", 0, "interested");
    ListFilters filters;
    filters.q = "data";
    filters.include_weak = true;
    ListPage cached = list(filters);
    ListPage fresh = ranked_list(other, filters, PageRequest{1, 50}, std::chrono::system_clock::now()).value();
    // Freshness labels depend on the moment; everything else must agree.
    for (ListPage* page : {&cached, &fresh}) {
        for (MatchRecord& record : page->matches) {
            record.freshness = {};
        }
    }
    EXPECT_EQ(cached.matches, fresh.matches);
    EXPECT_EQ(cached.counts, fresh.counts);
    EXPECT_EQ(cached.group_counts, fresh.group_counts);
    EXPECT_EQ(cached.top, fresh.top);
    EXPECT_EQ(cached.total, fresh.total);
    EXPECT_EQ(cached.counts.visible, 2);
}

} // namespace
} // namespace huntloom::results
