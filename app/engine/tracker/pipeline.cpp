#include "engine/tracker/pipeline.h"

#include "util/unicode.h"

namespace huntloom::tracker {

std::optional<std::string> match_stage(std::string_view value)
{
    std::string folded = util::casefold(util::trim(value));
    for (std::string_view stage : PipelineStatuses) {
        if (util::casefold(stage) == folded) {
            return std::string(stage);
        }
    }
    return std::nullopt;
}

std::string normalize(std::string_view value)
{
    return match_stage(value).value_or("Saved");
}

int rank(std::optional<std::string_view> stage)
{
    if (!stage) {
        return -1;
    }
    for (std::size_t i = 0; i < PipelineStatuses.size(); ++i) {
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
    return "Saved";
}

std::string to_legacy(std::string_view stage)
{
    std::string normal = normalize(stage);
    if (normal == "Applied" || normal == "Interviewing" || normal == "Offer") {
        return "applied";
    }
    if (normal == "Rejected") {
        return "rejected";
    }
    return "interested";
}

bool is_terminal(std::string_view stage)
{
    return stage == "Offer" || stage == "Rejected" || stage == "Passed";
}

std::string stage_of(std::optional<std::string_view> pipeline_status, std::optional<std::string_view> track_status)
{
    if (pipeline_status && !pipeline_status->empty()) {
        return std::string(*pipeline_status);
    }
    return from_legacy(track_status).value_or("Saved");
}

} // namespace huntloom::tracker
