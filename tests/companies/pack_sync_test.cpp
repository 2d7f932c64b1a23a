#include "companies/companies_fixture.h"
#include "companies/pack_files.h"
#include "companies/pack_sync.h"

#include <nlohmann/json.hpp>

namespace huntloom::companies {
namespace {

class PackSync : public test::CompaniesTest
{};

TEST_F(PackSync, RecordsWhatGrewAndAddsNothingTheSecondTime)
{
    EXPECT_EQ(last_growth(conn), nlohmann::json({{"added", 0}, {"packs", nlohmann::json::array()}}));

    const auto first = sync_active_packs(conn);
    EXPECT_GT(first["added"].get<std::int64_t>(), 0);
    ASSERT_FALSE(first["packs"].empty());
    std::int64_t grown = 0;
    for (const auto& pack : first["packs"]) {
        EXPECT_FALSE(pack["key"].get<std::string>().empty());
        grown += pack["added"].get<std::int64_t>();
    }
    EXPECT_EQ(grown, first["memberships_added"].get<std::int64_t>());
    EXPECT_EQ(last_growth(conn), nlohmann::json(first));

    const auto again = sync_active_packs(conn);
    EXPECT_EQ(again["added"], 0);
    EXPECT_TRUE(again["packs"].empty());
}

} // namespace
} // namespace huntloom::companies
