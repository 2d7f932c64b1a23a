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

#include <fstream>

namespace huntloom::appdata {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t count(db::Connection& conn, const std::string& table)
{
    return db::query_one("SELECT COUNT(*) AS n FROM " + table, {}, conn)->operator[]("n").as_int();
}

class AppDataFixture : public ::testing::Test
{
protected:
    AppDataFixture()
    {
        db::Connection conn = connect();
        db::migrate(conn);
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

    test::TempDir dir;
};

TEST_F(AppDataFixture, MatchesOnlyResetKeepsCompaniesKeywordsAndSettings)
{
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
    reset_data("full", db_path(), appdata());
    db::Connection conn = connect();
    for (const char* table : {"job_matches", "companies", "keywords", "settings"}) {
        EXPECT_EQ(count(conn, table), 0) << table;
    }
    EXPECT_EQ(db::migrate(conn), db::CurrentVersion); // nothing left to migrate
    EXPECT_FALSE(fs::exists(appdata() / "resumes"));
    EXPECT_FALSE(fs::exists(appdata() / "apply-kit"));
    EXPECT_TRUE(fs::exists(db_path()));
}

TEST_F(AppDataFixture, UnknownScopeAndLinkedFolderAreRefused)
{
    EXPECT_THROW(reset_data("everything", db_path(), appdata()), std::invalid_argument);

    test::TempDir elsewhere;
    write_file(elsewhere.path() / "keep.txt", "keep");
    fs::remove_all(appdata() / "documents");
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
    const auto first = make_backup(db_path(), appdata(), system_clock::now());
    const auto second = make_backup(db_path(), appdata(), system_clock::now() + std::chrono::seconds(2));
    ASSERT_NE(first.path, second.path);
    EXPECT_EQ(second.metadata()["contains"].size(), 5U);

    const std::vector<std::string> names = ZipArchive::open(second.path).names();
    EXPECT_NE(std::find(names.begin(), names.end(), "app.db"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "backup.json"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "resumes/cv.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "apply-kit/a/letter.md"), names.end());
    for (const std::string& name : names) {
        EXPECT_FALSE(name.starts_with("backups/")) << "an earlier archive was packed: " << name;
    }

    // Change everything, then restore: the database and the folders come back.
    {
        db::Connection conn = connect();
        db::execute("DELETE FROM companies", {}, conn);
    }
    write_file(appdata() / "resumes" / "cv.txt", "changed");
    write_file(appdata() / "resumes" / "new.txt", "new");
    restore_backup(second.path, db_path(), appdata());

    db::Connection conn = connect();
    EXPECT_EQ(count(conn, "companies"), 1);
    EXPECT_EQ(count(conn, "job_matches"), 1);
    EXPECT_EQ(read_file(appdata() / "resumes" / "cv.txt"), "my cv");
    EXPECT_FALSE(fs::exists(appdata() / "resumes" / "new.txt"));
}

TEST_F(AppDataFixture, RestoreKeepsFoldersTheArchiveLacksAndRefusesEscapingEntries)
{
    const fs::path archive_path = dir.path() / "hand-made.zip";
    {
        ZipArchive archive = ZipArchive::create(archive_path);
        archive.add_text("resumes/cv.txt", "from archive");
        archive.close();
    }
    restore_backup(archive_path, db_path(), appdata());
    EXPECT_EQ(read_file(appdata() / "resumes" / "cv.txt"), "from archive");
    EXPECT_EQ(read_file(appdata() / "apply-kit" / "a" / "letter.md"), "letter");

    const fs::path evil_path = dir.path() / "evil.zip";
    {
        ZipArchive archive = ZipArchive::create(evil_path);
        archive.add_text("documents/../../escaped.txt", "x");
        archive.close();
    }
    try {
        restore_backup(evil_path, db_path(), appdata());
        FAIL() << "an escaping entry was restored";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unsafe backup path.");
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.txt"));

    write_file(dir.path() / "not-a-zip.zip", "plain text");
    EXPECT_THROW(restore_backup(dir.path() / "not-a-zip.zip", db_path(), appdata()), std::runtime_error);
}

TEST(ResolveArchivePath, AcceptsOnlyExistingZipFiles)
{
    test::TempDir dir;
    write_file(dir.path() / "Backup.ZIP", "x");
    write_file(dir.path() / "notes.txt", "x");
    EXPECT_TRUE(resolve_archive_path((dir.path() / "Backup.ZIP").string()).has_value());
    EXPECT_FALSE(resolve_archive_path((dir.path() / "notes.txt").string()).has_value());
    EXPECT_FALSE(resolve_archive_path((dir.path() / "missing.zip").string()).has_value());
    EXPECT_FALSE(resolve_archive_path("").has_value());
}

} // namespace
} // namespace huntloom::appdata
