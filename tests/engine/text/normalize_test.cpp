/*
 * Name keys ignore case and spacing, keep accented letters, and make STRASSE and straße equal;
 * whitespace normalising trims and collapses newlines and no-break spaces.
 */
#include "engine/text/normalize.h"

#include <gtest/gtest.h>

namespace huntloom::text {
namespace {

TEST(NormalizeName, SpacingAndCaseGiveOneKey)
{
    EXPECT_EQ(normalize_name("  ACME   Robotics\tInc "), normalize_name("acme robotics inc"));
    EXPECT_EQ(normalize_name("Müller  GmbH"), "müller gmbh");
    EXPECT_EQ(normalize_name("STRASSE"), normalize_name("straße"));
    EXPECT_EQ(normalize_whitespace("\n a \u00a0 b \n"), "a b");
    EXPECT_EQ(normalize_whitespace(""), "");
}

} // namespace
} // namespace huntloom::text
