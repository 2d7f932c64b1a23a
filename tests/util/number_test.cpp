/*
 * Checks that parse_int, parse_unsigned and parse_port accept only whole decimal text in range:
 * spaces, a plus sign, hex, fractions and one past the maximum are refused, as are ports 0 and
 * 65536.
 */
#include "util/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace huntloom::util {
namespace {

TEST(Number, WholeTextOrNothing)
{
    EXPECT_EQ(parse_int("42"), 42);
    EXPECT_EQ(parse_int("-7"), -7);
    EXPECT_EQ(parse_int("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    for (const char* bad : {"", " 1", "1 ", "1x", "+1", "0x10", "9223372036854775808", "1.0"}) {
        EXPECT_FALSE(parse_int(bad).has_value()) << bad;
    }
    EXPECT_EQ(parse_unsigned("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(parse_unsigned("-1").has_value());
    EXPECT_EQ(parse_port("8080"), 8080);
    for (const char* bad : {"0", "65536", "-80", "99999999999"}) {
        EXPECT_FALSE(parse_port(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace huntloom::util
