#pragma once

// The folder rules of every supported system as pure functions of the environment, so that each
// system's rules can be tested on any machine. The implementations call them with their real
// environment and home folder.

#include "platform/platform.h"

#include <filesystem>
#include <optional>
#include <string>

namespace huntloom::platform {

inline constexpr const char* AppFolderName = "Huntloom";

// Windows: %APPDATA%\Huntloom, or AppData\Roaming\Huntloom in the home folder when APPDATA is
// unset or empty. Logs go to `logs` inside it.
std::filesystem::path windows_appdata_dir(const std::optional<std::string>& appdata, const std::filesystem::path& home);
std::filesystem::path windows_logs_dir(const std::optional<std::string>& appdata, const std::filesystem::path& home);

// macOS: ~/Library/Application Support/Huntloom, logs in ~/Library/Logs/Huntloom.
std::filesystem::path macos_appdata_dir(const std::filesystem::path& home);
std::filesystem::path macos_logs_dir(const std::filesystem::path& home);

// Linux and other XDG systems: $XDG_DATA_HOME/Huntloom, or ~/.local/share/Huntloom when the
// variable is unset, empty or not absolute (the XDG rule). Logs go to `logs` inside it.
std::filesystem::path
xdg_appdata_dir(const std::optional<std::string>& xdg_data_home, const std::filesystem::path& home);
std::filesystem::path xdg_logs_dir(const std::optional<std::string>& xdg_data_home, const std::filesystem::path& home);

// HUNTLOOM_RESOURCES when set and not empty, else `resources` beside the executable.
std::filesystem::path
resource_root_for(const std::optional<std::string>& override_dir, const std::filesystem::path& executable);

// Creates `dir` and any missing parents. With `private_to_user`, the folder itself is made
// readable by its owner only (POSIX 0700; ignored where permissions work differently).
PathResult ensure_dir(const std::filesystem::path& dir, bool private_to_user);

// Creates `file` empty when it is missing, readable and writable by its owner only (POSIX 0600,
// whatever the umask); an existing file keeps its content and is made private too. Call it before
// the first byte of user data goes in. A link in place of the file is refused.
Status make_private_file(const std::filesystem::path& file);

// The environment variable, or nullopt when it is not set.
std::optional<std::string> env_var(const char* name);

} // namespace huntloom::platform
