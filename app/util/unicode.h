#pragma once

// Unicode text helpers (ICU underneath). "Characters" here are code points, never bytes. Input that
// is not valid UTF-8 is read with each bad byte replaced by U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace huntloom::util {

// Full Unicode case folding, for comparing text without regard to case ("Straße" and "STRASSE").
[[nodiscard]] std::string casefold(std::string_view text);
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string to_upper(std::string_view text);

[[nodiscard]] std::string nfc(std::string_view text);
[[nodiscard]] std::string nfkc(std::string_view text);
[[nodiscard]] std::string nfkd(std::string_view text);
// NFKD with the combining marks dropped: "Café Zürich" becomes "Cafe Zurich".
[[nodiscard]] std::string strip_accents(std::string_view text);

// White space as Python's str.isspace() sees it (Unicode spaces, line and paragraph separators,
// and the ASCII control separators).
[[nodiscard]] bool is_space(char32_t c);
// Leading and trailing white space removed.
[[nodiscard]] std::string_view trim(std::string_view text);
// Runs of white space become one space; leading and trailing white space removed.
[[nodiscard]] std::string collapse_whitespace(std::string_view text);

[[nodiscard]] std::u32string to_utf32(std::string_view text);
[[nodiscard]] std::string to_utf8(std::u32string_view text);
[[nodiscard]] std::string to_utf8(char32_t c);
[[nodiscard]] std::size_t code_point_count(std::string_view text);
// Whether every byte is ASCII (such text is valid UTF-8, one byte per code point).
[[nodiscard]] bool is_ascii(std::string_view text);

char32_t decode_multibyte(std::string_view text, std::size_t& i);
// Decodes the code point at byte `i` and moves `i` past it; a bad byte reads as U+FFFD.
inline char32_t next_code_point(std::string_view text, std::size_t& i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        ++i;
        return byte;
    }
    return decode_multibyte(text, i);
}
// At most `count` code points of the text (never cuts a character in half).
[[nodiscard]] std::string_view truncate_code_points(std::string_view text, std::size_t count);

} // namespace huntloom::util
