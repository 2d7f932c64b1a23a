/*
 * Converts, normalises, case-maps and measures UTF-8 text, using ICU's UnicodeString and
 * Normalizer2 for anything that is not plain ASCII. `is_ascii` chooses byte-wise fast paths in the
 * case mappings, and `next_code_point`, from the header, decodes one character at a time for trim,
 * collapse, counting and truncation. Bad bytes decode to U+FFFD, and each function outputs text
 * built from the decoded characters rather than the raw bytes.
 */
#include "util/unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace huntloom::util {

namespace {

icu::UnicodeString from_utf8(std::string_view text)
{
    // ICU takes the length as int32_t, so the byte count is narrowed here.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8_of(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string normalize(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&))
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    // When the normalizer is unavailable or fails, the input comes back unchanged; callers cannot
    // tell this from text that was already normalised.
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    icu::UnicodeString result = normalizer->normalize(from_utf8(text), status);
    return U_FAILURE(status) ? std::string(text) : utf8_of(result);
}

// Plain ASCII text takes the byte-wise paths below: ICU's case mappings agree with them there, and
// descriptions and titles are mostly ASCII.
std::string ascii_mapped(std::string_view text, char first, char last, int shift)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= first && c <= last) {
            // The shift moves one letter range onto the other: 'A' + 32 is 'a'.
            c = static_cast<char>(c + shift);
        }
    }
    return out;
}

bool is_ascii_space(unsigned char c)
{
    // Covers space, tab through carriage return (0x09-0x0D), and the four ASCII separators
    // 0x1C-0x1F.
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

} // namespace

std::string casefold(std::string_view text)
{
    if (is_ascii(text)) {
        // On ASCII, full case folding is the same as lowercasing A-Z.
        return ascii_mapped(text, 'A', 'Z', 'a' - 'A');
    }
    return utf8_of(from_utf8(text).foldCase());
}

std::string to_lower(std::string_view text)
{
    if (is_ascii(text)) {
        return ascii_mapped(text, 'A', 'Z', 'a' - 'A');
    }
    // The root locale applies no language-specific rules, such as Turkish dotted and dotless i.
    return utf8_of(from_utf8(text).toLower(icu::Locale::getRoot()));
}

std::string to_upper(std::string_view text)
{
    if (is_ascii(text)) {
        return ascii_mapped(text, 'a', 'z', 'A' - 'a');
    }
    return utf8_of(from_utf8(text).toUpper(icu::Locale::getRoot()));
}

std::string nfc(std::string_view text)
{
    return normalize(text, &icu::Normalizer2::getNFCInstance);
}

std::string nfkc(std::string_view text)
{
    return normalize(text, &icu::Normalizer2::getNFKCInstance);
}

std::string nfkd(std::string_view text)
{
    return normalize(text, &icu::Normalizer2::getNFKDInstance);
}

std::string strip_accents(std::string_view text)
{
    // NFKD splits "é" into "e" plus U+0301, a non-spacing mark, which the loop below drops.
    std::u32string decomposed = to_utf32(nfkd(text));
    std::u32string kept;
    kept.reserve(decomposed.size());
    for (char32_t c : decomposed) {
        if (u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK) {
            kept.push_back(c);
        }
    }
    return to_utf8(kept);
}

bool is_space(char32_t c)
{
    if (c < 0x80) {
        return is_ascii_space(static_cast<unsigned char>(c));
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == 0x85;
}

std::string_view trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        // `next` is a copy, so `begin` advances only past a space and stops before the first
        // non-space.
        if (!is_space(next_code_point(text, next))) {
            break;
        }
        begin = next;
    }
    // ASCII ends are read backwards; any other last byte sends the search forwards from `begin`.
    std::size_t end = text.size();
    // ASCII spaces are dropped from the end byte by byte.
    while (end > begin && is_ascii_space(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    // A non-ASCII last byte cannot be decoded backwards, so the text is rescanned forwards from
    // `begin`. `end` is kept just past the last character that is not a space: for "a" followed by
    // U+3000, `end` becomes 1.
    if (end > begin && static_cast<unsigned char>(text[end - 1]) >= 0x80) {
        end = begin;
        for (std::size_t i = begin; i < text.size();) {
            if (!is_space(next_code_point(text, i))) {
                end = i;
            }
        }
    }
    return text.substr(begin, end - begin);
}

std::string collapse_whitespace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    std::size_t i = 0;
    while (i < text.size()) {
        // Most descriptions are ASCII: their bytes are copied or collapsed without decoding.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            if (is_ascii_space(byte)) {
                // `!out.empty()` drops leading space, and a space still pending at the end is
                // never written, so trailing space goes too.
                pending_space = !out.empty();
                continue;
            }
            if (pending_space) {
                out.push_back(' ');
                pending_space = false;
            }
            out.push_back(static_cast<char>(byte));
            continue;
        }
        std::size_t at = i;
        char32_t c = next_code_point(text, i);
        if (is_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c == U'\uFFFD' && !(i - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD")) {
            out.append(to_utf8(c));
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

std::u32string to_utf32(std::string_view text)
{
    std::u32string out;
    // The byte count is an upper bound on the number of code points.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        out.push_back(next_code_point(text, i));
    }
    return out;
}

std::string to_utf8(char32_t c)
{
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    // U8_APPEND reports an error for surrogates and values above U+10FFFF, which then become
    // U+FFFD.
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    if (error) {
        return "\xEF\xBF\xBD";
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string to_utf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        out.append(to_utf8(c));
    }
    return out;
}

bool is_ascii(std::string_view text)
{
    // ORs every byte without an early exit; any byte with the high bit set leaves `any` at 0x80 or
    // more.
    unsigned char any = 0;
    for (char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

char32_t decode_multibyte(std::string_view text, std::size_t& i)
{
    UChar32 c = 0;
    int32_t index = static_cast<int32_t>(i);
    // U8_NEXT moves the index past the sequence, or past the bad bytes, and returns a negative
    // value on error.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::size_t code_point_count(std::string_view text)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII bytes are counted without a decoding call.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else {
            next_code_point(text, i);
        }
        ++count;
    }
    return count;
}

std::string_view truncate_code_points(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    // Stops at `count` or at the end, so a count of 0 gives an empty view and an oversized count
    // gives the whole text.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        next_code_point(text, i);
    }
    return text.substr(0, i);
}

} // namespace huntloom::util
