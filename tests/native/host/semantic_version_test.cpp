/*
 * Checks that SemanticVersion reads strict version texts, prints them back unchanged and orders
 * them by the precedence rules of Semantic Versioning. parse() answers malformed text with an
 * empty result, so callers test it before use.
 */
#include "host/semantic_version.h"

#include <gtest/gtest.h>

using vellumine::host::SemanticVersion;

TEST(SemanticVersion, ParsesAndPrintsCanonicalTexts)
{
    // 18446744073709551615 is the largest unsigned 64-bit number and must still survive the round
    // trip; one more is refused below instead of wrapping to 0.
    for (const char *text : {"0.3.0", "1.2.3-alpha.1", "1.0.0+build.5", "1.0.0-rc.1+exp.sha.5114f85", "18446744073709551615.0.0"}) {
        const auto version = SemanticVersion::parse(text);
        ASSERT_TRUE(version) << text;
        EXPECT_EQ(version->toString(), text);
    }
    const auto version = SemanticVersion::parse("0.3.0");
    EXPECT_EQ(version->major, 0u);
    EXPECT_EQ(version->minor, 3u);
    EXPECT_EQ(version->patch, 0u);
    EXPECT_TRUE(version->preRelease.empty());
    EXPECT_TRUE(version->build.empty());
}

TEST(SemanticVersion, RefusesMalformedTexts)
{
    // Leading zeros are refused in numeric pre-release parts too, as in "1.2.3-01".
    for (const char *text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
                             "v1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0", "1.2.3-ä"})
        EXPECT_FALSE(SemanticVersion::parse(text)) << text;
}

TEST(SemanticVersion, OrdersByPrecedence)
{
    // Each entry orders strictly before the next one.
    const char *ascending[] = {"0.2.9",       "0.3.0-alpha", "0.3.0-alpha.1", "0.3.0-alpha.beta", "0.3.0-beta",
                               "0.3.0-beta.2", "0.3.0-beta.11", "0.3.0-rc.1", "0.3.0",            "0.3.1",
                               "0.4.0",        "0.10.0",      "1.0.0"};
    // Numeric parts compare as numbers, so "beta.2" comes before "beta.11", although as text it
    // would come after.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = *SemanticVersion::parse(ascending[i]);
        const auto higher = *SemanticVersion::parse(ascending[i + 1]);
        EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(higher, lower) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata takes no part in comparison, so versions with different texts can be equal.
    EXPECT_EQ(*SemanticVersion::parse("0.3.0+a"), *SemanticVersion::parse("0.3.0+b"));
}
