#include "engine/results/ghost.h"

namespace huntloom::results {

GhostScores ghost_scores_for_urls(const std::vector<std::string>&)
{
    // No signal service in this build: no address has a network verdict.
    return {};
}

std::optional<GhostVerdict> ghost_verdict(const GhostScores& scores, std::string_view url)
{
    auto found = scores.find(url);
    if (found == scores.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace huntloom::results
