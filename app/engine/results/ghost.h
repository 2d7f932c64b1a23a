#pragma once

// The shared stale-posting signal that may sharpen a match's local freshness label. The service
// behind it is not part of this build, so the lookup answers no score for any address and every
// record keeps its local label; the list and export still ask once per request, as they will when
// the service exists.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::results {

struct GhostVerdict
{
    std::string label;
    std::string reason;
};

// Network verdicts by posting address; empty when the signal is off or unavailable.
using GhostScores = std::map<std::string, GhostVerdict, std::less<>>;

// One batched lookup for all the addresses of a request.
[[nodiscard]] GhostScores ghost_scores_for_urls(const std::vector<std::string>& urls);

// The network's verdict for one address, if it gave one.
[[nodiscard]] std::optional<GhostVerdict> ghost_verdict(const GhostScores& scores, std::string_view url);

} // namespace huntloom::results
