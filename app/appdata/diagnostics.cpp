/*
 * Collects the recent tail of a log file for diagnostics while leaving out lines that match the
 * private patterns. recent_log_lines reads at most the last 4 MiB, splits it into lines and walks
 * them from the newest back, skipping every line is_private_log_line flags and keeping up to 40
 * others, each cut to its last 300 characters. The kept lines come back oldest first. The patterns
 * are compiled once, on first use, and shared by every call.
 */
#include "appdata/diagnostics.h"

#include "util/regex.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace huntloom::appdata {

namespace {

constexpr std::size_t MaxLines = 40;
constexpr std::size_t MaxChars = 300;
// Reading stops after this much of the file's end: 40 kept lines fit many times over.
constexpr std::streamoff TailBytes = std::streamoff{4} * 1024 * 1024;

const std::vector<util::Regex>& private_patterns()
{
    // The case-insensitive patterns are built on first use and reused afterwards.
    static const std::vector<util::Regex> patterns = [] {
        std::vector<util::Regex> out;
        for (const char* pattern : {
                 "resume|r[eé]sum[eé]|job description|profile answer|saved answer",
                 "private draft|ai prompt|prompt:",
                 "license|authorization-key|api[_ -]?key|token|password|secret",
             }) {
            out.emplace_back(pattern, util::Regex::caseless);
        }
        return out;
    }();
    return patterns;
}

// The last `n` code points of a UTF-8 line (never splitting a character).
std::string last_chars(const std::string& line, std::size_t n)
{
    std::size_t count = 0;
    std::size_t pos = line.size();
    while (pos > 0 && count < n) {
        --pos;
        // Continuation bytes (10xxxxxx) are not counted, so each character counts once: the last 3
        // of "héllo" are "llo", and 4 would give "éllo" with both of its bytes.
        if ((static_cast<unsigned char>(line[pos]) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return line.substr(pos);
}

} // namespace

bool is_private_log_line(std::string_view line)
{
    const auto& patterns = private_patterns();
    return std::any_of(patterns.begin(), patterns.end(), [&](const util::Regex& re) { return re.search(line); });
}

std::vector<std::string> recent_log_lines(const std::filesystem::path& log_file)
{
    std::ifstream in(log_file, std::ios::binary);
    if (!in) {
        return {};
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A file smaller than the tail is read whole from offset 0.
    const std::streamoff start = std::max<std::streamoff>(0, size - TailBytes);
    in.seekg(start);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(buffer, line)) {
        lines.push_back(std::move(line));
    }
    if (start > 0 && !lines.empty()) {
        lines.erase(lines.begin()); // the first line was cut by the tail read
    }
    std::vector<std::string> kept;
    // Private lines are skipped without counting toward the 40, so up to 40 non-private lines are
    // kept when the tail holds that many.
    for (auto it = lines.rbegin(); it != lines.rend() && kept.size() < MaxLines; ++it) {
        std::string text = *it;
        // A trailing carriage return from Windows line ends is dropped before matching and
        // cutting.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (!is_private_log_line(text)) {
            kept.push_back(last_chars(text, MaxChars));
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace huntloom::appdata
