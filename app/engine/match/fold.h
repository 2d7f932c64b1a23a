#pragma once

// The matching alphabet. Titles, descriptions and keywords are compared after this normalisation:
// lower-case, every run of characters other than a-z and 0-9 becomes one space, ends trimmed. So
// "Sr. Front-End Developer" and "sr front end developer" are equal, and accented letters separate
// words exactly as punctuation does.
//
// The projection is streamed (no string is built) because it sits on the per-posting hot path.

#include <cstdint>
#include <string>
#include <string_view>

namespace huntloom::match {

// Symbol codes of the normalised alphabet: 0-25 letters, 26-35 digits, 36 the single space.
inline constexpr int AlphabetSize = 37;
inline constexpr int SpaceSymbol = 36;

namespace detail {

// ASCII byte -> lower-case letter or digit, or 0 for a separator.
struct AsciiTable
{
    char map[128]{};
    constexpr AsciiTable()
    {
        for (int c = 'a'; c <= 'z'; ++c) {
            map[c] = static_cast<char>(c);
            map[c - 'a' + 'A'] = static_cast<char>(c);
        }
        for (int c = '0'; c <= '9'; ++c) {
            map[c] = static_cast<char>(c);
        }
    }
};
inline constexpr AsciiTable Ascii{};

} // namespace detail

// Calls emit(c) for each character of the lower-cased text, with c a letter a-z, a digit, or 0 for
// any other character. Full Unicode lower-casing yields ASCII letters for exactly two characters
// outside ASCII: KELVIN SIGN (to "k") and capital I with dot above (to "i" and a combining dot).
// Every other non-ASCII character, and every byte that is not valid UTF-8, is a separator.
template <class Emit> inline void project_lower_ascii(std::string_view text, Emit&& emit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            emit(detail::Ascii.map[b]);
            ++p;
            continue;
        }
        if (b == 0xC4 && end - p >= 2 && p[1] == 0xB0) { // U+0130
            emit('i');
            emit('\0');
            p += 2;
            continue;
        }
        if (b == 0xE2 && end - p >= 3 && p[1] == 0x84 && p[2] == 0xAA) { // U+212A
            emit('k');
            p += 3;
            continue;
        }
        emit('\0');
        ++p;
        while (p < end && (*p & 0xC0) == 0x80) {
            ++p;
        }
    }
}

namespace detail {

// Byte -> symbol code for the hot path. Every byte that is not a letter or digit reads as a space:
// the keyword automaton ignores a space that follows a space, so separator runs collapse without a
// branch. The two lead bytes that can start a character lower-casing to a letter are flagged.
inline constexpr std::int8_t LeadC4 = -1; // U+0130 is C4 B0
inline constexpr std::int8_t LeadE2 = -2; // U+212A is E2 84 AA

struct SymbolTable
{
    std::int8_t map[256]{};
    constexpr SymbolTable()
    {
        for (int b = 0; b < 256; ++b) {
            map[b] = SpaceSymbol;
        }
        for (int c = 0; c < 26; ++c) {
            map['a' + c] = static_cast<std::int8_t>(c);
            map['A' + c] = static_cast<std::int8_t>(c);
        }
        for (int d = 0; d < 10; ++d) {
            map['0' + d] = static_cast<std::int8_t>(26 + d);
        }
        map[0xC4] = LeadC4;
        map[0xE2] = LeadE2;
    }
};
inline constexpr SymbolTable Symbols{};

} // namespace detail

// The symbol at p (p < end) and the number of bytes it takes. Separators, including every byte of
// a character outside ASCII, read as SpaceSymbol one byte at a time.
inline int read_symbol(const unsigned char* p, const unsigned char* end, int& symbol)
{
    const int code = detail::Symbols.map[*p]; // NOLINT(bugprone-signed-char-misuse): -1 marks no symbol
    if (code >= 0) [[likely]] {
        symbol = code;
        return 1;
    }
    if (code == detail::LeadC4) {
        // "i" and a combining dot; the B0 byte that follows reads as the separating space.
        symbol = end - p >= 2 && p[1] == 0xB0 ? 'i' - 'a' : SpaceSymbol;
        return 1;
    }
    if (end - p >= 3 && p[1] == 0x84 && p[2] == 0xAA) {
        symbol = 'k' - 'a';
        return 3;
    }
    symbol = SpaceSymbol;
    return 1;
}

// Turns the projected characters into the normalised text: separator runs become one space, and
// no space is produced at either end. `out(c)` receives a-z, 0-9 or ' '.
template <class Out> class NormalizedStream
{
public:
    explicit NormalizedStream(Out& out)
        : out_(out)
    {}

    void operator()(char c)
    {
        if (c == '\0') {
            pending_space_ = started_;
            return;
        }
        if (pending_space_) {
            out_(' ');
            pending_space_ = false;
        }
        out_(c);
        started_ = true;
    }

    // Feeds a whole text through the projection.
    void feed(std::string_view text) { project_lower_ascii(text, *this); }

private:
    Out& out_;
    bool started_ = false;
    bool pending_space_ = false;
};

// The symbol code of a normalised character.
[[nodiscard]] inline constexpr int symbol_of(char c)
{
    if (c == ' ') {
        return SpaceSymbol;
    }
    if (c >= '0' && c <= '9') {
        return 26 + (c - '0');
    }
    return c - 'a';
}

// The normalised text itself, for keywords and for callers outside the hot path.
[[nodiscard]] std::string normalize_for_match(std::string_view text);

} // namespace huntloom::match
