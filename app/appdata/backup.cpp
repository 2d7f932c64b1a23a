#include "appdata/backup.h"

#include "appdata/reset.h"
#include "appdata/zip_archive.h"
#include "db/database.h"
#include "db/migrations.h"
#include "platform/schedule_record.h"
#include "version.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace huntloom::appdata {

namespace {

namespace fs = std::filesystem;

constexpr const char* UnsafePath = "Unsafe backup path.";
constexpr const char* BackupsFolder = "backups";

struct LocalStamp
{
    std::string file_part; // YYYYMMDD-HHMMSS
    std::string iso;       // YYYY-MM-DDTHH:MM:SS
};

LocalStamp local_stamp(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    const local_seconds local = platform::to_local_time(now);
    const local_days day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(local - day);
    char file_part[64];
    char iso[64];
    const int y = static_cast<int>(date.year());
    const unsigned mo = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    const auto h = time.hours().count();
    const auto mi = time.minutes().count();
    const auto s = time.seconds().count();
    std::snprintf(file_part, sizeof file_part, "%04d%02u%02u-%02ld%02ld%02ld", y, mo, d, long(h), long(mi), long(s));
    std::snprintf(iso, sizeof iso, "%04d-%02u-%02uT%02ld:%02ld:%02ld", y, mo, d, long(h), long(mi), long(s));
    return {file_part, iso};
}

// Copies the whole database `from` into `to` with SQLite's online backup: readers and writers of
// `from` may go on, and `to` sees one consistent state.
void copy_database(db::Connection& from, db::Connection& to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (backup == nullptr) {
        throw std::runtime_error(std::string("could not start the database copy: ") + sqlite3_errmsg(to.handle()));
    }
    int step = SQLITE_OK;
    do {
        step = sqlite3_backup_step(backup, -1);
        if (step == SQLITE_BUSY || step == SQLITE_LOCKED) {
            sqlite3_sleep(50);
        }
    } while (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED);
    const int finished = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finished != SQLITE_OK) {
        throw std::runtime_error(std::string("could not copy the database: ") + sqlite3_errstr(step));
    }
}

bool inside(const fs::path& base, const fs::path& candidate)
{
    auto mismatch = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
    return mismatch.first == base.end() && candidate != base;
}

bool is_zip_name(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".zip";
}

// Regular files below appdata/folder, skipping links (nothing outside app data is archived).
void add_folder(ZipArchive& archive, const fs::path& appdata, const std::string& folder, const fs::path& skip)
{
    const fs::path root = appdata / folder;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return;
    }
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink() || !entry.is_regular_file()) {
            continue;
        }
        if (entry.path() == skip || (folder == BackupsFolder && is_zip_name(entry.path()))) {
            continue;
        }
        const std::string name = folder + "/" + fs::relative(entry.path(), root).generic_string();
        archive.add_file(name, entry.path());
    }
    if (error) {
        throw std::runtime_error("could not list " + folder + ": " + error.message());
    }
}

void restore_database(const ZipArchive& archive, const fs::path& db_path)
{
    const fs::path temporary = db_path.string() + ".restore";
    archive.extract("app.db", temporary);
    try {
        db::Connection restored = db::connect(temporary);
        db::Connection live = db::connect(db_path);
        copy_database(restored, live);
        db::migrate(live);
    } catch (...) {
        fs::remove(temporary);
        throw;
    }
    fs::remove(temporary);
}

void restore_folder(const ZipArchive& archive, const std::vector<std::string>& names, const fs::path& appdata,
                    const std::string& folder)
{
    const std::string prefix = folder + "/";
    std::vector<std::string> entries;
    for (const std::string& name : names) {
        if (name.starts_with(prefix) && !ZipArchive::is_folder(name)) {
            entries.push_back(name);
        }
    }
    if (entries.empty()) {
        return;
    }
    remove_appdata_folder(appdata, folder);
    const fs::path root = appdata / folder;
    fs::create_directories(root);
    const fs::path canonical_root = fs::weakly_canonical(root);
    for (const std::string& name : entries) {
        const fs::path target = fs::weakly_canonical(root / fs::path(name.substr(prefix.size())));
        if (!inside(canonical_root, target)) {
            throw std::runtime_error(UnsafePath);
        }
        archive.extract(name, target);
    }
}

} // namespace

nlohmann::ordered_json BackupResult::metadata() const
{
    return {{"created_at", created_at},
            {"app_version", app_version},
            {"contains", {"app.db", "resumes", "documents", "apply-kit", "backups"}}};
}

BackupResult make_backup(const fs::path& db_path, const fs::path& appdata, std::chrono::system_clock::time_point now)
{
    const LocalStamp stamp = local_stamp(now);
    const fs::path backups = appdata / BackupsFolder;
    fs::create_directories(backups);

    BackupResult result;
    result.path = backups / ("huntloom-backup-" + stamp.file_part + ".zip");
    result.created_at = stamp.iso;
    result.app_version = std::string(AppVersion);

    const fs::path snapshot = backups / (".snapshot-" + stamp.file_part + ".db");
    struct RemoveSnapshot
    {
        fs::path path;
        ~RemoveSnapshot()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } remove_snapshot{snapshot};

    ZipArchive archive = ZipArchive::create(result.path);
    if (fs::exists(db_path)) {
        db::Connection live = db::connect(db_path);
        db::Connection copy = db::connect(snapshot);
        copy_database(live, copy);
        archive.add_file("app.db", snapshot);
    }
    archive.add_text("backup.json", result.metadata().dump(2));
    for (const std::string& folder : user_file_folders()) {
        add_folder(archive, appdata, folder, snapshot);
    }
    add_folder(archive, appdata, BackupsFolder, snapshot);
    archive.close();
    return result;
}

void restore_backup(const fs::path& archive_path, const fs::path& db_path, const fs::path& appdata)
{
    const ZipArchive archive = ZipArchive::open(archive_path);
    const std::vector<std::string> names = archive.names();
    if (std::find(names.begin(), names.end(), "app.db") != names.end()) {
        restore_database(archive, db_path);
    }
    for (const std::string& folder : user_file_folders()) {
        restore_folder(archive, names, appdata, folder);
    }
}

std::optional<fs::path> resolve_archive_path(std::string_view text)
{
    std::string raw(text);
    if (raw == "~" || raw.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home == nullptr) {
            return std::nullopt;
        }
        raw = std::string(home) + raw.substr(1);
    }
    if (raw.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path path = fs::weakly_canonical(fs::absolute(raw, error), error);
    if (error || !fs::is_regular_file(path, error) || !is_zip_name(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace huntloom::appdata
