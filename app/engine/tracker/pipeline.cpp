/*
 * Maps between Stage, its stored names and the legacy track_status values. match_stage trims and
 * folds case, while rank and is_terminal compare the stored text exactly.
 */
#include "engine/tracker/pipeline.h"

#include "util/unicode.h"

namespace huntloom::tracker {

std::string_view name(Stage stage)
{
    return PipelineStatuses[static_cast<std::size_t>(stage)];
}

std::optional<Stage> match_stage(std::string_view value)
{
    // Each stored name is folded too, so " applied " and "APPLIED" both match Stage::applied.
    std::string folded = util::casefold(util::trim(value));
    for (std::size_t i = 0; i < PipelineStatuses.size(); ++i) {
        if (util::casefold(PipelineStatuses[i]) == folded) {
            return static_cast<Stage>(i);
        }
    }
    return std::nullopt;
}

Stage normalize(std::string_view value)
{
    return match_stage(value).value_or(Stage::saved);
}

int rank(std::optional<std::string_view> stage)
{
    if (!stage) {
        return -1;
    }
    for (std::size_t i = 0; i < PipelineStatuses.size(); ++i) {
        // Case-sensitive, unlike match_stage: "applied" gives -1.
        if (PipelineStatuses[i] == *stage) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<std::string> from_legacy(std::optional<std::string_view> track_status)
{
    if (!track_status || track_status->empty()) {
        return std::nullopt;
    }
    if (*track_status == "applied") {
        return "Applied";
    }
    if (*track_status == "rejected") {
        return "Rejected";
    }
    // Any other non-empty legacy value, such as "interested", reads as Saved.
    return "Saved";
}

std::string_view to_legacy(Stage stage)
{
    switch (stage) {
    case Stage::applied:
    case Stage::interviewing:
    case Stage::offer:
        return "applied";
    case Stage::rejected:
        return "rejected";
    case Stage::saved:
    case Stage::reviewing:
    case Stage::passed:
        break;
    }
    // Saved, Reviewing and Passed all end up here. For example, Passed maps to "interested", which
    // from_legacy reads back as "Saved".
    return "interested";
}

bool is_terminal(std::string_view stage)
{
    return stage == "Offer" || stage == "Rejected" || stage == "Passed";
}

std::string stage_of(std::optional<std::string_view> pipeline_status, std::optional<std::string_view> track_status)
{
    // An empty pipeline_status counts as absent, so the legacy column decides; both empty gives
    // "Saved".
    if (pipeline_status && !pipeline_status->empty()) {
        return std::string(*pipeline_status);
    }
    return from_legacy(track_status).value_or("Saved");
}

} // namespace huntloom::tracker
