#pragma once

// Whole-text decimal numbers from outside (paths, headers, arguments, files): nullopt for empty
// text, any character that is not part of the number, and a value out of range. Never throws.

#include <cstdint>
#include <optional>
#include <string_view>

namespace huntloom::util {

[[nodiscard]] std::optional<std::int64_t> parse_int(std::string_view text);
[[nodiscard]] std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// A TCP port, 1 to 65535.
[[nodiscard]] std::optional<int> parse_port(std::string_view text);

} // namespace huntloom::util
