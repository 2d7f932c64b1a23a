/*
 * Tests the company store's write paths: adding companies by name, importing address lists and
 * CSV, renaming, favorites, search-state overrides, bulk actions, collections, and previewing an
 * address. Most tests write through the store, then read tables directly through the fixture's
 * helpers and the local names() and override_of(). The validation test shows that a request with
 * any bad entry is refused whole. Each problem is reported by field and line, and nothing is
 * written.
 */
#include "companies/companies_fixture.h"
#include "companies/company_store.h"
#include "companies/search_scope.h"

#include <nlohmann/json.hpp>

namespace huntloom::companies {
namespace {

using Texts = std::vector<std::string>;

class CompanyStore : public test::CompaniesTest
{
protected:
    // Returns names in insertion order, so expectations also check the order rows were written.
    Texts names()
    {
        Texts out;
        for (const auto& row : db::query("SELECT name FROM companies ORDER BY id", {}, conn)) {
            out.push_back(row.at(0).as_text());
        }
        return out;
    }
    // nullopt means no override row exists, which is how "inherit" ends up stored.
    std::optional<std::string> override_of(std::int64_t id)
    {
        auto row = db::query_one("SELECT state FROM company_search_overrides WHERE company_id = ?", {id}, conn);
        return row ? std::optional<std::string>(row->at(0).as_text()) : std::nullopt;
    }
};

TEST(ProvisionalName, FromBoardSlugOrHost)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://careers.acme.com/jobs", "Acme"},
        {"https://jobs.careers.big-co.co.uk/", "Big Co"},
        {"https://www.example.com", "Example"},
        {"https://www.jobs.com", "Com"},
        {"https://WWW.Example_Shop.io:8443/x", "Example Shop"},
        {"https://boards.greenhouse.io/acme-robotics", "Acme Robotics"},
        {"https://jobs.lever.co/open_ai", "Open Ai"},
        {"", ""},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(provisional_name(url), name) << url;
    }
}

TEST_F(CompanyStore, AddingByNameSkipsExistingKeysAndIncludesNewOnes)
{
    company("  acme ");
    // The fixture's key keeps the padding, so it is overwritten with "acme" for the store's
    // normalized lookup to find it.
    db::execute("UPDATE companies SET normalized_name = 'acme'", {}, conn);
    // A name whose key already exists adds nothing.
    EXPECT_EQ(add_companies("Acme\n", "", "", conn), 0);
    // Bullets and dashes are stripped, inner spaces collapsed, and blank and dash-only lines
    // skipped. The repeated lowercase name duplicates one earlier in the same request, so only
    // three companies are added.
    EXPECT_EQ(
        add_companies(
            "- Globex\n\u2022  Initech  Corp\n\n  --  \nglobex", " Hooli ", "https://boards.greenhouse.io/hooli", conn),
        3);
    EXPECT_EQ(names(), (Texts{"  acme ", "Globex", "Initech Corp", "Hooli"}));
    auto hooli = scalar("SELECT id FROM companies WHERE name = 'Hooli'");
    // The single named company given with an address is included explicitly and gets a source
    // detected from the board address; names from the list get none.
    EXPECT_EQ(override_of(hooli), "include");
    auto row = db::query_one("SELECT career_url, ats_source, name_locked FROM companies WHERE id = ?", {hooli}, conn);
    EXPECT_EQ((*row)["career_url"].as_text(), "https://boards.greenhouse.io/hooli");
    EXPECT_EQ((*row)["ats_source"].as_text(), "greenhouse");
    EXPECT_TRUE(db::query_one("SELECT ats_source FROM companies WHERE name = 'Globex'", {}, conn)->at(0).is_null());
}

TEST_F(CompanyStore, ImportReadsAddressesAndCsvWithOrWithoutHeader)
{
    // The address list yields "Acme" from the first line and a duplicate from the second, which
    // has the same derived name. The CSV header is matched ignoring case and spaces, the quoted
    // name keeps its comma, and the nameless board address gets "Hooli Xyz". The two rows without
    // name or address add nothing, and one warning row is reported.
    auto counts = import_companies(
        "https://careers.acme.com/jobs\n\n   \nhttps://careers.acme.com/other\n",
        "Name, CAREER_URL ,ats_source\n"
        "Globex,https://globex.example/jobs,\n"
        "\"Initech, Inc.\",https://initech.example,workday\n"
        ",,\n"
        ",https://boards.greenhouse.io/hooli-xyz,\n"
        ",,lever\n",
        conn);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->added, 4);
    EXPECT_EQ(counts->skipped_duplicates, 1);
    EXPECT_EQ(counts->rows_with_warnings, 1);
    EXPECT_EQ(names(), (Texts{"Acme", "Globex", "Initech, Inc.", "Hooli Xyz"}));

    auto acme = db::query_one("SELECT * FROM companies WHERE name = 'Acme'", {}, conn);
    // A name derived from an address stays unlocked, while a given name is locked. An address-only
    // row with no source column falls back to "custom" and is included individually.
    EXPECT_EQ((*acme)["name_locked"].as_int(), 0);
    EXPECT_EQ((*acme)["ats_source"].as_text(), "custom");
    EXPECT_EQ(effective_reason((*acme)["id"].as_int(), conn).reason, EffectiveState::included_individually);
    auto initech = db::query_one("SELECT * FROM companies WHERE name = 'Initech, Inc.'", {}, conn);
    EXPECT_EQ((*initech)["name_locked"].as_int(), 1);
    EXPECT_EQ((*initech)["ats_source"].as_text(), "workday");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies WHERE name = 'Hooli Xyz' AND ats_source = 'greenhouse'"), 1);

    // Without a header: address, name, system by position.
    auto positional =
        import_companies("", "https://umbrella.example,Umbrella,lever\nhttps://careers.stark.example\n", conn);
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(positional->added, 2);
    // A header-less first row is taken as data: its name is locked and its third field sets the
    // source, while the second row's derived name is not locked.
    EXPECT_EQ(scalar("SELECT name_locked FROM companies WHERE name = 'Umbrella' AND ats_source = 'lever'"), 1);
    EXPECT_EQ(scalar("SELECT name_locked FROM companies WHERE name = 'Stark'"), 0);
}

TEST_F(CompanyStore, NamingACatalogCompanyOutsideTheSearchTakesItIn)
{
    // One company is only in a paused pack, one in an active pack, and one in a paused pack but
    // excluded by the user.
    const auto paused = pack("tech", false);
    const auto active = pack("climate", true);
    const auto catalog_only = company("Vercel");
    member(catalog_only, paused);
    const auto searched = company("Spotify");
    member(searched, active);
    const auto excluded = company("Initech");
    member(excluded, paused);
    override_state(excluded, "exclude");

    auto counts = import_companies("", "Name,career_url\nVercel,\nSpotify,\nInitech,\n", conn);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->added, 1) << "only the catalog company outside the search is taken in";
    EXPECT_EQ(counts->skipped_duplicates, 2);
    EXPECT_EQ(override_of(catalog_only), "include");
    EXPECT_EQ(override_of(excluded), "exclude") << "a choice the user made stands";
    // The company already searched through its active pack gets no override row.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM company_search_overrides WHERE company_id = " + std::to_string(searched)), 0);
    EXPECT_EQ(add_companies("Vercel\n", "", "", conn), 0) << "the second time it is a duplicate";
}

TEST_F(CompanyStore, RenameKeepsTheKey)
{
    auto id = company("Acme");
    // Whitespace is trimmed and collapsed in the returned and stored name; a blank name is
    // refused.
    EXPECT_EQ(rename_company(id, "  Acme   Robotics ", conn), "Acme Robotics");
    EXPECT_FALSE(rename_company(id, "  ", conn).has_value());
    auto row = db::query_one("SELECT name, normalized_name, name_locked FROM companies WHERE id = ?", {id}, conn);
    EXPECT_EQ((*row)["name"].as_text(), "Acme Robotics");
    // The key keeps the original name and the name is locked, so adding the new display name
    // creates a separate company.
    EXPECT_EQ((*row)["normalized_name"].as_text(), "acme");
    EXPECT_EQ((*row)["name_locked"].as_int(), 1);
    EXPECT_EQ(add_companies("Acme Robotics", "", "", conn), 1) << "the new name is another company";
    EXPECT_EQ(rename_company(999, "Ghost", conn), "Ghost") << "an unknown id changes nothing";
}

// Each problem as its field, line, reason and message; every one is an invalid entry.
using Flat = std::vector<std::tuple<std::string, std::size_t, std::string, std::string>>;
// Flattens problems for comparison and fails the test if any is not of kind invalid.
Flat flat(const EntryProblems& problems)
{
    Flat out;
    for (const auto& problem : problems) {
        EXPECT_EQ(problem.error.kind, ErrorKind::invalid);
        out.emplace_back(problem.error.field.value_or(""), problem.line, problem.error.reason, problem.error.message);
    }
    return out;
}

TEST_F(CompanyStore, AnEntryThatCannotBeStoredRefusesTheWholeRequest)
{
    // 200 one-byte characters sit at the cap; 201 two-byte characters are 402 bytes and one
    // character over it.
    const std::string at_cap(200, 'x');
    std::string past_cap;
    for (int i = 0; i < 201; ++i) {
        past_cap += "\u00e9"; // two bytes, one character
    }
    // The second name line is too long and the address uses a non-HTTP scheme. The single address
    // field has no line, so it is reported as 0.
    auto refused = add_companies("Acme\n" + past_cap + "\n", "Hooli", "file:///etc/passwd", conn);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        flat(refused.error()),
        (Flat{
            {"names", 2, "string_too_long", "A company name should have at most 200 characters"},
            {"career_url", 0, "bad_scheme", "Only HTTP(S) URLs are allowed"}}));
    EXPECT_TRUE(names().empty()) << "not even the good line is written";

    // Dropping the first two bytes removes one whole character, leaving 200 characters in 400
    // bytes, so the cap counts characters, not bytes.
    EXPECT_EQ(add_companies(at_cap + "\n" + past_cap.substr(2), "", "", conn), 2) << "200 characters fit";
    // The address is trimmed, its scheme and host lowercased and its fragment removed before
    // checking, and that form is what gets stored.
    EXPECT_EQ(add_companies("", "Hooli", " HTTPS://Boards.Greenhouse.IO/hooli#jobs ", conn), 1);
    EXPECT_EQ(
        db::query_one("SELECT career_url FROM companies WHERE name = 'Hooli'", {}, conn)->at(0).as_text(),
        "https://boards.greenhouse.io/hooli")
        << "stored in the canonical form that was checked";

    auto import = import_companies(
        "https://ok.example/jobs\nhttp://127.1/\n",
        "name,career_url\nGood,https://good.example\n,,\nLocal,http://[::1]:8080/\nFar,gopher://far.example/\n",
        conn);
    ASSERT_FALSE(import.has_value());
    const std::string blocked = "Private or local destinations are not allowed";
    EXPECT_EQ(
        flat(import.error()),
        (Flat{
            {"urls", 2, "blocked_address", blocked},
            {"csv", 4, "blocked_address", blocked}, // records counted as a spreadsheet counts rows
            {"csv", 5, "bad_scheme", "Only HTTP(S) URLs are allowed"}}));
    // The good address (derived name "Ok") and the good CSV row were not written either.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies WHERE name IN ('Ok', 'Good')"), 0);

    auto unnamed_local = import_companies("", "http://2130706433/\n", conn);
    ASSERT_FALSE(unnamed_local.has_value()) << "a row without a name is still checked";
    EXPECT_EQ(unnamed_local.error().at(0).line, 1u);
}

TEST_F(CompanyStore, FavoriteKeepsThePriorityInStep)
{
    auto id = company("Acme");
    // Favoriting writes the flag and one company priority row. Repeating it keeps one row,
    // unfavoriting deletes it, and an unknown id returns false and writes nothing.
    EXPECT_TRUE(set_favorite(id, true, conn));
    EXPECT_EQ(scalar("SELECT favorite FROM companies WHERE id = ?", {id}), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM priorities WHERE kind = 'company' AND company_id = ?", {id}), 1);
    EXPECT_TRUE(set_favorite(id, true, conn));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM priorities WHERE company_id = ?", {id}), 1);
    EXPECT_TRUE(set_favorite(id, false, conn));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM priorities WHERE company_id = ?", {id}), 0);
    EXPECT_FALSE(set_favorite(4242, true, conn));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM priorities"), 0);
}

TEST_F(CompanyStore, SearchStateAndBulkSkipUnknownCompanies)
{
    auto a = company("A");
    auto b = company("B");
    // An explicit state replaces a stored one, "inherit" deletes the row, and an unknown company
    // returns false.
    EXPECT_TRUE(write_search_state(a, "exclude", conn));
    EXPECT_EQ(override_of(a), "exclude");
    override_state(b, "manual_check");
    EXPECT_TRUE(write_search_state(b, "include", conn));
    EXPECT_EQ(override_of(b), "include") << "an explicit choice replaces manual_check";
    EXPECT_TRUE(write_search_state(b, "inherit", conn));
    EXPECT_FALSE(override_of(b).has_value());
    EXPECT_FALSE(write_search_state(777, "include", conn));

    // Ids are deduplicated and zero, negative and unknown ids skipped, so these six ids touch two
    // companies.
    EXPECT_EQ(bulk_action({b, a, b, 0, -3, 999}, "exclude", std::nullopt, conn), 2);
    EXPECT_EQ(override_of(b), "exclude");
    EXPECT_EQ(bulk_action({a, b}, "inherit", std::nullopt, conn), 2);
    EXPECT_EQ(bulk_action({a, 999}, "favorite", std::nullopt, conn), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM priorities WHERE company_id = ?", {a}), 1);
    EXPECT_EQ(bulk_action({a}, "unfavorite", std::nullopt, conn), 1);
    EXPECT_EQ(scalar("SELECT favorite FROM companies WHERE id = ?", {a}), 0);
    // An unknown action changes nothing and counts 0.
    EXPECT_EQ(bulk_action({a}, "explode", std::nullopt, conn), 0);

    // Name and description are trimmed and their inner spaces collapsed, giving "Dream list" and
    // "top picks".
    auto collection = create_collection("  Dream   list ", "  top  picks ", conn)->id;
    // Collection actions need a known collection id, and unknown companies are skipped.
    EXPECT_EQ(bulk_action({a, b, 999}, "collection", collection, conn), 2);
    EXPECT_EQ(bulk_action({a}, "collection", 555, conn), 0) << "unknown collection";
    EXPECT_EQ(bulk_action({a}, "collection", std::nullopt, conn), 0);
    // add_to_collection counts only new memberships: a repeated member, an unknown id or an
    // unknown collection add 0.
    EXPECT_EQ(add_to_collection(collection, {a, a, 999}, conn), 0) << "already a member";
    EXPECT_EQ(add_to_collection(555, {a}, conn), 0);
    auto unnamed = create_collection(" ", "", conn);
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_EQ(unnamed.error().reason, "empty_name");

    // Each listed collection carries its member count: 0 for the new one, and 2 for the first from
    // the bulk action above.
    EXPECT_EQ(create_collection("apples", "", conn)->name, "apples");
    auto listing = list_collections(conn);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "apples");
    EXPECT_EQ(listing[0].company_count, 0);
    EXPECT_EQ(listing[1].id, collection);
    EXPECT_EQ(listing[1].name, "Dream list");
    EXPECT_EQ(listing[1].description, "top picks");
    EXPECT_EQ(listing[1].company_count, 2);

    // Deleting a company removes its collection membership, leaving only b's.
    delete_company(a, conn);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_companies"), 1);
}

TEST(UrlPreview, ChecksSchemeAndHost)
{
    // The address is trimmed and its source detected, but the preview checks only the form, so the
    // state stays needs_review.
    auto ok = url_preview("  https://boards.greenhouse.io/acme ");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->url, "https://boards.greenhouse.io/acme");
    EXPECT_EQ(ok->detected_source, "greenhouse");
    EXPECT_EQ(ok->state, "needs_review");
    EXPECT_EQ(ok->message, "The URL format looks valid. Save it for a full source check.");
    // An address on no known board is labeled "website".
    EXPECT_EQ(url_preview("http://acme.example/careers")->detected_source, "website");
    using Refusal = std::pair<std::string, std::string>; // reason, message
    auto refusal = [](const Result<UrlPreview>& preview) {
        return preview ? Refusal() : Refusal(preview.error().reason, preview.error().message);
    };
    const Refusal incomplete("invalid_url", "Enter a complete website or careers URL.");
    // A missing scheme, non-HTTP schemes, no host and empty input all get the same reason and
    // message.
    for (const char* bad : {"acme.com/careers", "ftp://acme.com", "https://", "", "mailto:x@y.z"}) {
        EXPECT_EQ(refusal(url_preview(bad)), incomplete) << bad;
    }
    // Addresses saving would refuse are not called valid either.
    const Refusal local_address("invalid_url", "Private or local destinations are not allowed");
    // Saving reports these as blocked_address, but the preview reports them as invalid_url with
    // the local-destination message.
    for (const char* local : {"http://127.0.0.1/", "http://2130706433/", "http://169.254.169.254/", "http://[::1]/"}) {
        EXPECT_EQ(refusal(url_preview(local)), local_address) << local;
    }
}

} // namespace
} // namespace huntloom::companies
