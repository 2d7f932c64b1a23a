/*
 * Checks case folding, accent stripping, NFKC, Unicode-aware trimming and whitespace collapsing,
 * and counting and cutting by code point, including how invalid UTF-8 bytes are treated.
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

namespace huntloom::util {
namespace {

TEST(Unicode, FoldingAndNormalisation)
{
    // Full case folding maps ß to ss, so both sides fold to the same text.
    EXPECT_EQ(casefold("Straße ÉCOLE"), casefold("STRASSE école"));
    EXPECT_EQ(to_lower("ÀB"), "àb");
    EXPECT_EQ(strip_accents("Café Zürich"), "Cafe Zurich");
    EXPECT_EQ(nfkc("ｆｕｌｌ"), "full");
    // Plain ASCII takes a byte-wise path that must agree with ICU's mappings.
    EXPECT_EQ(casefold("Data ANALYST 2 @Acme"), "data analyst 2 @acme");
    EXPECT_EQ(to_lower("Sr. QA [Remote]"), "sr. qa [remote]");
    EXPECT_EQ(to_upper("sr. qa [remote]"), "SR. QA [REMOTE]");
}

TEST(Unicode, WhiteSpaceIsUnicodeAware)
{
    EXPECT_EQ(collapse_whitespace("\u00a0 Data\u2003\tAnalyst \n"), "Data Analyst");
    EXPECT_EQ(trim("\u3000 x y \u2028"), "x y");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim("  café \u00a0 "), "café");
    EXPECT_EQ(trim("\tx\u00a0"), "x");
    EXPECT_EQ(trim("é"), "é");
    // A lone 0xff byte is not white space, so trim keeps it, while collapse_whitespace replaces it
    // with U+FFFD and treats 0x1f as a space.
    EXPECT_EQ(trim("a \xff "), "a \xff");
    EXPECT_EQ(collapse_whitespace(" a \xff\u00a0b\x1f "), "a \xEF\xBF\xBD b");
    EXPECT_TRUE(is_space(U'\x1f'));
    EXPECT_FALSE(is_space(U'\u200b'));
}

TEST(Unicode, CountsAndCutsByCodePoint)
{
    EXPECT_EQ(code_point_count("aé😀"), 3u);
    EXPECT_EQ(truncate_code_points("aé😀b", 3), "aé😀");
    EXPECT_EQ(to_utf8(to_utf32("ñ😀")), "ñ😀");
    // The invalid byte counts as one code point of its own.
    EXPECT_EQ(
        code_point_count("\xff"
                         "a"),
        2u);
}

} // namespace
} // namespace huntloom::util
