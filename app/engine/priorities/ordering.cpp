/*
 * Turns the user's priorities into a rank and short reasons for each match, then sorts matches for
 * display. evaluate walks the priorities in position and id order, tests each with hit, counts
 * each kind once and keeps at most MaxReasons reasons. order_matches calls evaluate for every item
 * and adds a "fresh" or general reason where there is room. It then stable-sorts lightweight keys
 * by rank, score, first-seen time and id. Placements are built in input order and moved out in
 * sorted order through each key's index.
 */
#include "engine/priorities/ordering.h"

#include "engine/priorities/phrase.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace huntloom::priorities {
namespace {

// Matches whole tokens in a contiguous run, so the tokens of "senior data engineer" contain
// ["data", "engineer"] but not ["engineer", "data"], and "engineer" never matches "engineering".
// An empty needle returns false explicitly, because std::search would report a match at the start.
bool contains_run(const std::vector<std::string>& haystack, const std::vector<std::string>& needle)
{
    if (needle.empty() || needle.size() > haystack.size()) {
        return false;
    }
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A company priority linked to a company compares ids. An unlinked one (a bare name) compares
// normalized names and needs a non-empty name, so two blank names never match. A pay priority
// needs both amounts: a floor of 120000 against a salary_min of 125000 gives the token "$120k
// floor".
std::optional<Reason> hit(const Priority& priority, const MatchFacts& match)
{
    if (priority.kind == PriorityKind::company) {
        bool met = false;
        if (priority.company_id) {
            met = match.company_id == priority.company_id;
        } else {
            std::string wanted = normalize_phrase(priority.value);
            met = !wanted.empty() && wanted == normalize_phrase(match.company);
        }
        return met ? std::optional<Reason>(Reason{ReasonKind::company, "is on your follow list", priority.value})
                   : std::nullopt;
    }
    if (priority.kind == PriorityKind::title) {
        bool met = contains_run(phrase_tokens(match.job_title), phrase_tokens(priority.value));
        return met ? std::optional<Reason>(Reason{ReasonKind::title, "title has", priority.value}) : std::nullopt;
    }
    if (priority.kind == PriorityKind::keyword) {
        std::string wanted = normalize_phrase(priority.value);
        bool met = std::any_of(match.matched_keywords.begin(), match.matched_keywords.end(), [&](const std::string& k) {
            return normalize_phrase(k) == wanted;
        });
        return met ? std::optional<Reason>(Reason{ReasonKind::keyword, "matches your keyword", priority.value})
                   : std::nullopt;
    }
    if (priority.kind == PriorityKind::pay && priority.pay_min && match.salary_min &&
        *match.salary_min >= static_cast<double>(*priority.pay_min)) {
        return Reason{ReasonKind::pay, "pay clears your", "$" + thousands_half_even(*priority.pay_min) + "k floor"};
    }
    return std::nullopt;
}

// Seconds of a stored "YYYY-MM-DD HH:MM:SS" time (a "T" separator and a fraction are read too);
// nullopt when unreadable. Only used to compare, so no calendar arithmetic is needed.
std::optional<std::int64_t> time_key(const std::optional<std::string>& stored)
{
    if (!stored) {
        return std::nullopt;
    }
    const std::string& text = *stored;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int used = 0;
    // %n is not a conversion, so exactly seven fields must be read. Anything after the seconds,
    // such as a fraction, is not read, so two times that differ only there tie.
    if (text.size() < 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &used) != 7 ||
        (sep != ' ' && sep != 'T') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    // Mixed-radix packing: each field is smaller than the factor that follows it (months under 13,
    // days under 32, seconds up to 60 under 61). Comparing keys is therefore the same as comparing
    // the fields from year down to second.
    return ((((static_cast<std::int64_t>(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 61 + s;
}

// Sort key for one item; index points back into the placements so the sorted key can fetch its own
// placement.
struct Keyed
{
    std::size_t index = 0;
    int rank = 0;
    double score = 0.0;
    std::optional<std::int64_t> seen;
    std::int64_t id = 0;
};

} // namespace

std::string_view reason_kind_name(ReasonKind kind)
{
    switch (kind) {
    case ReasonKind::company:
        return "company";
    case ReasonKind::title:
        return "title";
    case ReasonKind::keyword:
        return "keyword";
    case ReasonKind::pay:
        return "pay";
    case ReasonKind::fresh:
        return "fresh";
    case ReasonKind::match:
        return "match";
    }
    return "match";
}

// The pointers are sorted so the caller's vector is untouched, and stable_sort keeps input order
// for equal (position, id) pairs. Once a kind is met, later priorities of that kind are skipped,
// so the rank is the number of distinct kinds met. Reasons past MaxReasons are dropped but still
// count toward the rank. For example, two met titles and a met keyword give rank 2 with reasons
// [title, keyword].
std::pair<int, std::vector<Reason>> evaluate(const MatchFacts& match, const std::vector<Priority>& priorities)
{
    std::vector<const Priority*> ordered;
    ordered.reserve(priorities.size());
    for (const Priority& p : priorities) {
        ordered.push_back(&p);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const Priority* a, const Priority* b) {
        return std::pair(a->position, a->id) < std::pair(b->position, b->id);
    });
    std::vector<PriorityKind> met;
    std::vector<Reason> reasons;
    for (const Priority* p : ordered) {
        if (std::find(met.begin(), met.end(), p->kind) != met.end()) {
            continue;
        }
        if (std::optional<Reason> reason = hit(*p, match)) {
            met.push_back(p->kind);
            if (reasons.size() < MaxReasons) {
                reasons.push_back(std::move(*reason));
            }
        }
    }
    return {static_cast<int>(met.size()), std::move(reasons)};
}

std::vector<Placement> order_matches(const std::vector<OrderItem>& items, const std::vector<Priority>& priorities)
{
    std::vector<Placement> placed;
    std::vector<Keyed> keyed;
    placed.reserve(items.size());
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const OrderItem& item = items[i];
        auto [rank, reasons] = evaluate(item.facts, priorities);
        // The fresh reason only fills a free slot: a match with two priority reasons gets it as a
        // third, and one with three gets none.
        if (reasons.size() < 2 && item.is_new) {
            reasons.push_back(Reason{ReasonKind::fresh, "fresh from this dig", std::nullopt});
        }
        // Only reached when no priority was met and the match is not new, because a new match
        // already has its fresh reason here.
        if (reasons.empty()) {
            reasons.push_back(Reason{
                ReasonKind::match,
                item.match_reason.empty() ? std::string("matches your search preferences") : item.match_reason,
                std::nullopt});
        }
        placed.push_back(Placement{i, rank, std::move(reasons)});
        keyed.push_back(Keyed{i, rank, item.score, time_key(item.first_seen), item.id});
    }
    // Ordering: higher rank first, then higher score. Then a readable first_seen comes before a
    // missing or unreadable one, and newer before older. Lower id breaks any remaining tie.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) {
            return a.rank > b.rank;
        }
        if (a.score != b.score) {
            return a.score > b.score;
        }
        if (a.seen.has_value() != b.seen.has_value()) {
            return a.seen.has_value();
        }
        if (a.seen && *a.seen != *b.seen) {
            return *a.seen > *b.seen;
        }
        return a.id < b.id;
    });
    std::vector<Placement> out;
    out.reserve(keyed.size());
    // Each index appears exactly once in keyed, so each placement is moved out once.
    for (const Keyed& k : keyed) {
        out.push_back(std::move(placed[k.index]));
    }
    return out;
}

} // namespace huntloom::priorities
