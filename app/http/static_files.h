#pragma once

// Serving the user interface's files from the web folder, and nothing outside it.

#include "http/response.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace huntloom::http {

// The file a decoded URL path names inside `web_root`: `/` and folders give their index.html.
// nullopt when the path could leave the folder (`..`, a NUL, a backslash, a symbolic link that
// resolves outside) or names nothing that exists.
[[nodiscard]] std::optional<std::filesystem::path>
resolve_static_path(const std::filesystem::path& web_root, std::string_view url_path);

// The media type for a file name's extension (application/octet-stream when unknown).
[[nodiscard]] std::string_view media_type_for(const std::filesystem::path& file);

// The file's answer, or 404 when it cannot be served.
Response serve_static(const std::filesystem::path& web_root, std::string_view url_path);

} // namespace huntloom::http
