/*
 * Parses JSON from outside with a depth pre-scan before nlohmann sees the text, so input nested
 * too deep is refused without deep recursive parsing. The scan follows string and escape state to
 * skip brackets inside strings. Both parse functions share one template.
 */
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::util {

int json_nesting_depth(std::string_view text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Returning at limit plus one bounds the work on deep input: with limit 256, the 257th
            // opening bracket returns 257 at once.
            if (deepest > limit) {
                return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

namespace {

template <class Json> std::optional<Json> parse_bounded(std::string_view text)
{
    if (json_nesting_depth(text, MaxJsonDepth) > MaxJsonDepth) {
        return std::nullopt;
    }
    // With exceptions off, invalid text yields a discarded value instead of throwing.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<nlohmann::json> parse_json(std::string_view text)
{
    return parse_bounded<nlohmann::json>(text);
}

std::optional<nlohmann::ordered_json> parse_ordered_json(std::string_view text)
{
    return parse_bounded<nlohmann::ordered_json>(text);
}

} // namespace huntloom::util
