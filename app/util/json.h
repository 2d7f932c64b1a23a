#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace huntloom::util {

// Deepest nesting accepted from outside input. nlohmann::json parses arbitrarily deep documents
// but copying or dumping one of a few hundred thousand levels overflows the stack.
inline constexpr int MaxJsonDepth = 256;

// The one entry point for JSON that comes from outside (files, settings, peers, job boards):
// nullopt when the text is not valid JSON or nests deeper than MaxJsonDepth. Never throws.
[[nodiscard]] std::optional<nlohmann::json> parse_json(std::string_view text);

// Same, keeping the order of object keys.
[[nodiscard]] std::optional<nlohmann::ordered_json> parse_ordered_json(std::string_view text);

// Deepest bracket nesting of a JSON text, ignoring brackets inside strings; stops counting
// once `limit` is passed.
[[nodiscard]] int json_nesting_depth(std::string_view text, int limit);

} // namespace huntloom::util
