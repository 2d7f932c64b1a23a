/*
 * Exercises the company catalog from pack JSON to queries: packs are parsed into PackFile values
 * with defaults for missing fields, read from a folder, synced into a migrated database, and then
 * asked for similar companies. Each TEST_F gets a fresh database from the fixture. sample_packs
 * supplies three packs whose overlaps drive the expected counts: one bank in two packs, a blank
 * name, an extra, and a keyed pack. Sync runs twice in places to show the second run adds nothing,
 * and seeded user rows show what sync leaves alone.
 */
#include "companies/catalog.h"
#include "companies/companies_fixture.h"
#include "companies/search_scope.h"
#include "companies/similar.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace huntloom::companies {
namespace {

using Texts = std::vector<std::string>;

// Parses a pack and records a test failure if it is refused. It still returns an empty PackFile,
// so the caller keeps running and fails on its own assertions instead of crashing.
PackFile pack_from(const char* json)
{
    auto pack = parse_pack_file(json);
    EXPECT_TRUE(pack.has_value()) << json;
    return pack.value_or(PackFile{});
}

// Three packs shaped to hit sync's edge cases. The bank's name differs only by case and doubled
// spaces between the first two packs. The blank name and the extras list add no company, and the
// keyed third pack is never synced.
std::vector<PackFile> sample_packs()
{
    return {
        pack_from(R"({"key": "fintech", "name": "Fintech", "category": "finance", "version": 3,
          "companies": [
            {"name": "Stripe", "career_url": "https://boards.greenhouse.io/stripe", "ats_source": "greenhouse",
             "aliases": ["Stripe Inc"]},
            {"name": "JPMorgan  Chase", "career_url": "https://www.jpmorganchase.com/careers"},
            {"name": "  "}],
          "extras": [{"name": "Plaid", "career_url": "https://jobs.lever.co/plaid", "ats_source": "lever"}]})"),
        pack_from(R"({"key": "banks", "category": "finance", "sectors": ["Banking", "Finance"],
          "companies": [{"name": "jpmorgan chase", "career_url": "https://other.example/jobs"},
                        {"name": "Ally"}]})"),
        pack_from(R"({"key": "usajobs", "keyed": true, "companies": [{"name": "Federal Agency"}]})"),
    };
}

class Catalog : public test::CompaniesTest
{};

TEST(PackFiles, DefaultsAndUnreadableFiles)
{
    // With only a key, every other field takes a default: the name copies the key, the version is
    // 1, and sectors stay empty because there is no category.
    auto plain = pack_from(R"({"key": "tech"})");
    EXPECT_EQ(plain.name, "tech");
    EXPECT_EQ(plain.version, 1);
    EXPECT_TRUE(plain.sectors.empty());
    EXPECT_EQ(
        plain.description,
        "Established technology and software employers across product, engineering, operations, and business roles.");
    EXPECT_EQ(plain.starter_preset_tags, (Texts{"technology", "remote-friendly"}));
    EXPECT_EQ(plain.updated_date, "2026-07-18");

    // A category with no sectors list becomes the single sector, and a version below 1 falls back
    // to 1. Here the description is built from the category.
    auto other = pack_from(R"({"key": "games", "name": "Games", "category": "media", "version": -2})");
    EXPECT_EQ(other.sectors, Texts{"media"});
    EXPECT_EQ(other.version, 1);
    EXPECT_EQ(other.description, "A curated list of employers in media.");
    // A version given as a string is read as a number.
    EXPECT_EQ(pack_from(R"({"key": "k", "version": "7"})").version, 7);

    // These are refused: no key, a top-level array, broken JSON and an empty key.
    for (const char* bad : {R"({"name": "no key"})", "[1]", "{", R"({"key": ""})"}) {
        EXPECT_FALSE(parse_pack_file(bad).has_value()) << bad;
    }

    test::TempDir dir;
    auto write = [&](const char* file, const char* text) { std::ofstream(dir.path() / file) << text; };
    write("b.json", R"({"key": "b"})");
    write("a.json", R"({"key": "a"})");
    write("c.json", "not json");
    write("notes.txt", R"({"key": "txt"})");
    // Only .json files are read: the unparseable one is dropped, and the .txt file is ignored
    // though it holds a valid pack. Packs come back a before b although b was written first, and a
    // missing folder yields an empty list.
    auto packs = read_pack_files(dir.path());
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].key, "a");
    EXPECT_EQ(packs[1].key, "b");
    EXPECT_TRUE(read_pack_files(dir.path() / "missing").empty());
}

TEST_F(Catalog, SyncWritesPacksCompaniesMembershipsAndAliasesOnce)
{
    auto packs = sample_packs();
    // The second pack's bank matches the first pack's by normalized name (lowercased, spaces
    // collapsed), so it adds a membership but no company: 2 + 2 memberships, 3 companies.
    auto first = sync_full_catalog(conn, packs);
    EXPECT_EQ(first.companies_added, 3);   // Stripe, JPMorgan Chase, Ally
    EXPECT_EQ(first.memberships_added, 4); // the shared bank is in both packs
    EXPECT_EQ(first.aliases_added, 2 + 5 + 1);

    // The second run finds every company, membership and alias already present, so every count is
    // zero.
    auto again = sync_full_catalog(conn, packs);
    EXPECT_EQ(again.companies_added, 0);
    EXPECT_EQ(again.memberships_added, 0);
    EXPECT_EQ(again.aliases_added, 0);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM packs"), 2) << "a keyed pack is not synced";
    // Both synced packs are written as bundled and inactive, with the pack's own version 3 kept,
    // and all three companies are marked confident and confirmed.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM packs WHERE active = 0 AND kind = 'bundled'"), 2);
    EXPECT_EQ(scalar("SELECT version FROM packs WHERE key = 'fintech'"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies WHERE url_status = 'confident' AND url_confirmed = 1"), 3);

    auto bank = db::query_one("SELECT * FROM companies WHERE normalized_name = 'jpmorgan chase'", {}, conn);
    // The stored name is the first pack's spelling with the doubled space collapsed, not the
    // second pack's lowercase one.
    EXPECT_EQ((*bank)["name"].as_text(), "JPMorgan Chase");
    EXPECT_EQ((*bank)["career_url"].as_text(), "https://www.jpmorganchase.com/careers") << "the first pack's address";
    // Tags come from the first pack, whose category became its only sector; the second pack's own
    // sectors are not merged in.
    EXPECT_EQ((*bank)["sector_tags"].as_text(), R"(["finance"])");
    auto aliases =
        db::query("SELECT alias, kind FROM company_aliases WHERE company_id = ? ORDER BY alias", {(*bank)["id"]}, conn);
    Texts alias_texts;
    for (const auto& row : aliases) {
        alias_texts.push_back(row["alias"].as_text() + "/" + row["kind"].as_text());
    }
    // ORDER BY alias sorts in byte order, so "JP Morgan" (space) comes before "JPMC" and capitals
    // before the lowercase domains. Each pack's career host contributes one domain alias.
    EXPECT_EQ(
        alias_texts,
        (Texts{
            "JP Morgan/alias",
            "JPMC/alias",
            "JPMorgan/alias",
            "JPMorgan Chase/alias",
            "jpmorganchase.com/domain",
            "other.example/domain"}));

    // The payment company's career address from its pack is cached in confirmed_urls with origin
    // "user".
    auto cached =
        db::query_one("SELECT career_url, origin FROM confirmed_urls WHERE normalized_name = 'stripe'", {}, conn);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ((*cached)["career_url"].as_text(), "https://boards.greenhouse.io/stripe");
    EXPECT_EQ((*cached)["origin"].as_text(), "user");
}

TEST_F(Catalog, SyncNeverOverwritesTheUsersChoices)
{
    // This seeds a user-added row with the same key as the pack's payment company, a cached
    // address and an active older pack row: choices that sync must not undo.
    auto mine = db::write(
                    "INSERT INTO companies (name, normalized_name, career_url, favorite, sector_tags)"
                    " VALUES ('STRIPE', 'stripe', 'https://stripe.example/my-jobs', 1, '[\"mine\"]')",
                    {},
                    conn)
                    .last_insert_id;
    db::execute(
        "INSERT INTO confirmed_urls (normalized_name, career_url, origin) VALUES ('stripe', 'https://kept', "
        "'discovered')",
        {},
        conn);
    db::execute("INSERT INTO packs (key, name, active, version) VALUES ('fintech', 'Old name', 1, 1)", {}, conn);
    sync_full_catalog(conn, sample_packs());

    auto row = db::query_one("SELECT * FROM companies WHERE id = ?", {mine}, conn);
    // Name, address, tags and favorite stay as the user set them; only the empty source column is
    // filled from the pack.
    EXPECT_EQ((*row)["name"].as_text(), "STRIPE");
    EXPECT_EQ((*row)["career_url"].as_text(), "https://stripe.example/my-jobs");
    EXPECT_EQ((*row)["ats_source"].as_text(), "greenhouse") << "an empty field is filled";
    EXPECT_EQ((*row)["sector_tags"].as_text(), R"(["mine"])");
    EXPECT_EQ((*row)["favorite"].as_int(), 1);
    // The cached address is kept, although its origin is rewritten to "user".
    auto cached =
        db::query_one("SELECT career_url, origin FROM confirmed_urls WHERE normalized_name = 'stripe'", {}, conn);
    EXPECT_EQ((*cached)["career_url"].as_text(), "https://kept");
    EXPECT_EQ((*cached)["origin"].as_text(), "user");
    // The pack's name is refreshed, while its active flag and version are left as they were.
    auto packrow = db::query_one("SELECT name, active, version FROM packs WHERE key = 'fintech'", {}, conn);
    EXPECT_EQ((*packrow)["name"].as_text(), "Fintech");
    EXPECT_EQ((*packrow)["active"].as_int(), 1) << "the user's activation stays";
    EXPECT_EQ((*packrow)["version"].as_int(), 1) << "updates are applied elsewhere";
}

TEST_F(Catalog, SimilarCompaniesComeFromThePack)
{
    auto packs = sample_packs();
    sync_full_catalog(conn, packs);
    auto stripe = scalar("SELECT id FROM companies WHERE normalized_name = 'stripe'");
    // Suggestions are the pack's entries the database does not hold yet. Of the first pack only
    // the extra is left, since the other two were synced as companies.
    auto similar = similar_companies(stripe, conn, packs);
    EXPECT_EQ(similar.pack_name, "Fintech");
    ASSERT_EQ(similar.suggestions.size(), 1u);
    const Suggestion& plaid_entry = similar.suggestions[0];
    EXPECT_EQ(plaid_entry.name, "Plaid");
    EXPECT_EQ(plaid_entry.career_url, "https://jobs.lever.co/plaid");
    EXPECT_EQ(plaid_entry.ats_source, "lever");
    EXPECT_EQ(plaid_entry.pack_key, "fintech");

    // A company of no pack: the pool is every pack sharing a category with the installed packs.
    auto lone = company("Lone Co");
    auto pooled = similar_companies(lone, conn, packs);
    EXPECT_EQ(pooled.pack_name, "");
    EXPECT_TRUE(pooled.suggestions.empty()) << "every pooled company is already held";
    // An id with no row gives no pack name and no suggestions rather than an error.
    auto unknown = similar_companies(4242, conn, packs);
    EXPECT_TRUE(unknown.suggestions.empty());
    EXPECT_EQ(unknown.pack_name, "");

    // An unknown pack key and a name missing from a known pack give different reasons; the small
    // bank belongs only to the second pack.
    EXPECT_EQ(add_similar("Plaid", "nope", conn, packs).error().reason, "unknown_pack");
    EXPECT_EQ(add_similar("Ally", "fintech", conn, packs).error().reason, "not_in_pack");
    // Names are trimmed and compared case-insensitively: the padded lowercase name adds the extra,
    // and the uppercase one then finds it already held.
    EXPECT_EQ(add_similar(" plaid ", "fintech", conn, packs), true);
    EXPECT_EQ(add_similar("PLAID", "fintech", conn, packs), false) << "already held";
    // The added company is confident, belongs to no pack and is included on its own, with its
    // address cached as the user's.
    auto plaid = db::query_one("SELECT * FROM companies WHERE normalized_name = 'plaid'", {}, conn);
    EXPECT_EQ((*plaid)["url_status"].as_text(), "confident");
    EXPECT_TRUE((*plaid)["pack_id"].is_null());
    EXPECT_EQ(effective_reason((*plaid)["id"].as_int(), conn).reason, EffectiveState::included_individually);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM confirmed_urls WHERE normalized_name = 'plaid' AND origin = 'user'"), 1);
}

} // namespace
} // namespace huntloom::companies
