#pragma once

// Clean-up of location evidence on careers pages before it is judged: a place folded into a job
// title is recovered when the address backs it up, and several sightings of one job at one address
// are merged (marked "conflict" when their places disagree). Pure functions, thread-safe.

#include "util/unicode.h"

#include <concepts>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::location {

// The grouping form of a posting address: scheme and host lower-cased, trailing "/" dropped from
// the path, tracking keys dropped from the query and the rest sorted, fragment kept. An address
// without a host comes back unchanged. nullopt for a malformed host (an unclosed bracket); callers
// then group under an empty key.
[[nodiscard]] std::optional<std::string> canonical_url(std::string_view url);

// Accent-folded, lower-cased, only a-z and 0-9.
[[nodiscard]] std::string place_token(std::string_view text);
// Place tokens of the text's parts split at ";" and ",", empty ones dropped.
[[nodiscard]] std::set<std::string> location_components(std::string_view text);
// Place tokens of the whole segments of the address's percent-decoded path.
[[nodiscard]] std::set<std::string> path_tokens(std::string_view url);
[[nodiscard]] bool looks_like_place(std::string_view text);

struct TitleLocation
{
    std::string title;
    std::string location;
};

// The title without its place suffix and the place, when the address backs the place up.
[[nodiscard]] std::optional<TitleLocation> recover_title_location(std::string_view title, std::string_view url);

// Title recovery on a posting: only when its location is blank. Returns whether it applied.
template <class P> bool apply_title_recovery(P& posting)
{
    if (!util::trim(posting.location).empty()) {
        return false;
    }
    std::optional<TitleLocation> found = recover_title_location(posting.title, posting.url);
    if (!found) {
        return false;
    }
    posting.title = std::move(found->title);
    posting.location = std::move(found->location);
    posting.location_source = "title_url";
    posting.location_confidence = "low";
    return true;
}

// The merge works on views of the postings' fields and returns what to output.
struct MergeMember
{
    std::string_view title;
    std::string_view url;
    std::string_view location;
    std::string_view description;
    std::string_view source;
    std::string_view location_source;
};

struct MergeOutput
{
    std::size_t display = 0; // the posting whose other fields the output keeps
    bool merged = false;     // false: that posting passes through unchanged
    std::string title;
    std::size_t description_from = 0;
    std::string source;
    bool conflict = false;
};

[[nodiscard]] std::vector<MergeOutput> plan_merge(const std::vector<MergeMember>& members);

// The cleaned, merged list of postings (any record with the posting's text fields).
template <class P> [[nodiscard]] std::vector<P> merge_by_url(std::vector<P> postings)
{
    for (P& posting : postings) {
        apply_title_recovery(posting);
    }
    std::vector<MergeMember> members;
    members.reserve(postings.size());
    for (const P& p : postings) {
        members.push_back({p.title, p.url, p.location, p.description, p.source, p.location_source});
    }
    std::vector<P> out;
    for (MergeOutput& plan : plan_merge(members)) {
        P posting = postings[plan.display];
        if (plan.merged) {
            posting.title = std::move(plan.title);
            posting.description = postings[plan.description_from].description;
            posting.source = std::move(plan.source);
            if (plan.conflict) {
                posting.location_source = "conflict";
                posting.location_confidence = "";
            }
        }
        out.push_back(std::move(posting));
    }
    return out;
}

} // namespace huntloom::location
