/*
 * Sorts title keywords into experience levels and filters a title list by a chosen level.
 * classify_title splits the lower-cased title into letter-only tokens through project_lower_ascii
 * and checks each token against two fixed word lists. filter_titles classifies every title and
 * keeps the ones the wanted level admits.
 */
#include "engine/match/levels.h"

#include "engine/match/fold.h"
#include "util/unicode.h"

#include <algorithm>

namespace huntloom::match {

namespace {

// Tokens are compared whole, so "seniority" or "leader" is not senior.
constexpr std::array<std::string_view, 12> SeniorTokens = {
    "sr", "vp", "head", "lead", "vice", "chief", "staff", "senior", "director", "executive", "president", "principal"};
constexpr std::array<std::string_view, 12> EntryTokens = {
    "jr",
    "grad",
    "entry",
    "fellow",
    "intern",
    "junior",
    "trainee",
    "graduate",
    "assistant",
    "associate",
    "apprentice",
    "internship"};

bool contains(const auto& list, std::string_view token)
{
    return std::find(list.begin(), list.end(), token) != list.end();
}

} // namespace

std::string_view classify_title(std::string_view title)
{
    // Tokens are the runs of letters a-z of the lower-cased title; digits separate them too.
    bool senior = false;
    bool entry = false;
    std::string token;
    // Ends the current token and checks it against both lists. It runs at every non-letter, and
    // once more after the loop for the last token.
    auto finish = [&] {
        if (!token.empty()) {
            senior = senior || contains(SeniorTokens, token);
            entry = entry || contains(EntryTokens, token);
            token.clear();
        }
    };
    // Digits are emitted as digit characters and fail the a-z test, so "sr2" yields the token
    // "sr".
    project_lower_ascii(title, [&](char c) {
        if (c >= 'a' && c <= 'z') {
            token.push_back(c);
        } else {
            finish();
        }
    });
    finish();
    if (senior) {
        return "senior";
    }
    return entry ? "entry" : "mid";
}

std::vector<std::string> filter_titles(const std::vector<std::string>& titles, std::optional<std::string_view> level)
{
    // Lower-cased so "Senior" works. A missing level becomes "any", which returns the list
    // unchanged.
    const std::string wanted = util::to_lower(level.value_or("any"));
    if (wanted != "entry" && wanted != "mid" && wanted != "senior") {
        return titles;
    }
    std::vector<std::string> kept;
    for (const auto& title : titles) {
        const std::string_view kind = classify_title(title);
        // entry keeps entry and mid titles, senior keeps senior and mid titles, and mid keeps only
        // mid titles.
        const bool keep = (wanted == "entry" && kind != "senior") || (wanted == "senior" && kind != "entry") ||
                          (wanted == "mid" && kind == "mid");
        if (keep) {
            kept.push_back(title);
        }
    }
    return kept;
}

} // namespace huntloom::match
