#include "engine/priorities/ordering.h"

#include "engine/priorities/phrase.h"
#include "util/json.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace huntloom::priorities {
namespace {

using Json = nlohmann::ordered_json;

bool contains_run(const std::vector<std::string>& haystack, const std::vector<std::string>& needle)
{
    if (needle.empty() || needle.size() > haystack.size()) {
        return false;
    }
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::optional<Reason> hit(const Priority& priority, const MatchFacts& match)
{
    if (priority.kind == "company") {
        bool met = false;
        if (priority.company_id) {
            met = match.company_id == priority.company_id;
        } else {
            std::string wanted = normalize_phrase(priority.value);
            met = !wanted.empty() && wanted == normalize_phrase(match.company);
        }
        return met ? std::optional<Reason>(Reason{"company", "is on your follow list", priority.value}) : std::nullopt;
    }
    if (priority.kind == "title") {
        bool met = contains_run(phrase_tokens(match.job_title), phrase_tokens(priority.value));
        return met ? std::optional<Reason>(Reason{"title", "title has", priority.value}) : std::nullopt;
    }
    if (priority.kind == "keyword") {
        std::string wanted = normalize_phrase(priority.value);
        bool met = std::any_of(match.matched_keywords.begin(), match.matched_keywords.end(), [&](const std::string& k) {
            return normalize_phrase(k) == wanted;
        });
        return met ? std::optional<Reason>(Reason{"keyword", "matches your keyword", priority.value}) : std::nullopt;
    }
    if (priority.kind == "pay" && priority.pay_min && match.salary_min &&
        *match.salary_min >= static_cast<double>(*priority.pay_min)) {
        return Reason{"pay", "pay clears your", "$" + thousands_half_even(*priority.pay_min) + "k floor"};
    }
    return std::nullopt;
}

std::optional<double> number_of(const Json& record, const char* key)
{
    auto found = record.find(key);
    if (found == record.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// Seconds of a stored "YYYY-MM-DD HH:MM:SS" time (a "T" separator and a fraction are read too);
// nullopt when unreadable. Only used to compare, so no calendar arithmetic is needed.
std::optional<std::int64_t> time_key(const Json& record)
{
    auto found = record.find("first_seen");
    if (found == record.end() || !found->is_string()) {
        return std::nullopt;
    }
    const std::string& text = found->get_ref<const std::string&>();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int used = 0;
    if (text.size() < 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &used) != 7 ||
        (sep != ' ' && sep != 'T') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    return ((((static_cast<std::int64_t>(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 61 + s;
}

bool truthy(const Json& record, const char* key)
{
    auto found = record.find(key);
    if (found == record.end()) {
        return false;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number()) {
        return found->get<double>() != 0.0;
    }
    return false;
}

Reason fallback_match_reason(const Json& record)
{
    const Json* parts = nullptr;
    if (auto signal = record.find("match_signal"); signal != record.end() && signal->is_object()) {
        if (auto found = signal->find("score_parts"); found != signal->end() && found->is_array()) {
            parts = &*found;
        }
    }
    const Json* best = nullptr;
    double best_points = 0.0;
    if (parts != nullptr) {
        for (const Json& part : *parts) {
            if (!part.is_object() || !part.contains("pts") || !part["pts"].is_number() || !part.contains("label") ||
                !part["label"].is_string()) {
                continue;
            }
            double points = part["pts"].get<double>();
            if (best == nullptr || points > best_points) {
                best = &part;
                best_points = points;
            }
        }
    }
    if (best != nullptr && best_points > 0.0) {
        return Reason{"match", (*best)["label"].get<std::string>(), std::nullopt};
    }
    return Reason{"match", "matches your search preferences", std::nullopt};
}

struct Keyed
{
    Json record;
    int rank = 0;
    double score = 0.0;
    std::optional<std::int64_t> seen;
    std::int64_t id = 0;
};

} // namespace

Json to_json(const Reason& reason)
{
    Json out;
    out["kind"] = reason.kind;
    out["text"] = reason.text;
    out["token"] = reason.token ? Json(*reason.token) : Json();
    return out;
}

MatchFacts facts_of(const Json& match)
{
    MatchFacts facts;
    if (auto id = match.find("company_id"); id != match.end() && id->is_number_integer()) {
        facts.company_id = id->get<std::int64_t>();
    }
    if (auto name = match.find("company"); name != match.end() && name->is_string()) {
        facts.company = name->get<std::string>();
    }
    if (auto title = match.find("job_title"); title != match.end() && title->is_string()) {
        facts.job_title = title->get<std::string>();
    }
    if (auto keywords = match.find("matched_keywords"); keywords != match.end()) {
        Json list = *keywords;
        if (list.is_string()) {
            // Stored as JSON text; a text that is not a JSON list counts as one keyword.
            std::string text = list.get<std::string>();
            auto parsed = util::parse_ordered_json(text);
            list = parsed && parsed->is_array() ? *parsed : Json::array({text});
        }
        if (list.is_array()) {
            for (const Json& k : list) {
                if (k.is_string()) {
                    facts.matched_keywords.push_back(k.get<std::string>());
                }
            }
        }
    }
    facts.salary_min = number_of(match, "salary_min");
    return facts;
}

std::pair<int, std::vector<Reason>> evaluate(const MatchFacts& match, const std::vector<Priority>& priorities)
{
    std::vector<const Priority*> ordered;
    for (const Priority& p : priorities) {
        ordered.push_back(&p);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const Priority* a, const Priority* b) {
        return std::pair(a->position, a->id) < std::pair(b->position, b->id);
    });
    std::vector<std::string> met;
    std::vector<Reason> reasons;
    for (const Priority* p : ordered) {
        if (std::find(met.begin(), met.end(), p->kind) != met.end()) {
            continue;
        }
        if (std::optional<Reason> reason = hit(*p, match)) {
            met.push_back(p->kind);
            if (reasons.size() < MAX_REASONS) {
                reasons.push_back(std::move(*reason));
            }
        }
    }
    return {static_cast<int>(met.size()), std::move(reasons)};
}

std::vector<Json> order_matches(std::vector<Json> matches, const std::vector<Priority>& priorities)
{
    std::vector<Keyed> keyed;
    keyed.reserve(matches.size());
    for (Json& record : matches) {
        if (!record.is_object()) {
            record = Json::object();
        }
        auto [rank, reasons] = evaluate(facts_of(record), priorities);
        if (reasons.size() < 2 && truthy(record, "is_new")) {
            reasons.push_back(Reason{"fresh", "fresh from this dig", std::nullopt});
        }
        if (reasons.empty()) {
            reasons.push_back(fallback_match_reason(record));
        }
        Json reason_list = Json::array();
        for (const Reason& reason : reasons) {
            reason_list.push_back(to_json(reason));
        }
        record["priority_rank"] = rank;
        record["reasons"] = std::move(reason_list);
        Keyed k;
        k.rank = rank;
        k.score = number_of(record, "score").value_or(0.0);
        k.seen = time_key(record);
        auto id = record.find("id");
        k.id = id != record.end() && id->is_number_integer() ? id->get<std::int64_t>() : 0;
        k.record = std::move(record);
        keyed.push_back(std::move(k));
    }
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
    std::vector<Json> out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) {
        out.push_back(std::move(k.record));
    }
    return out;
}

} // namespace huntloom::priorities
