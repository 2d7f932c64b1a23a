/*
 * Checks how a company's search scope is decided: an override wins first, then membership in an
 * active pack, and a company in no pack at all is searched on its own. Each case builds a company
 * through the fixture helpers and reads effective_reason for its state, searched flag and pack
 * names. The ids of the searched cases are collected and must equal what effective_companies
 * lists. summary is then checked on an empty catalog and on a mixed one.
 */
#include "companies/companies_fixture.h"
#include "companies/search_scope.h"

#include <array>

namespace huntloom::companies {
namespace {

class SearchScope : public test::CompaniesTest
{};

TEST_F(SearchScope, OverridesThenPacksDecide)
{
    // The second argument makes the pack active or paused; the returned id is what member() takes.
    auto active = pack("active", true);
    auto paused = pack("paused", false);
    struct Case
    {
        const char* name;
        const char* override_state; // null: none
        std::vector<std::int64_t> packs;
        const char* state;
        bool searched;
    };
    // "by pack" joins a paused and an active pack, showing one active pack is enough. "included in
    // paused pack" shows an include override beats a paused pack.
    const Case cases[] = {
        {"excluded in active pack", "exclude", {active}, "excluded", false},
        {"manual check", "manual_check", {active}, "manual_check", false},
        {"included in paused pack", "include", {paused}, "included_individually", true},
        {"by pack", nullptr, {paused, active}, "included_by_pack", true},
        {"no pack at all", nullptr, {}, "included_individually", true},
        {"only paused packs", nullptr, {paused}, "not_searched", false},
    };
    std::vector<std::int64_t> searched_ids;
    for (const auto& c : cases) {
        auto id = company(c.name);
        for (auto p : c.packs) {
            member(id, p);
        }
        if (c.override_state) {
            override_state(id, c.override_state);
        }
        auto reason = effective_reason(id, conn);
        EXPECT_EQ(state_name(reason.reason), c.state) << c.name;
        EXPECT_EQ(reason.searched, c.searched) << c.name;
        if (c.searched) {
            searched_ids.push_back(id);
        }
    }
    // Company "x" has no pack and no override, so it is searched individually with an empty pack
    // list and also counts as effective.
    EXPECT_EQ(effective_reason(company("x"), conn).packs, std::vector<std::string>{});
    // MAX(id) is the id of "x", the last company created, so searched_ids stays in creation order.
    searched_ids.push_back(scalar("SELECT MAX(id) FROM companies"));

    std::vector<std::int64_t> effective;
    for (const auto& c : effective_companies(conn)) {
        effective.push_back(c.id);
    }
    // Vector equality means effective_companies must list exactly the searched companies, in the
    // order they were created.
    EXPECT_EQ(effective, searched_ids);

    // An id with no company row gives not_searched and no packs rather than an error.
    auto unknown = effective_reason(9999, conn);
    EXPECT_EQ(unknown.reason, EffectiveState::not_searched);
    EXPECT_FALSE(unknown.searched);
    EXPECT_TRUE(unknown.packs.empty());
}

TEST_F(SearchScope, ReasonNamesActivePacksByName)
{
    // Packs are created b, a, z and joined b, z, a. The expected list shows that paused z is left
    // out and that names come back sorted, not in joining order.
    auto b = pack("b", true);
    auto a = pack("a", true);
    auto z = pack("z", false);
    auto id = company("Acme");
    member(id, b);
    member(id, z);
    member(id, a);
    EXPECT_EQ(effective_reason(id, conn).packs, (std::vector<std::string>{"a pack", "b pack"}));
}

TEST_F(SearchScope, SummaryCounts)
{
    // std::array<std::int64_t, 6>{} is six zeros, so every counter must be zero on an empty
    // catalog.
    auto empty = summary(conn);
    EXPECT_EQ(
        (std::array{
            empty.total_catalog,
            empty.individually_included,
            empty.excluded,
            empty.effective,
            empty.active_packs,
            empty.source_issues}),
        (std::array<std::int64_t, 6>{}));
    auto active = pack("active", true);
    // The paused pack only shows that active_packs counts active ones.
    pack("paused", false);
    auto by_pack = company("by pack");
    member(by_pack, active);
    health(by_pack, "needs_review");
    auto lone = company("lone");
    health(lone, "confirmed_stale");
    auto excluded = company("excluded");
    override_state(excluded, "exclude");
    health(excluded, "needs_review");
    auto manual = company("manual");
    override_state(manual, "manual_check");
    health(manual, "confirmed_stale");
    override_state(company("included"), "include");
    health(company("healthy"), "healthy");

    auto s = summary(conn);
    // Six companies: by pack, lone, excluded, manual, included, healthy.
    EXPECT_EQ(s.total_catalog, 6);
    EXPECT_EQ(s.individually_included, 3); // lone, included, healthy
    EXPECT_EQ(s.excluded, 1) << "manual_check is not excluded";
    // Effective is the one pack member plus the three individually included companies.
    EXPECT_EQ(s.effective, 4) << "manual_check is not effective";
    EXPECT_EQ(s.active_packs, 1);
    // excluded and manual carry the same health states yet are not counted, so only companies in
    // scope count as source issues.
    EXPECT_EQ(s.source_issues, 2); // by pack, lone
}

} // namespace
} // namespace huntloom::companies
