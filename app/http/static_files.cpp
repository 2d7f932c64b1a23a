/*
 * Maps a URL path to a file inside the web folder and answers with that file's bytes and media
 * type. serve_static has resolve_static_path turn the path into a canonical regular file that lies
 * under the canonical root, then reads the whole file into memory and labels it through
 * media_type_for by extension. Every failure along the way becomes the same 404, so a path that is
 * refused cannot be told apart from one that does not exist.
 */
#include "http/static_files.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace huntloom::http {

namespace fs = std::filesystem;

std::optional<fs::path> resolve_static_path(const fs::path& web_root, std::string_view url_path)
{
    // Only '/' is treated as a separator below, so a NUL or a backslash is refused before any
    // splitting happens.
    if (url_path.find('\0') != std::string_view::npos || url_path.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    fs::path relative;
    std::size_t start = 0;
    // Splits on '/' and keeps only real names: "/a//./b" yields the parts "", "a", "", ".", "b"
    // and so the relative path a/b, while "/" yields only empty parts and leaves relative empty,
    // so the root itself becomes the candidate and then its index.html.
    while (start <= url_path.size()) {
        std::size_t slash = url_path.find('/', start);
        std::string_view part =
            url_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            relative /= fs::path(std::string(part));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(web_root, ec);
    if (ec || relative.is_absolute() || relative.has_root_name()) {
        return std::nullopt;
    }
    fs::path candidate = root / relative;
    if (fs::is_directory(candidate, ec)) {
        candidate /= "index.html";
    }
    // Symbolic links are followed and the result must still lie inside the web folder.
    const fs::path resolved = fs::canonical(candidate, ec);
    if (ec || !fs::is_regular_file(resolved, ec)) {
        return std::nullopt;
    }
    // A component-by-component prefix test: the resolved path must begin with every component of
    // root, so with root /web the path /web/x passes but /webby/x does not, which a plain string
    // prefix would let through.
    auto [root_end, resolved_it] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (root_end != root.end()) {
        return std::nullopt;
    }
    return resolved;
}

std::string_view media_type_for(const fs::path& file)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> Types{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    // The extension is compared in lower case, so "logo.PNG" still gets image/png; a name without
    // an extension matches nothing and falls through to the default.
    std::string ext = file.extension().string();
    for (char& c : ext) {
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
    for (const auto& [suffix, type] : Types) {
        if (ext == suffix) {
            return type;
        }
    }
    return "application/octet-stream";
}

Response serve_static(const fs::path& web_root, std::string_view url_path)
{
    auto file = resolve_static_path(web_root, url_path);
    if (!file) {
        return not_found();
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        return not_found();
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return file_response(std::move(bytes), media_type_for(*file));
}

} // namespace huntloom::http
