/*
 * Builds and restores ZIP backups of the user's app data. make_backup copies the live database
 * through SQLite's online backup into a hidden snapshot in the private backups folder, then
 * archives it as app.db with a backup.json description, the user file folders and the backups
 * folder. restore_backup opens an archive, plans which entries go where while refusing unsafe
 * names and links, and checks that the folders resolve inside app data. It extracts the database
 * and each folder on the side, checks and upgrades that database, and only then copies it into the
 * live file and renames each staged folder into place. SideFiles removes the side files however
 * either operation ends.
 */
#include "appdata/backup.h"

#include "appdata/reset.h"
#include "appdata/zip_archive.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/online_backup.h"
#include "db/schema_probe.h"
#include "platform/folders.h"
#include "platform/schedule_record.h"
#include "version.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace huntloom::appdata {

namespace {

namespace fs = std::filesystem;

constexpr const char* BackupsFolder = "backups";
constexpr const char* DatabaseEntry = "app.db";
constexpr const char* SafetyCopyPrefix = "pre-restore-";
// Thrown, not returned as a refusal, when a folder to replace resolves outside app data.
constexpr const char* OutsideAppData = "Refusing to touch a path outside Huntloom app data.";

// Tables every Huntloom schema has had from its first version on: a database without them is not ours.
constexpr std::array<std::string_view, 6> CoreTables = {
    "schema_version", "settings", "companies", "job_matches", "keywords", "resumes"};

struct LocalStamp
{
    std::string file_part; // YYYYMMDD-HHMMSS
    std::string iso;       // YYYY-MM-DDTHH:MM:SS
};

// Both strings are formatted from the same local date and time fields, so an archive's file name
// and its backup.json always name the same second.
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

// Compares path components, not text, so /a/bc is not inside /a/b; the base itself does not count
// as inside.
bool inside(const fs::path& base, const fs::path& candidate)
{
    auto mismatch = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
    return mismatch.first == base.end() && candidate != base;
}

// The extension is lowercased first, so ".ZIP" and ".Zip" count as well.
bool is_zip_name(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".zip";
}

// Earlier archives and the copies a restore keeps stay out of new archives: each would otherwise
// carry all the ones before it.
bool is_earlier_copy(const fs::path& path)
{
    const std::string name = path.filename().string();
    return is_zip_name(path) || (name.starts_with(SafetyCopyPrefix) && path.extension() == ".db");
}

// Any failure to make the folder is thrown with the message ensure_dir gave.
fs::path private_backups_folder(const fs::path& appdata)
{
    auto folder = platform::ensure_dir(appdata / BackupsFolder, /*private_to_user=*/true);
    if (!folder) {
        throw std::runtime_error(folder.error());
    }
    return *folder;
}

// Regular files below appdata/folder, skipping links (nothing outside app data is archived).
void add_folder(ZipArchive& archive, const fs::path& appdata, const std::string& folder, const fs::path& skip)
{
    // A missing folder adds nothing; that is not an error.
    const fs::path root = appdata / folder;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return;
    }
    // The error code stops the walk at the first listing failure, and the check after the loop
    // turns it into an exception.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink() || !entry.is_regular_file()) {
            continue;
        }
        // The snapshot is skipped because it is already archived under app.db; earlier archives
        // and safety copies are skipped only inside the backups folder.
        if (entry.path() == skip || (folder == BackupsFolder && is_earlier_copy(entry.path()))) {
            continue;
        }
        // Entry names use forward slashes and start with the folder, such as "resumes/sub/cv.pdf".
        const std::string name = folder + "/" + fs::relative(entry.path(), root).generic_string();
        archive.add_file(name, entry.path());
    }
    if (error) {
        throw std::runtime_error("could not list " + folder + ": " + error.message());
    }
}

Error not_a_backup()
{
    return Error::make(ErrorKind::refused, "invalid_backup", "This file is not a Huntloom backup.");
}

Error from_newer_version()
{
    return Error::make(ErrorKind::refused, "newer_version", "This backup was made by a newer version of Huntloom.");
}

Error unsafe_path()
{
    return Error::make(ErrorKind::refused, "unsafe_path", "Unsafe backup path.");
}

// Names as make_backup writes them: relative, forward slashes only, no empty, "." or ".." parts
// (a trailing slash marks a folder entry). Any other form could reach outside its folder on one
// system or another.
bool is_safe_name(std::string_view name)
{
    // Backslashes are refused outright, since some systems read them as separators; a rooted name
    // is refused too.
    if (name.empty() || name.find('\\') != std::string_view::npos || fs::path(name).has_root_path()) {
        return false;
    }
    // A folder entry such as "resumes/" is checked without its trailing slash, so its parts are
    // judged like a file's.
    std::string_view rest = ZipArchive::is_folder(name) ? name.substr(0, name.size() - 1) : name;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // A doubled slash gives an empty part, so "resumes//cv.pdf" is refused, as are "./x" and
        // "resumes/../x".
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(slash + 1);
    }
}

struct FolderPlan
{
    std::string folder;
    std::vector<std::string> entries; // file entries below it, full names
};

struct RestorePlan
{
    bool database = false;
    std::vector<FolderPlan> folders; // only folders with at least one file entry
};

// Every user folder starts with no entries, and each entry is matched by its folder prefix.
// backup.json and any other name under no listed folder are neither extracted nor refused, and
// folder entries are never listed for extraction.
Result<RestorePlan> plan_restore(const ZipArchive& archive)
{
    RestorePlan plan;
    for (const std::string& folder : user_file_folders()) {
        plan.folders.push_back({folder, {}});
    }
    for (const ZipArchive::Entry& entry : archive.entries()) {
        // One bad entry refuses the whole archive, before anything is written.
        if (entry.link || !is_safe_name(entry.name)) {
            return tl::unexpected(unsafe_path());
        }
        if (entry.name == DatabaseEntry) {
            plan.database = true;
            continue;
        }
        for (FolderPlan& folder : plan.folders) {
            if (entry.name.starts_with(folder.folder + "/") && !ZipArchive::is_folder(entry.name)) {
                folder.entries.push_back(entry.name);
            }
        }
    }
    std::erase_if(plan.folders, [](const FolderPlan& folder) { return folder.entries.empty(); });
    // An archive with neither a database nor a file below a known folder is not treated as a
    // backup.
    if (!plan.database && plan.folders.empty()) {
        return tl::unexpected(not_a_backup());
    }
    return plan;
}

// A sound Huntloom database this version can run: SQLite's own consistency check passes, the core
// tables are there, and its one schema version is not newer than ours.
std::optional<Error> check_database(const fs::path& file)
{
    try {
        db::Connection conn = db::connect(file);
        // quick_check answers with the single row "ok" when the file is sound and with rows
        // describing the problems otherwise.
        const db::Rows check = db::query("PRAGMA quick_check", {}, conn);
        if (check.size() != 1 || !check.front().at(0).is_text() || check.front().at(0).as_text() != "ok") {
            return not_a_backup();
        }
        for (std::string_view table : CoreTables) {
            if (!db::table_exists(conn, table)) {
                return not_a_backup();
            }
        }
        // LIMIT 2 is enough to tell one row from several, and only exactly one positive integer
        // version passes.
        const db::Rows versions = db::query("SELECT version FROM schema_version LIMIT 2", {}, conn);
        if (versions.size() != 1 || !versions.front().at(0).is_int() || versions.front().at(0).as_int() < 1) {
            return not_a_backup();
        }
        // Only a version above db::CurrentVersion is refused as newer; an older one passes and is
        // upgraded by the caller.
        if (versions.front().at(0).as_int() > db::CurrentVersion) {
            return from_newer_version();
        }
    } catch (const db::Error&) {
        // Not a database at all, or one too damaged to read.
        return not_a_backup();
    }
    return std::nullopt;
}

// Everything a restore makes on the side, removed however the restore ends.
class SideFiles
{
public:
    SideFiles() = default;
    SideFiles(const SideFiles&) = delete;
    SideFiles& operator=(const SideFiles&) = delete;
    // Removal errors are ignored, and remove_all handles both single files and whole staging
    // folders.
    ~SideFiles()
    {
        for (const fs::path& path : paths_) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
    void add(fs::path path) { paths_.push_back(std::move(path)); }

private:
    std::vector<fs::path> paths_;
};

// Whether something (a link included) already has this name.
bool taken(const fs::path& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // taken.
    const fs::file_status status = fs::symlink_status(path, error);
    // A missing name is answered as free before the error is looked at, so only other lookup
    // failures throw.
    if (status.type() == fs::file_type::not_found) {
        return false;
    }
    if (error) {
        throw fs::filesystem_error("could not look up a name", path, error);
    }
    return true;
}

// A hidden name beside `folder` in `appdata` that nothing uses yet.
fs::path unused_sibling(const fs::path& appdata, const std::string& folder, std::string_view tag)
{
    // Tries numbers from 1 upward, such as ".resumes.restoring-1" and then "-2"; the leading dot
    // keeps the name hidden on Unix-like systems.
    for (int n = 1;; ++n) {
        fs::path candidate = appdata / ("." + folder + "." + std::string(tag) + "-" + std::to_string(n));
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

bool make_private_folder(const fs::path& folder)
{
    // Permissions are set only on a folder this call made; an existing folder is left as it is and
    // false is returned.
    const bool made = fs::create_directory(folder);
    if (made) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    return made;
}

// Extracts the folder's entries below `staging`, which is empty and private.
void fill_staging(const ZipArchive& archive, const FolderPlan& plan, const fs::path& staging)
{
    const std::string prefix = plan.folder + "/";
    for (const std::string& name : plan.entries) {
        // The folder prefix is cut off, so "resumes/a/b.pdf" lands at staging/a/b.pdf after
        // staging/a is made private.
        const fs::path relative(name.substr(prefix.size()));
        fs::path folder = staging;
        for (const fs::path& part : relative.parent_path()) {
            folder /= part;
            make_private_folder(folder);
        }
        archive.extract(name, staging / relative);
    }
}

// Puts the staged folder where the live one is with two renames, so the live name always holds
// either the old folder or the new one; the old one is deleted last.
void swap_in(const fs::path& appdata, const std::string& folder, const fs::path& staged)
{
    const fs::path live = appdata / folder;
    fs::path old;
    // When nothing holds the live name, the staged folder is simply renamed into it.
    if (taken(live)) {
        old = unused_sibling(appdata, folder, "replaced");
        fs::rename(live, old);
    }
    std::error_code error;
    fs::rename(staged, live, error);
    // When the second rename fails, the old folder is renamed back before the error is thrown, so
    // the live name keeps its previous content.
    if (error) {
        std::error_code ignored;
        if (!old.empty()) {
            fs::rename(old, live, ignored);
        }
        throw fs::filesystem_error("could not put a restored folder in place", live, error);
    }
    if (!old.empty()) {
        fs::remove_all(old, error); // what is left of it is harmless and hidden
    }
}

// The folders a restore replaces, checked as a reset checks them: the live name must resolve inside
// app data (a link to elsewhere is refused).
void check_folders_inside(const fs::path& appdata, const RestorePlan& plan)
{
    // weakly_canonical resolves links in the part that exists, so a live folder that is a link to
    // elsewhere resolves outside the base and is refused.
    const fs::path base = fs::weakly_canonical(appdata);
    for (const FolderPlan& folder : plan.folders) {
        if (!inside(base, fs::weakly_canonical(appdata / folder.folder))) {
            throw std::runtime_error(OutsideAppData);
        }
    }
}

std::optional<fs::path>
save_safety_copy(const fs::path& db_path, const fs::path& appdata, std::chrono::system_clock::time_point now)
{
    std::error_code error;
    // With no live database there is nothing to keep and no safety copy is made.
    if (!fs::exists(db_path, error)) {
        return std::nullopt;
    }
    const fs::path backups = private_backups_folder(appdata);
    const std::string stem = SafetyCopyPrefix + local_stamp(now).file_part;
    fs::path copy = backups / (stem + ".db");
    // Restores within the same second get "-2", "-3" and so on rather than overwriting an earlier
    // copy.
    for (int n = 2; taken(copy); ++n) {
        copy = backups / (stem + "-" + std::to_string(n) + ".db");
    }
    // The file is created private before SQLite writes into it, so the copy is never readable by
    // others.
    if (auto made = platform::make_private_file(copy); !made) {
        throw std::runtime_error(made.error());
    }
    db::Connection live = db::connect(db_path);
    db::Connection safe = db::connect(copy);
    db::copy_database(live, safe);
    return copy;
}

// backup.json, the archive's description: its keys in this order, indented by two.
std::string backup_json(const BackupMetadata& metadata)
{
    const nlohmann::ordered_json description = {
        {"created_at", metadata.created_at}, {"app_version", metadata.app_version}, {"contains", metadata.contains}};
    return description.dump(2);
}

} // namespace

BackupResult make_backup(const fs::path& db_path, const fs::path& appdata, std::chrono::system_clock::time_point now)
{
    const LocalStamp stamp = local_stamp(now);
    const fs::path backups = private_backups_folder(appdata);

    BackupResult result;
    // The name has the local second of `now`; a second backup within the same second targets the
    // same path.
    result.path = backups / ("huntloom-backup-" + stamp.file_part + ".zip");
    result.metadata = {
        .created_at = stamp.iso,
        .app_version = std::string(AppVersion),
        .contains = {"app.db", "resumes", "documents", "apply-kit", "backups"},
    };

    // The snapshot is hidden in the backups folder, registered for removal, and passed to
    // add_folder as the path to skip.
    const fs::path snapshot = backups / (".snapshot-" + stamp.file_part + ".db");
    SideFiles side;
    side.add(snapshot);
    try {
        ZipArchive archive = ZipArchive::create(result.path);
        // Without a live database the archive simply holds no app.db entry.
        if (fs::exists(db_path)) {
            db::Connection live = db::connect(db_path);
            db::Connection copy = db::connect(snapshot);
            db::copy_database(live, copy);
            archive.add_file(DatabaseEntry, snapshot);
        }
        archive.add_text("backup.json", backup_json(result.metadata));
        for (const std::string& folder : user_file_folders()) {
            add_folder(archive, appdata, folder, snapshot);
        }
        add_folder(archive, appdata, BackupsFolder, snapshot);
        archive.close();
    } catch (...) {
        std::error_code ignored;
        fs::remove(result.path, ignored);
        throw;
    }
    return result;
}

Result<RestoreOutcome> restore_backup(
    const fs::path& archive_path,
    const fs::path& db_path,
    const fs::path& appdata,
    std::chrono::system_clock::time_point now)
{
    std::optional<ZipArchive> archive;
    try {
        // Only an unreadable archive becomes a refusal; other failures to open propagate as
        // exceptions.
        archive.emplace(ZipArchive::open(archive_path));
    } catch (const UnreadableArchive&) {
        return tl::unexpected(not_a_backup());
    }
    const auto plan = plan_restore(*archive);
    if (!plan) {
        return tl::unexpected(plan.error());
    }
    // This throws rather than refuses, before anything is extracted.
    check_folders_inside(appdata, *plan);

    // Everything is extracted and checked on the side first; nothing live changes before that ends.
    SideFiles side;
    // The side copy sits beside the live file, named after it with ".restore" added.
    fs::path restored_db = db_path;
    restored_db += ".restore";
    std::vector<std::pair<std::string, fs::path>> staged;
    try {
        if (plan->database) {
            // Leftovers of an earlier attempt, the SQLite journal and WAL files included, are
            // removed first and each name is registered so it is removed again when the restore
            // ends.
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
                fs::path file = restored_db;
                file += suffix;
                fs::remove(file);
                side.add(file);
            }
            archive->extract(DatabaseEntry, restored_db);
            // A refused database returns here, while nothing live has changed yet.
            if (auto refusal = check_database(restored_db)) {
                return tl::unexpected(*refusal);
            }
            db::Connection restored = db::connect(restored_db);
            // The schema upgrade runs on the side copy, so a failing upgrade leaves the live
            // database untouched.
            db::upgrade(restored);
        }
        for (const FolderPlan& folder : plan->folders) {
            const fs::path staging = unused_sibling(appdata, folder.folder, "restoring");
            make_private_folder(staging);
            side.add(staging);
            fill_staging(*archive, folder, staging);
            staged.emplace_back(folder.folder, staging);
        }
    } catch (const UnreadableArchive&) {
        return tl::unexpected(not_a_backup());
    }

    RestoreOutcome outcome;
    // From here on live data changes: the safety copy is taken first, then the restored content is
    // written into the live file through the online backup rather than by replacing the file.
    if (plan->database) {
        outcome.safety_copy = save_safety_copy(db_path, appdata, now);
        db::Connection restored = db::connect(restored_db);
        db::Connection live = db::connect(db_path);
        db::copy_database(restored, live);
    }
    // Folders are swapped one after another after the database; a failure stops the loop, leaving
    // the folders already swapped restored and the rest as they were.
    for (const auto& [folder, staging] : staged) {
        swap_in(appdata, folder, staging);
    }
    return outcome;
}

std::optional<fs::path> resolve_archive_path(std::string_view text)
{
    std::string raw(text);
    // Only "~" alone or a "~/" prefix is expanded; "~name" is taken as written, and without HOME
    // there is no path.
    if (raw == "~" || raw.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home == nullptr) {
            return std::nullopt;
        }
        // "~/saved/b.zip" becomes HOME followed by "/saved/b.zip".
        raw = std::string(home) + raw.substr(1);
    }
    if (raw.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    // The path is made absolute and resolved through links before the file checks, so the path
    // returned is the resolved one.
    const fs::path path = fs::weakly_canonical(fs::absolute(raw, error), error);
    if (error || !fs::is_regular_file(path, error) || !is_zip_name(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace huntloom::appdata
