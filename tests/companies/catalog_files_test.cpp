// The pack files shipped in the resources folder, read through the same loader the program uses:
// enough packs of enough employers, every address owned by the board system the pack names, one
// name and address per employer across packs, and a catalog that syncs and searches cleanly.

#include "companies/catalog.h"
#include "companies/companies_fixture.h"
#include "companies/pack_files.h"
#include "companies/records.h"
#include "engine/ats/detect.h"
#include "engine/ats/registry.h"
#include "engine/text/normalize.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace huntloom::companies {
namespace {

// Read once for the whole executable, as the program reads them once.
const std::vector<PackFile>& loaded_packs()
{
    static const std::vector<PackFile> packs = read_pack_files(platform::get_platform().resources_dir() / PacksFolder);
    return packs;
}

std::vector<const PackFile*> board_packs()
{
    std::vector<const PackFile*> out;
    for (const auto& pack : loaded_packs()) {
        if (!pack.keyed) {
            out.push_back(&pack);
        }
    }
    return out;
}

bool is_connector(const std::string& name)
{
    const auto& names = ats::supported();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ShippedPacks, EnoughPacksOfEnoughDistinctEmployers)
{
    auto packs = board_packs();
    EXPECT_GE(packs.size(), 12u);
    std::set<std::string> keys;
    for (const auto& pack : loaded_packs()) {
        EXPECT_TRUE(keys.insert(pack.key).second) << "pack key twice: " << pack.key;
    }
    for (const PackFile* pack : packs) {
        EXPECT_GE(pack->companies.size(), 20u) << pack->key;
        EXPECT_FALSE(pack->category.empty()) << pack->key;
        EXPECT_FALSE(pack->sectors.empty()) << pack->key;
        std::set<std::string> names;
        for (const auto& entry : pack->companies) {
            EXPECT_FALSE(text::normalize_whitespace(entry.name).empty()) << pack->key;
            EXPECT_EQ(entry.name, text::normalize_whitespace(entry.name)) << pack->key << ": stray spaces";
            EXPECT_TRUE(names.insert(text::normalize_name(entry.name)).second)
                << pack->key << " lists " << entry.name << " twice";
        }
    }
}

TEST(ShippedPacks, EveryAddressBelongsToItsStatedBoardSystem)
{
    for (const PackFile* pack : board_packs()) {
        for (const auto& entry : pack->companies) {
            SCOPED_TRACE(pack->key + ": " + entry.name + " " + entry.career_url);
            EXPECT_TRUE(entry.career_url.starts_with("https://"));
            EXPECT_FALSE(domain_alias(entry.career_url).empty());
            ASSERT_TRUE(entry.ats_source == "custom" || is_connector(entry.ats_source))
                << "unknown system " << entry.ats_source;
            EXPECT_EQ(ats::detect_source(entry.career_url), entry.ats_source);
            if (entry.ats_source != "custom") {
                auto slug = ats::slug_for(entry.career_url);
                EXPECT_TRUE(slug.has_value() && !slug->empty()) << "no board key in the address";
            }
        }
    }
}

// A company listed in several packs must be one employer: same display name and address, and no
// two employers may share a board address or answer to each other's name.
TEST(ShippedPacks, OneNameAndAddressPerEmployerAcrossPacks)
{
    struct Seen
    {
        std::string name, career_url, ats_source, pack;
    };
    std::map<std::string, Seen> by_key;
    std::map<std::string, std::string> key_by_url;
    for (const PackFile* pack : board_packs()) {
        for (const auto& entry : pack->companies) {
            std::string key = text::normalize_name(entry.name);
            auto [seen, fresh] =
                by_key.try_emplace(key, Seen{entry.name, entry.career_url, entry.ats_source, pack->key});
            if (!fresh) {
                EXPECT_EQ(entry.name, seen->second.name) << pack->key << " vs " << seen->second.pack;
                EXPECT_EQ(entry.career_url, seen->second.career_url) << entry.name << " in " << pack->key;
                EXPECT_EQ(entry.ats_source, seen->second.ats_source) << entry.name << " in " << pack->key;
            }
            auto [owner, new_url] = key_by_url.try_emplace(entry.career_url, key);
            EXPECT_TRUE(new_url || owner->second == key)
                << entry.career_url << " is listed for both " << owner->second << " and " << key;
        }
    }
    EXPECT_GT(by_key.size(), 200u);
    for (const PackFile* pack : board_packs()) {
        for (const auto& entry : pack->companies) {
            std::string key = text::normalize_name(entry.name);
            for (const auto& alias : entry.aliases) {
                std::string alias_key = text::normalize_name(alias);
                EXPECT_FALSE(alias_key.empty()) << entry.name;
                EXPECT_NE(alias_key, key) << entry.name << " repeats its own name as an alias";
                EXPECT_FALSE(by_key.contains(alias_key) && alias_key != key)
                    << entry.name << "'s alias " << alias << " is another catalog company";
            }
        }
    }
}

// The federal search source is offered as a keyed pack: never synced, never a board address.
TEST(ShippedPacks, FederalSearchSourceIsAKeyedPack)
{
    const PackFile* federal = find_pack(loaded_packs(), "government-federal");
    ASSERT_NE(federal, nullptr);
    EXPECT_TRUE(federal->keyed);
    EXPECT_EQ(federal->unlock, "usajobs");
    EXPECT_FALSE(federal->unlock_message.empty());
    ASSERT_EQ(federal->companies.size(), 1u);
    EXPECT_EQ(federal->companies[0].ats_source, "usajobs");
    EXPECT_FALSE(is_connector(federal->companies[0].ats_source));
    for (const auto& pack : loaded_packs()) {
        if (pack.keyed) {
            EXPECT_FALSE(pack.unlock.empty()) << pack.key;
        }
    }
}

class ShippedCatalog : public test::CompaniesTest
{};

TEST_F(ShippedCatalog, SyncsOnceAndFindsMisspelledNames)
{
    std::set<std::string> keys;
    std::int64_t memberships = 0;
    for (const PackFile* pack : board_packs()) {
        for (const auto& entry : pack->companies) {
            keys.insert(text::normalize_name(entry.name));
        }
        memberships += static_cast<std::int64_t>(pack->companies.size());
    }

    auto first = sync_full_catalog(conn, loaded_packs());
    EXPECT_EQ(first.companies_added, static_cast<std::int64_t>(keys.size()));
    EXPECT_EQ(first.memberships_added, memberships);
    EXPECT_GT(first.aliases_added, first.companies_added) << "every address adds at least its host";
    auto again = sync_full_catalog(conn, loaded_packs());
    EXPECT_EQ(again.companies_added + again.memberships_added + again.aliases_added, 0);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM packs"), static_cast<std::int64_t>(board_packs().size()));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM packs WHERE key = 'government-federal'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM packs WHERE active = 1"), 0) << "shipped packs start paused";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies WHERE career_url IS NULL OR career_url = ''"), 0);

    struct Case
    {
        const char* q;
        const char* expected;
    };
    for (const Case& c : {
             Case{"anthropc", "Anthropic"},
             Case{"databriks", "Databricks"},
             Case{"crowdstrik", "CrowdStrike"},
             Case{"facebook", "Meta"},
             Case{"transferwise", "Wise"},
         }) {
        CatalogQuery query;
        query.q = c.q;
        auto found = catalog_search(query, conn);
        ASSERT_FALSE(found.companies.empty()) << c.q;
        EXPECT_EQ(found.companies[0].company.row.name, c.expected) << c.q;
    }
}

} // namespace
} // namespace huntloom::companies
