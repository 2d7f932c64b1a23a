/*
 * Turns environment values and a home folder into each system's data, log and resource paths by
 * joining path components only, so any system's rules can run anywhere. Separately, ensure_dir and
 * make_private_file do the disk work of creating folders and owner-only files, and report failures
 * as an error text. env_var is the one place the real environment is read.
 */
#include "platform/folders.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

// An empty value counts as unset, so APPDATA set to an empty string falls back to the home-based
// path.
bool is_set(const std::optional<std::string>& value)
{
    return value.has_value() && !value->empty();
}

} // namespace

fs::path windows_appdata_dir(const std::optional<std::string>& appdata, const fs::path& home)
{
    fs::path base = is_set(appdata) ? fs::path(*appdata) : home / "AppData" / "Roaming";
    return base / AppFolderName;
}

fs::path windows_logs_dir(const std::optional<std::string>& appdata, const fs::path& home)
{
    return windows_appdata_dir(appdata, home) / "logs";
}

fs::path macos_appdata_dir(const fs::path& home)
{
    return home / "Library" / "Application Support" / AppFolderName;
}

fs::path macos_logs_dir(const fs::path& home)
{
    return home / "Library" / "Logs" / AppFolderName;
}

fs::path xdg_appdata_dir(const std::optional<std::string>& xdg_data_home, const fs::path& home)
{
    // Example: XDG_DATA_HOME=share gives <home>/.local/share/Huntloom, while /srv/d gives
    // /srv/d/Huntloom.
    bool usable = is_set(xdg_data_home) && fs::path(*xdg_data_home).is_absolute();
    fs::path base = usable ? fs::path(*xdg_data_home) : home / ".local" / "share";
    return base / AppFolderName;
}

fs::path xdg_logs_dir(const std::optional<std::string>& xdg_data_home, const fs::path& home)
{
    return xdg_appdata_dir(xdg_data_home, home) / "logs";
}

fs::path resource_root_for(const std::optional<std::string>& override_dir, const fs::path& executable)
{
    if (is_set(override_dir)) {
        return fs::path(*override_dir);
    }
    return executable.parent_path() / "resources";
}

PathResult ensure_dir(const fs::path& dir, bool private_to_user)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The is_directory check also catches a non-directory at the path with ec still clear, which
    // is when the fixed reason is used.
    if (ec || !fs::is_directory(dir)) {
        std::string why = ec ? ec.message() : "a file of that name is in the way";
        return tl::unexpected("Could not create the folder " + dir.string() + ": " + why);
    }
#ifndef _WIN32
    if (private_to_user) {
        // replace leaves exactly owner read, write and search (0700), dropping group and other
        // bits the umask allowed. Only the folder itself changes, not its parents.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            return tl::unexpected("Could not make the folder " + dir.string() + " private: " + ec.message());
        }
    }
#else
    (void)private_to_user;
#endif
    return dir;
}

Status make_private_file(const fs::path& file)
{
#ifndef _WIN32
    // The mode given to open() is cut by the umask; fchmod is not, and it runs before anything is written.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    // O_NOFOLLOW makes open fail when the last component is a symbolic link, and that failure's
    // message is what is returned.
    if (fd < 0) {
        return tl::unexpected("Could not create the file " + file.string() + ": " + std::strerror(errno));
    }
    const bool changed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // errno is saved before close so that close cannot overwrite the fchmod error.
    const int error = errno;
    ::close(fd);
    if (!changed) {
        return tl::unexpected("Could not make the file " + file.string() + " private: " + std::strerror(error));
    }
#else
    // Files below the user's profile folder are already private to the user.
    if (!std::ofstream(file, std::ios::binary | std::ios::app)) {
        return tl::unexpected("Could not create the file " + file.string());
    }
#endif
    return {};
}

std::optional<std::string> env_var(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace huntloom::platform
