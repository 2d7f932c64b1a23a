// The parts of process.h that every system shares: turning a finished run into a status.

#include "platform/process.h"

#include <fmt/format.h>

#include <cctype>

namespace huntloom::platform {

// Cuts whitespace from both ends of the output before quoting it. Output that is only whitespace
// counts as empty, which gives the shorter sentence ending in a full stop.
std::string failure_text(const ProcessOutput& result, std::string_view program)
{
    std::string_view output = result.output;
    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) {
        output.remove_suffix(1);
    }
    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.front()))) {
        output.remove_prefix(1);
    }
    if (output.empty()) {
        return fmt::format("{} failed (exit code {}).", program, result.exit_code);
    }
    return fmt::format("{} failed (exit code {}): {}", program, result.exit_code, output);
}

Status succeeded(const ProcessResult& result, std::string_view program)
{
    // A program that could not start keeps its own reason unchanged, with no program name added in
    // front.
    if (!result) {
        return tl::unexpected(result.error());
    }
    if (result->exit_code == 0) {
        return {};
    }
    return tl::unexpected(failure_text(*result, program));
}

} // namespace huntloom::platform
