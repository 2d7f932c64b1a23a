/*
 * Checks the app-data tools: reset_data by scope, make_backup's archives, restore_backup and its
 * refusals, resolve_archive_path, and the file modes they leave. AppDataFixture builds a migrated
 * app.db with one company, match, keyword and setting, plus files under resumes and apply-kit, all
 * in one temporary folder that serves as app data. Hand-made archives come from ZipArchive or
 * straight from libzip through write_archive. tree_of snapshots the folder so a refused restore
 * can be shown to change nothing.
 */
#include "appdata/backup.h"
#include "appdata/reset.h"
#include "appdata/zip_archive.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <optional>

namespace huntloom::appdata {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Creates any missing parent folders, then writes the text, replacing a file already there.
void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A missing file reads as an empty string.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table name is pasted into the SQL; it is only ever one of the fixed names in these tests.
std::int64_t count(db::Connection& conn, const std::string& table)
{
    return db::query_one("SELECT COUNT(*) AS n FROM " + table, {}, conn)->operator[]("n").as_int();
}

// Every folder and file below `root` with the files' bytes: what a refused restore must leave as it was.
std::map<std::string, std::string> tree_of(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    // Relative generic paths keep the keys the same whatever the root. Folders map to "<folder>",
    // so an added or removed empty folder also shows. A linked folder is listed but not descended
    // into, since the iterator is built without follow options.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        tree[name] = entry.is_directory() ? "<folder>" : read_file(entry.path());
    }
    return tree;
}

// Keeps only the permission bits, e.g. 0600, without the file type.
unsigned mode_of(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

// The umask most users have, so that a file created without care would be readable by others.
class ScopedUmask
{
public:
    // Sets the mask and keeps the old one; the destructor puts it back, and copying is deleted so
    // it is restored exactly once.
    explicit ScopedUmask(mode_t mask)
        : previous_(::umask(mask))
    {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

struct RawEntry
{
    std::string name;
    std::string content;
    bool link = false; // stored with a Unix symbolic-link mode, its content the link's target
};

// Writes the entries as given, with libzip itself: archives make_backup would never write.
void write_archive(const fs::path& path, const std::vector<RawEntry>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE overwrites any archive left at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const RawEntry& entry : entries) {
        // With freep 0, libzip does not take ownership of the buffer and reads it at zip_close, so
        // the entries' strings must outlive that call; the caller's vector does.
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // An ASSERT in a void helper only returns from the helper; the calling test goes on.
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.link) {
            // Under ZIP_OPSYS_UNIX the Unix mode is stored in the upper 16 bits of the external
            // attributes.
            const zip_uint32_t link_mode = 0120777;
            ASSERT_EQ(
                zip_file_set_external_attributes(
                    archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, link_mode << 16),
                0);
        }
    }
    // zip_close writes the archive; a failure here leaves it incomplete.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// The bytes of a database file made by `fill` on a fresh connection.
template <class Fill> std::string database_bytes(const fs::path& file, Fill fill)
{
    {
        // The connection lives only in this block, so it is finished before the file's bytes are
        // read.
        db::Connection conn = db::connect(file);
        fill(conn);
    }
    return read_file(file);
}

class AppDataFixture : public ::testing::Test
{
protected:
    AppDataFixture()
    {
        db::Connection conn = connect();
        db::migrate(conn, test::schema_script());
        const std::int64_t company = test::add_company(conn, "Acme");
        test::add_match(conn, company, "Staff Nurse");
        db::execute("INSERT INTO keywords (text, kind) VALUES ('nurse', 'title')", {}, conn);
        db::set_setting("notify_on_scan", false, conn);
        write_file(appdata() / "resumes" / "cv.txt", "my cv");
        write_file(appdata() / "apply-kit" / "a" / "letter.md", "letter");
    }

    db::Connection connect() { return db::connect(db_path()); }
    fs::path appdata() const { return dir.path(); }
    fs::path db_path() const { return dir.path() / "app.db"; }

    // restore_backup with this fixture's database and folder and the current time.
    Result<RestoreOutcome> restore(const fs::path& archive)
    {
        return restore_backup(archive, db_path(), appdata(), system_clock::now());
    }

    test::TempDir dir;
};

TEST_F(AppDataFixture, MatchesOnlyResetKeepsCompaniesKeywordsAndSettings)
{
    // matches_only empties job_matches alone; companies, keywords, settings and files stay.
    reset_data("matches_only", db_path(), appdata());
    db::Connection conn = connect();
    EXPECT_EQ(count(conn, "job_matches"), 0);
    EXPECT_EQ(count(conn, "companies"), 1);
    EXPECT_EQ(count(conn, "keywords"), 1);
    EXPECT_EQ(db::get_setting("notify_on_scan", conn), false);
    EXPECT_TRUE(fs::exists(appdata() / "resumes" / "cv.txt"));
}

TEST_F(AppDataFixture, FullResetEmptiesEverythingButTheSchemaVersion)
{
    // After a full reset, migrate finds the schema already current and returns CurrentVersion.
    reset_data("full", db_path(), appdata());
    db::Connection conn = connect();
    for (const char* table : {"job_matches", "companies", "keywords", "settings"}) {
        EXPECT_EQ(count(conn, table), 0) << table;
    }
    EXPECT_EQ(db::migrate(conn, test::schema_script()), db::CurrentVersion); // nothing left to migrate
    EXPECT_FALSE(fs::exists(appdata() / "resumes"));
    EXPECT_FALSE(fs::exists(appdata() / "apply-kit"));
    EXPECT_TRUE(fs::exists(db_path()));
}

TEST_F(AppDataFixture, UnknownScopeAndLinkedFolderAreRefused)
{
    // An unknown scope is refused before anything is touched.
    EXPECT_THROW(reset_data("everything", db_path(), appdata()), std::invalid_argument);

    test::TempDir elsewhere;
    write_file(elsewhere.path() / "keep.txt", "keep");
    fs::remove_all(appdata() / "documents");
    // documents becomes a link to a folder outside app data. Resetting it must throw and leave
    // keep.txt in place.
    fs::create_directory_symlink(elsewhere.path(), appdata() / "documents");
    try {
        reset_data("resumes_documents", db_path(), appdata());
        FAIL() << "a folder linked outside app data was deleted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Refusing to touch a path outside Huntloom app data.");
    }
    EXPECT_TRUE(fs::exists(elsewhere.path() / "keep.txt"));
}

TEST_F(AppDataFixture, BackupRestoresDataAndFoldersAndSkipsEarlierArchives)
{
    // Made two seconds apart, so the archives get different paths.
    const auto first = make_backup(db_path(), appdata(), system_clock::now());
    const auto second = make_backup(db_path(), appdata(), system_clock::now() + std::chrono::seconds(2));
    ASSERT_NE(first.path, second.path);
    // backup.json is a stored format: these keys in this order, indented by two.
    test::TempDir scratch;
    // Extracts backup.json to compare its exact text.
    ZipArchive::open(second.path).extract("backup.json", scratch.path() / "backup.json");
    EXPECT_EQ(
        read_file(scratch.path() / "backup.json"),
        "{\n  \"created_at\": \"" + second.metadata.created_at + "\",\n  \"app_version\": \"" +
            second.metadata.app_version +
            "\",\n  \"contains\": [\n    \"app.db\",\n    \"resumes\",\n    \"documents\",\n"
            "    \"apply-kit\",\n    \"backups\"\n  ]\n}");

    const std::vector<std::string> names = ZipArchive::open(second.path).names();
    EXPECT_NE(std::find(names.begin(), names.end(), "app.db"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "backup.json"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "resumes/cv.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "apply-kit/a/letter.md"), names.end());
    // backups is listed in contains, yet no archive under it is packed.
    for (const std::string& name : names) {
        EXPECT_FALSE(name.starts_with("backups/")) << "an earlier archive was packed: " << name;
    }

    // Change everything, then restore: the database and the folders come back.
    {
        db::Connection conn = connect();
        // Deleting the company leaves job_matches empty too before the restore, as the safety copy
        // shows below.
        db::execute("DELETE FROM companies", {}, conn);
    }
    write_file(appdata() / "resumes" / "cv.txt", "changed");
    write_file(appdata() / "resumes" / "new.txt", "new");
    const auto restored = restore(second.path);
    ASSERT_TRUE(restored.has_value()) << restored.error().reason;

    db::Connection conn = connect();
    EXPECT_EQ(count(conn, "companies"), 1);
    EXPECT_EQ(count(conn, "job_matches"), 1);
    EXPECT_EQ(read_file(appdata() / "resumes" / "cv.txt"), "my cv");
    // A restored folder replaces the live one whole, so a file the archive lacks is removed.
    EXPECT_FALSE(fs::exists(appdata() / "resumes" / "new.txt"));

    // The database as it was just before the restore is kept beside the archives.
    ASSERT_TRUE(restored->safety_copy.has_value());
    EXPECT_EQ(restored->safety_copy->parent_path(), appdata() / "backups");
    EXPECT_TRUE(restored->safety_copy->filename().string().starts_with("pre-restore-"));
    // The safety copy holds the state after the delete: no companies or matches, and the keyword
    // still there.
    db::Connection before = db::connect(*restored->safety_copy);
    EXPECT_EQ(count(before, "companies"), 0);
    EXPECT_EQ(count(before, "job_matches"), 0);
    EXPECT_EQ(count(before, "keywords"), 1);

    // Nothing is left beside the folders, and a later backup carries neither the safety copy nor
    // the archives before it.
    for (const fs::directory_entry& entry : fs::directory_iterator(appdata())) {
        // No dot-named temporary is left in app data.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // Made after the safety copy exists in backups, and it still packs nothing from there.
    const auto third = make_backup(db_path(), appdata(), system_clock::now() + std::chrono::seconds(4));
    for (const std::string& name : ZipArchive::open(third.path).names()) {
        EXPECT_FALSE(name.starts_with("backups/")) << name;
    }
}

TEST_F(AppDataFixture, RestoreKeepsFoldersTheArchiveLacksAndRefusesEscapingEntries)
{
    const fs::path archive_path = dir.path() / "hand-made.zip";
    {
        // An archive holding only resumes/cv.txt, with no database and no apply-kit.
        ZipArchive archive = ZipArchive::create(archive_path);
        archive.add_text("resumes/cv.txt", "from archive");
        archive.close();
    }
    const auto restored = restore(archive_path);
    ASSERT_TRUE(restored.has_value()) << restored.error().reason;
    EXPECT_FALSE(restored->safety_copy.has_value()) << "the archive held no database";
    EXPECT_EQ(read_file(appdata() / "resumes" / "cv.txt"), "from archive");
    // A folder missing from the archive is kept as it was.
    EXPECT_EQ(read_file(appdata() / "apply-kit" / "a" / "letter.md"), "letter");

    const fs::path evil_path = dir.path() / "evil.zip";
    {
        ZipArchive archive = ZipArchive::create(evil_path);
        // This entry climbs out of documents and out of app data; restore must refuse it before
        // writing.
        archive.add_text("documents/../../escaped.txt", "x");
        archive.close();
    }
    const auto refused = restore(evil_path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().reason, "unsafe_path");
    EXPECT_EQ(refused.error().message, "Unsafe backup path.");
    // Checks the place the entry would have reached.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.txt"));

    // A file named .zip that holds plain text.
    write_file(dir.path() / "not-a-zip.zip", "plain text");
    const auto not_zip = restore(dir.path() / "not-a-zip.zip");
    ASSERT_FALSE(not_zip.has_value());
    EXPECT_EQ(not_zip.error().reason, "invalid_backup");
}

// Each archive would have replaced data before failing, or replaced it with something that is not
// ours: every refusal must leave the database file and every folder as they were, byte for byte.
TEST_F(AppDataFixture, RefusedArchivesChangeNothing)
{
    test::TempDir elsewhere;
    // A sound database that differs from the live one, so that a restore going ahead shows.
    const std::string other_db = database_bytes(elsewhere.path() / "other.db", [](db::Connection& conn) {
        db::migrate(conn, test::schema_script());
        test::add_company(conn, "Other");
    });
    const std::string newer_db = database_bytes(elsewhere.path() / "newer.db", [](db::Connection& conn) {
        db::migrate(conn, test::schema_script());
        // A schema_version above what this build knows gives "newer_version" rather than
        // "invalid_backup".
        db::execute("UPDATE schema_version SET version = 999", {}, conn);
    });
    const std::string foreign_db = database_bytes(elsewhere.path() / "foreign.db", [](db::Connection& conn) {
        // A database with none of the program's tables.
        db::execute("CREATE TABLE foo (x TEXT)", {}, conn);
        db::execute("INSERT INTO foo (x) VALUES ('bar')", {}, conn);
    });
    const std::string version_only_db = database_bytes(elsewhere.path() / "version-only.db", [](db::Connection& conn) {
        // Only a schema_version table, with nothing else of the schema.
        db::execute("CREATE TABLE schema_version (version INTEGER NOT NULL)", {}, conn);
        db::execute("INSERT INTO schema_version (version) VALUES (5)", {}, conn);
    });
    // Our schema and version, but a table page the other checks never read is garbage.
    std::string damaged_db;
    {
        const fs::path file = elsewhere.path() / "damaged.db";
        std::int64_t page = 0;
        std::int64_t page_size = 0;
        damaged_db = database_bytes(file, [&](db::Connection& conn) {
            db::migrate(conn, test::schema_script());
            // The root page of job_matches. Pages are numbered from 1, so it starts at byte (page
            // - 1) * page_size; page 3 with 4096-byte pages covers bytes 8192 to 12287.
            page = db::query_one("SELECT rootpage FROM sqlite_master WHERE name = 'job_matches'", {}, conn)
                       ->
                       operator[]("rootpage")
                       .as_int();
            page_size = db::query_one("PRAGMA page_size", {}, conn)->at(0).as_int();
        });
        // Page 1 holds the SQLite header and schema, which must stay readable, and the damaged
        // page must lie wholly within the file.
        ASSERT_GT(page, 1);
        ASSERT_LE(page * page_size, static_cast<std::int64_t>(damaged_db.size()));
        // Overwrites that whole page with a single repeated byte.
        std::fill_n(damaged_db.begin() + (page - 1) * page_size, page_size, '\xA5');
    }
    // A cv that differs from "my cv", so a restore that went ahead would show in the tree.
    const RawEntry their_cv{"resumes/cv.txt", "their cv"};

    struct Case
    {
        const char* label;
        std::vector<RawEntry> entries;
        const char* reason;
    };
    // Each case pairs an archive with the reason its refusal must give. The unsafe_path cases
    // carry a sound database, so only the bad entry can cause the refusal. The last case holds a
    // symbolic link followed by a file beneath it.
    const std::vector<Case> cases = {
        {"foreign database", {{"app.db", foreign_db}, their_cv}, "invalid_backup"},
        {"schema newer than ours", {{"app.db", newer_db}, their_cv}, "newer_version"},
        {"only a version table", {{"app.db", version_only_db}, their_cv}, "invalid_backup"},
        {"damaged database", {{"app.db", damaged_db}, their_cv}, "invalid_backup"},
        {"text as app.db", {{"app.db", "not a database at all, just text"}, their_cv}, "invalid_backup"},
        {"nothing to restore", {{"backup.json", "{}"}, {"notes/readme.txt", "hi"}}, "invalid_backup"},
        {"escaping entry", {{"app.db", other_db}, their_cv, {"resumes/../../../x", "x"}}, "unsafe_path"},
        {"absolute entry", {{"app.db", other_db}, their_cv, {"resumes//abs", "x"}}, "unsafe_path"},
        {"absolute name", {{"app.db", other_db}, their_cv, {"/tmp/huntloom-restore-x", "x"}}, "unsafe_path"},
        {"backslash entry", {{"app.db", other_db}, their_cv, {"documents/..\\..\\x", "x"}}, "unsafe_path"},
        {"escape outside a restored folder", {{"app.db", other_db}, {"backups/../../x", "x"}}, "unsafe_path"},
        {"link entry, then a file below it",
         {{"app.db", other_db}, their_cv, {"resumes/link", "../../..", true}, {"resumes/link/x", "x"}},
         "unsafe_path"},
    };
    for (const Case& c : cases) {
        const fs::path archive = elsewhere.path() / (std::string(c.label) + ".zip");
        write_archive(archive, c.entries);
        // The snapshot is taken per case; earlier refusals must have changed nothing either.
        const auto before = tree_of(appdata());
        const auto result = restore(archive);
        // A restore that went ahead is reported and the next case tried, though the tree is then
        // no longer the fixture's.
        if (result.has_value()) {
            ADD_FAILURE() << c.label << ": restored";
            continue;
        }
        EXPECT_EQ(result.error().reason, c.reason) << c.label;
        EXPECT_FALSE(result.error().message.empty()) << c.label;
        EXPECT_EQ(tree_of(appdata()), before) << c.label;
    }

    const fs::path not_zip = elsewhere.path() / "text.zip";
    // Begins with the two letters a zip archive starts with but is not one; the message shown is
    // checked word for word.
    write_file(not_zip, "PK but not really");
    const auto before = tree_of(appdata());
    const auto result = restore(not_zip);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reason, "invalid_backup");
    EXPECT_EQ(result.error().message, "This file is not a Huntloom backup.");
    EXPECT_EQ(tree_of(appdata()), before);

    // The same database without the damage is restored: the checks refuse what is wrong, not the kind.
    write_archive(elsewhere.path() / "good.zip", {{"app.db", other_db}, their_cv});
    ASSERT_TRUE(restore(elsewhere.path() / "good.zip").has_value());
    db::Connection conn = connect();
    EXPECT_EQ(
        db::query_one("SELECT name FROM companies ORDER BY id LIMIT 1", {}, conn)->operator[]("name").as_text(),
        "Other");
    EXPECT_EQ(read_file(appdata() / "resumes" / "cv.txt"), "their cv");
}

TEST_F(AppDataFixture, BackupsSafetyCopiesAndRestoredFilesArePrivateToTheUser)
{
    // Under umask 022, anything created without an explicit mode would be 0644 or 0755.
    const ScopedUmask usual(022);
    fs::create_directory(appdata() / "backups");
    // An existing backups folder that others can read is narrowed to 0700 by make_backup.
    fs::permissions(appdata() / "backups", fs::perms(0755), fs::perm_options::replace);

    const auto made = make_backup(db_path(), appdata(), system_clock::now());
    EXPECT_EQ(mode_of(appdata() / "backups"), 0700U);
    EXPECT_EQ(mode_of(made.path), 0600U);

    const auto restored = restore(made.path);
    ASSERT_TRUE(restored.has_value()) << restored.error().reason;
    ASSERT_TRUE(restored->safety_copy.has_value());
    EXPECT_EQ(mode_of(*restored->safety_copy), 0600U);
    // Restored folders are 0700 and their files 0600 at every depth.
    EXPECT_EQ(mode_of(appdata() / "resumes"), 0700U);
    EXPECT_EQ(mode_of(appdata() / "resumes" / "cv.txt"), 0600U);
    EXPECT_EQ(mode_of(appdata() / "apply-kit" / "a"), 0700U);
    EXPECT_EQ(mode_of(appdata() / "apply-kit" / "a" / "letter.md"), 0600U);

    // A database file the program creates is private from its first byte, its journals with it.
    const fs::path fresh = appdata() / "fresh.db";
    // A new database file created through db::connect is 0600 as well.
    db::Connection conn = db::connect(fresh);
    db::migrate(conn, test::schema_script());
    EXPECT_EQ(mode_of(fresh), 0600U);
}

TEST(ResolveArchivePath, AcceptsOnlyExistingZipFiles)
{
    test::TempDir dir;
    write_file(dir.path() / "Backup.ZIP", "x");
    write_file(dir.path() / "notes.txt", "x");
    // The extension check ignores case.
    EXPECT_TRUE(resolve_archive_path((dir.path() / "Backup.ZIP").string()).has_value());
    EXPECT_FALSE(resolve_archive_path((dir.path() / "notes.txt").string()).has_value());
    EXPECT_FALSE(resolve_archive_path((dir.path() / "missing.zip").string()).has_value());
    // Other extensions, a missing file and an empty path are all refused.
    EXPECT_FALSE(resolve_archive_path("").has_value());
}

} // namespace
} // namespace huntloom::appdata
