/*
 * Parses whole decimal text into 64-bit signed, 64-bit unsigned or port values through one
 * template around std::from_chars, returning nullopt instead of throwing.
 */
#include "util/number.h"

#include <charconv>
#include <system_error>

namespace huntloom::util {

namespace {

template <class T> std::optional<T> parse_whole(std::string_view text)
{
    T value{};
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    // `end != last` rejects trailing characters: "12a" parses 12 but stops at 'a', so it fails;
    // range errors come back as errc::result_out_of_range.
    if (text.empty() || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::int64_t> parse_int(std::string_view text)
{
    return parse_whole<std::int64_t>(text);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text)
{
    return parse_whole<std::uint64_t>(text);
}

std::optional<int> parse_port(std::string_view text)
{
    auto value = parse_whole<std::int64_t>(text);
    // Parsing as 64-bit first means "70000" and "-1" fail the range check instead of overflowing
    // an int.
    if (!value || *value < 1 || *value > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

} // namespace huntloom::util
