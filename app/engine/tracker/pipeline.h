#pragma once

// The seven pipeline stages of a tracked job and their mapping to the older three-value decision
// column. Every write of a stage writes both columns: `pipeline_status` carries the stage and
// `track_status` its legacy value.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::tracker {

// In pipeline order; the value is the stage's rank.
enum class Stage
{
    saved,
    reviewing,
    applied,
    interviewing,
    offer,
    rejected,
    passed
};

// The stored names, indexed by Stage.
inline constexpr std::array<std::string_view, 7> PipelineStatuses{
    "Saved", "Reviewing", "Applied", "Interviewing", "Offer", "Rejected", "Passed"};

[[nodiscard]] std::string_view name(Stage stage);

// The stage whose name equals the trimmed value compared case-insensitively, or nullopt.
[[nodiscard]] std::optional<Stage> match_stage(std::string_view value);

// The stage whose name equals the trimmed value case-insensitively; empty or unknown gives Saved.
[[nodiscard]] Stage normalize(std::string_view value);

// The order number of a stored stage name (0 for "Saved" … 6 for "Passed"); null, empty or unknown
// gives -1. Used for upgrade-only moves, so a later stage is not pushed back to an earlier one.
[[nodiscard]] int rank(std::optional<std::string_view> stage);

// "interested" → "Saved", "applied" → "Applied", "rejected" → "Rejected", any other non-empty value
// → "Saved"; empty or null → nullopt (not tracked).
[[nodiscard]] std::optional<std::string> from_legacy(std::optional<std::string_view> track_status);

// The legacy `track_status` of a stage ("interested", "applied" or "rejected").
[[nodiscard]] std::string_view to_legacy(Stage stage);

// Whether a stored stage name ends the pipeline: "Offer", "Rejected" or "Passed".
[[nodiscard]] bool is_terminal(std::string_view stage);

// The stage a stored row is at: pipeline_status, else from_legacy(track_status), else "Saved". The
// stored text is kept as it is, so this is a name rather than a Stage.
[[nodiscard]] std::string
stage_of(std::optional<std::string_view> pipeline_status, std::optional<std::string_view> track_status);

} // namespace huntloom::tracker
