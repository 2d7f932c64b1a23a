// The confirmed-address cache: pinned user rows, remembered automatic rows, empty keys, and
// writes that join the caller's transaction.

#include "engine/discovery/confirmed_cache.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace huntloom::discovery {
namespace {

// Returns the raw confirmed_at text for a key. The tests call it only after a row for that key has
// been written.
std::string confirmed_at(db::Connection& conn, const std::string& key)
{
    return db::query_one("SELECT confirmed_at FROM confirmed_urls WHERE normalized_name = ?", {key}, conn)
        ->
        operator[]("confirmed_at")
        .to_text();
}

TEST(ConfirmedCacheTest, WhichWritesReplaceAnExistingRow)
{
    struct Case
    {
        std::string existing;
        std::string incoming;
        bool replaced;
    };
    // A "user" row is replaced only by another "user" write, while an "auto" row is replaced by
    // either origin. cache_confirmed returns whether it wrote.
    for (const Case& c : std::vector<Case>{
             {"user", "user", true},
             {"user", "auto", false},
             {"auto", "auto", true},
             {"auto", "user", true},
         }) {
        SCOPED_TRACE(c.existing + " then " + c.incoming);
        db::Connection conn = test::migrated_db();
        ASSERT_TRUE(cache_confirmed("acme", "https://jobs.lever.co/acme", "lever", c.existing, conn));
        // Sets the row to an old fixed timestamp, so a replacement shows up as a changed
        // confirmed_at.
        db::execute("UPDATE confirmed_urls SET confirmed_at = '2020-01-01 00:00:00'", {}, conn);

        // The incoming source is empty, which lets the replaced branch check that it is stored as
        // null.
        EXPECT_EQ(cache_confirmed("acme", "https://boards.greenhouse.io/acme", "", c.incoming, conn), c.replaced);
        auto row = cached_confirmed("acme", conn);
        ASSERT_TRUE(row);
        if (c.replaced) {
            EXPECT_EQ(*row, (ConfirmedUrl{"https://boards.greenhouse.io/acme", "", c.incoming}));
            EXPECT_NE(confirmed_at(conn, "acme"), "2020-01-01 00:00:00");
            // An empty source is stored as null.
            EXPECT_TRUE(db::query_one("SELECT ats_source FROM confirmed_urls", {}, conn)->at(0).is_null());
        } else {
            EXPECT_EQ(*row, (ConfirmedUrl{"https://jobs.lever.co/acme", "lever", "user"}));
            EXPECT_EQ(confirmed_at(conn, "acme"), "2020-01-01 00:00:00");
        }
        // Either way there is still exactly one row for the key, so a replacement updates it
        // instead of adding one.
        EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM confirmed_urls", {}, conn)->at(0).as_int(), 1);
    }
}

TEST(ConfirmedCacheTest, ForgettingDropsOnlyAutomaticRows)
{
    db::Connection conn = test::migrated_db();
    ASSERT_TRUE(cache_confirmed("pinned", "https://a.example/careers", "", "user", conn));
    ASSERT_TRUE(cache_confirmed("learned", "https://b.example/careers", "", "auto", conn));
    // A pinned "user" row is never forgotten, and the call returns false when nothing was dropped.
    EXPECT_FALSE(forget_auto_confirmed("pinned", conn));
    EXPECT_TRUE(forget_auto_confirmed("learned", conn));
    EXPECT_TRUE(cached_confirmed("pinned", conn));
    EXPECT_FALSE(cached_confirmed("learned", conn));
    // Forgetting again after the row is gone returns false.
    EXPECT_FALSE(forget_auto_confirmed("learned", conn));
}

TEST(ConfirmedCacheTest, EmptyKeysAddressesAndUnknownOriginsWriteNothing)
{
    db::Connection conn = test::migrated_db();
    // An empty key, an empty address, or an origin other than "user" or "auto" is refused with
    // false. The count below confirms nothing was written.
    EXPECT_FALSE(cache_confirmed("", "https://a.example/careers", "", "user", conn));
    EXPECT_FALSE(cache_confirmed("acme", "", "", "user", conn));
    EXPECT_FALSE(cache_confirmed("acme", "https://a.example/careers", "", "scan", conn));
    EXPECT_FALSE(forget_auto_confirmed("", conn));
    EXPECT_EQ(db::query_one("SELECT COUNT(*) FROM confirmed_urls", {}, conn)->at(0).as_int(), 0);
}

TEST(ConfirmedCacheTest, RowWrittenWithoutAnOriginReadsAsPinned)
{
    db::Connection conn = test::migrated_db();
    // A raw insert with an empty origin reads back as "user", so the "auto" write below is refused
    // like any write over a pinned row.
    db::execute(
        "INSERT INTO confirmed_urls (normalized_name, career_url, origin) VALUES ('acme', 'https://a.example/', '')",
        {},
        conn);
    EXPECT_EQ(cached_confirmed("acme", conn)->origin, "user");
    EXPECT_FALSE(cache_confirmed("acme", "https://b.example/", "", "auto", conn));
}

TEST(ConfirmedCacheTest, WritesJoinTheCallersTransaction)
{
    db::Connection conn = test::migrated_db();
    try {
        // The write happens inside a transaction that then throws. Since the row is absent
        // afterwards, cache_confirmed runs in the caller's transaction and does not commit on its
        // own.
        db::transaction(conn, [&] {
            cache_confirmed("acme", "https://a.example/careers", "", "auto", conn);
            throw std::runtime_error("company failed");
        });
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(cached_confirmed("acme", conn));

    // The same write inside a transaction that completes does persist.
    db::transaction(conn, [&] { cache_confirmed("acme", "https://a.example/careers", "", "auto", conn); });
    EXPECT_TRUE(cached_confirmed("acme", conn));
}

} // namespace
} // namespace huntloom::discovery
