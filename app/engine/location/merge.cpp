// Merging several sightings of one job at one address (see evidence.h).

#include "engine/location/evidence.h"
#include "engine/text/normalize.h"

#include <algorithm>
#include <map>

namespace huntloom::location {
namespace {

int confidence_rank(std::string_view source)
{
    if (source == "jsonld") {
        return 3;
    }
    if (source == "row") {
        return 2;
    }
    if (source == "title_url") {
        return 1;
    }
    return 0;
}

bool has_location(const MergeMember& member)
{
    return !util::trim(member.location).empty();
}

// Leading spaces, commas, hyphens, dashes, bars and dots removed.
std::string_view strip_joiners(std::string_view text)
{
    static constexpr std::string_view Joiners[] = {" ", ",", "-", "\u2013", "\u2014", "|", "\u00b7", "\u2022"};
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        for (std::string_view joiner : Joiners) {
            if (text.starts_with(joiner)) {
                text.remove_prefix(joiner.size());
                changed = true;
            }
        }
    }
    return text;
}

bool subset(const std::set<std::string>& small, const std::set<std::string>& large)
{
    return std::includes(large.begin(), large.end(), small.begin(), small.end());
}

struct Keyed
{
    std::string folded; // white space normalized and case-folded
    std::size_t length; // in code points
};

bool same_role(const Keyed& a, const Keyed& b, const std::set<std::string>& places)
{
    if (a.folded == b.folded) {
        return true;
    }
    const Keyed& longer = a.length >= b.length ? a : b;
    const Keyed& shorter = a.length >= b.length ? b : a;
    if (shorter.folded.empty() || !longer.folded.starts_with(shorter.folded)) {
        return false;
    }
    std::string_view rest = strip_joiners(std::string_view(longer.folded).substr(shorter.folded.size()));
    return looks_like_place(rest) && subset(location_components(rest), places);
}

MergeOutput merge_cluster(const std::vector<MergeMember>& members, const std::vector<std::size_t>& cluster)
{
    MergeOutput out;
    out.merged = true;
    // The member with the best location evidence supplies address and location.
    std::optional<std::size_t> display;
    std::tuple<int, std::size_t, std::size_t> best{};
    std::vector<std::set<std::string>> located;
    for (std::size_t index : cluster) {
        const MergeMember& member = members[index];
        if (!has_location(member)) {
            continue;
        }
        std::set<std::string> components = location_components(member.location);
        std::tuple<int, std::size_t, std::size_t> key{
            confidence_rank(member.location_source), components.size(), util::code_point_count(member.location)};
        if (!display || key > best) {
            display = index;
            best = key;
        }
        located.push_back(std::move(components));
    }
    out.display = display.value_or(cluster.front());

    std::size_t shortest_length = std::string::npos;
    std::size_t longest_description = cluster.front();
    for (std::size_t index : cluster) {
        std::string title = text::normalize_whitespace(members[index].title);
        std::size_t title_length = util::code_point_count(title);
        if (title_length < shortest_length) {
            shortest_length = title_length;
            out.title = std::move(title);
        }
        if (members[index].description.size() > members[longest_description].description.size()) {
            longest_description = index;
        }
    }
    out.description_from = longest_description;

    out.source = std::string(members[out.display].source);
    for (std::size_t i = 0; out.source.empty() && i < cluster.size(); ++i) {
        out.source = std::string(members[cluster[i]].source);
    }
    for (std::size_t i = 0; i < located.size() && !out.conflict; ++i) {
        for (std::size_t j = i + 1; j < located.size() && !out.conflict; ++j) {
            out.conflict = !subset(located[i], located[j]) && !subset(located[j], located[i]);
        }
    }
    return out;
}

} // namespace

std::vector<MergeOutput> plan_merge(const std::vector<MergeMember>& members)
{
    // Groups by grouping address, in order of first appearance; a malformed address groups alone.
    std::vector<std::string> keys;
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::string, std::size_t> group_of;
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::optional<std::string> canonical = canonical_url(members[i].url);
        std::string key = canonical ? "=" + *canonical : "!" + std::to_string(i);
        auto [at, added] = group_of.try_emplace(key, groups.size());
        if (added) {
            groups.emplace_back();
            keys.push_back(key);
        }
        groups[at->second].push_back(i);
    }

    std::vector<MergeOutput> outputs;
    std::set<std::pair<std::string, std::string>> emitted;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::vector<std::size_t>& group = groups[g];
        std::set<std::string> places;
        std::vector<Keyed> keyed;
        for (std::size_t index : group) {
            if (has_location(members[index])) {
                places.merge(location_components(members[index].location));
            }
            std::string folded = util::casefold(text::normalize_whitespace(members[index].title));
            std::size_t size = util::code_point_count(folded);
            keyed.push_back({std::move(folded), size});
        }
        std::vector<std::vector<std::size_t>> clusters; // positions within the group
        for (std::size_t k = 0; k < group.size(); ++k) {
            auto home = std::find_if(clusters.begin(), clusters.end(), [&](const std::vector<std::size_t>& cluster) {
                return same_role(keyed[cluster.front()], keyed[k], places);
            });
            if (home == clusters.end()) {
                clusters.push_back({k});
            } else {
                home->push_back(k);
            }
        }
        for (const std::vector<std::size_t>& cluster : clusters) {
            MergeOutput out;
            if (cluster.size() == 1) {
                out.display = group[cluster.front()];
            } else {
                std::vector<std::size_t> indexes;
                indexes.reserve(cluster.size());
                for (std::size_t k : cluster) {
                    indexes.push_back(group[k]);
                }
                out = merge_cluster(members, indexes);
            }
            std::string_view title = out.merged ? std::string_view(out.title) : members[out.display].title;
            // Every member of a group shares the grouping address.
            std::pair<std::string, std::string> key{util::casefold(text::normalize_whitespace(title)), keys[g]};
            if (emitted.insert(key).second) {
                outputs.push_back(std::move(out));
            }
        }
    }
    return outputs;
}

} // namespace huntloom::location
