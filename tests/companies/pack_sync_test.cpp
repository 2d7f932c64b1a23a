/*
 * Checks that syncing the bundled packs from the platform's resources folder records a growth
 * summary, readable later through last_growth, and that a repeat sync adds nothing.
 */
#include "companies/companies_fixture.h"
#include "companies/pack_files.h"
#include "companies/pack_sync.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

namespace huntloom::companies {
namespace {

class PackSync : public test::CompaniesTest
{};

TEST_F(PackSync, RecordsWhatGrewAndAddsNothingTheSecondTime)
{
    // Before any sync, the stored summary is zero with an empty pack list.
    EXPECT_EQ(last_growth(conn), nlohmann::json({{"added", 0}, {"packs", nlohmann::json::array()}}));

    const std::vector<PackFile> packs = read_pack_files(platform::get_platform().resources_dir() / PacksFolder);
    const PackGrowth first = sync_active_packs(conn, packs);
    EXPECT_GT(first.added, 0);
    ASSERT_FALSE(first.packs.empty());
    std::int64_t grown = 0;
    for (const GrownPack& pack : first.packs) {
        EXPECT_FALSE(pack.key.empty());
        grown += pack.added;
    }
    // Each grown pack's count is memberships, so the counts sum to memberships_added.
    EXPECT_EQ(grown, first.memberships_added);
    const nlohmann::json stored = last_growth(conn);
    // The stored JSON mirrors the returned totals and lists packs in the same order.
    EXPECT_EQ(stored["added"], first.added);
    EXPECT_EQ(stored["memberships_added"], first.memberships_added);
    EXPECT_EQ(stored["aliases_added"], first.aliases_added);
    ASSERT_EQ(stored["packs"].size(), first.packs.size());
    EXPECT_EQ(
        stored["packs"][0],
        nlohmann::json({{"key", first.packs[0].key}, {"name", first.packs[0].name}, {"added", first.packs[0].added}}));

    // A second sync adds nothing, and its pack list is empty too.
    const PackGrowth again = sync_active_packs(conn, packs);
    EXPECT_EQ(again.added, 0);
    EXPECT_TRUE(again.packs.empty());
}

} // namespace
} // namespace huntloom::companies
