#pragma once

// The recent log lines the diagnostics bundle shows the user: lines that could carry private text
// (résumé or job text, prompts, keys and tokens) are left out.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::appdata {

// Whether a log line matches one of the private patterns (without regard to case).
[[nodiscard]] bool is_private_log_line(std::string_view line);

// Reading from the end of the file: private lines skipped, each kept line cut to its last 300
// characters, at most 40 lines, returned in file order. Empty when the file cannot be read.
[[nodiscard]] std::vector<std::string> recent_log_lines(const std::filesystem::path& log_file);

} // namespace huntloom::appdata
