#include "util/unicode.h"

#include <gtest/gtest.h>

namespace huntloom::util {
namespace {

TEST(Unicode, FoldingAndNormalisation)
{
    EXPECT_EQ(casefold("Straße ÉCOLE"), casefold("STRASSE école"));
    EXPECT_EQ(to_lower("ÀB"), "àb");
    EXPECT_EQ(strip_accents("Café Zürich"), "Cafe Zurich");
    EXPECT_EQ(nfkc("ｆｕｌｌ"), "full");
}

TEST(Unicode, WhiteSpaceIsUnicodeAware)
{
    EXPECT_EQ(collapse_whitespace("\u00a0 Data\u2003\tAnalyst \n"), "Data Analyst");
    EXPECT_EQ(trim("\u3000 x y \u2028"), "x y");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_TRUE(is_space(U'\x1f'));
    EXPECT_FALSE(is_space(U'\u200b'));
}

TEST(Unicode, CountsAndCutsByCodePoint)
{
    EXPECT_EQ(code_point_count("aé😀"), 3u);
    EXPECT_EQ(truncate_code_points("aé😀b", 3), "aé😀");
    EXPECT_EQ(to_utf8(to_utf32("ñ😀")), "ñ😀");
    EXPECT_EQ(
        code_point_count("\xff"
                         "a"),
        2u);
}

} // namespace
} // namespace huntloom::util
