/*
 * Tests the version rules used to choose a runtime. Version text is split into a list of numbers,
 * and a version is checked against an inclusive minimum and maximum, with pre-release builds
 * refused unless allowed. Registry key names are compared only to their own length, and one
 * version string is tested as greater than another. The last check finds minimums below 1.8. The
 * range cases build their bounds with the same parser they test.
 */
#include <gtest/gtest.h>

#include "version_rules.h"

TEST(VersionNumberList, SplitsAtEverySeparator) {
    // Every run of separators (".", "_", "+", "-") starts a new number, and runs make no empty
    // numbers. A part with no leading digits counts as 0, as in "zulu-17" giving {0, 17}. Digits
    // followed by a letter keep only that decimal prefix, and a value past the int range is
    // clamped to 2147483647.
    struct Case { const char* text; VersionNumberList expected; } cases[] = {
        {"1.8.0_202", {1, 8, 0, 202}},
        {"9", {9}},
        {"11.0.20", {11, 0, 20}},
        {"21.0.2", {21, 0, 2}},
        {"25.0.1+8", {25, 0, 1, 8}},
        {"17.0.2+8", {17, 0, 2, 8}},
        {"11-ea", {11, 0}},
        {"1.9.0-beta", {1, 9, 0, 0}},
        {"1..8__0", {1, 8, 0}},          // runs of separators make no empty number
        {".17.", {17}},
        {"zulu-17", {0, 17}},
        {"17b3", {17}},                  // decimal prefix only
        {"99999999999.1", {2147483647, 1}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseVersionNumberList(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(VersionRules, RangeChecks) {
    struct Case { const char* minimum; const char* maximum; const char* version; bool beta; VersionRefusal expected; };
    const Case cases[] = {
        {"1.8", "1.8", "1.8.0_291", false, VersionRefusal::none},
        {"1.8", "1.8", "9.0.4", false, VersionRefusal::aboveMaximum},
        {"1.8", "1.8", "1.7.0_80", false, VersionRefusal::belowMinimum},
        {"1.8.0_20", "", "1.8.0", false, VersionRefusal::belowMinimum},  // missing number counts as 0
        {"1.8.0_20", "", "1.8.0_20", false, VersionRefusal::none},       // bounds are inclusive
        {"", "", "1.1", false, VersionRefusal::none},                    // empty bounds accept all
        {"11", "17", "17.0.9", false, VersionRefusal::none},
        {"11", "17", "21.0.2", false, VersionRefusal::aboveMaximum},
        {"11", "", "25.0.1+8", false, VersionRefusal::none},
        {"17", "", "17-ea", false, VersionRefusal::beta},
        {"17", "", "17-ea", true, VersionRefusal::none},
        {"18", "", "17-ea", true, VersionRefusal::belowMinimum},         // beta allowed, range still applies
        {"", "", "1.9.0-beta", false, VersionRefusal::beta},
        {"", "", "21-rc", false, VersionRefusal::beta},
        {"", "", "21-RC", false, VersionRefusal::none},                  // case-sensitive
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkVersionAgainstRange(c.version, parseVersionNumberList(c.minimum),
                                           parseVersionNumberList(c.maximum), c.beta),
                  c.expected)
            << c.minimum << " <= " << c.version << " <= " << c.maximum;
    }
}

TEST(VersionRules, KeyNamesCompareOnlyAsFarAsTheyGo) {
    // A key name is compared only as far as its own numbers go. "1.8" meets the truncated minimum
    // 1.8 and passes, while "17.0.3" exceeds 17.0.2 and fails.
    VersionNumberList minimum = parseVersionNumberList("1.8.0_20");
    VersionNumberList maximum = parseVersionNumberList("17.0.2");
    EXPECT_TRUE(isKeyVersionInRange("1.8", minimum, maximum));     // 1.8 might hold 1.8.0_20+
    EXPECT_TRUE(isKeyVersionInRange("17", minimum, maximum));
    EXPECT_FALSE(isKeyVersionInRange("1.7", minimum, maximum));
    EXPECT_FALSE(isKeyVersionInRange("21", minimum, maximum));
    EXPECT_FALSE(isKeyVersionInRange("17.0.3", minimum, maximum));
    // The full rule refuses what the key rule lets through.
    EXPECT_EQ(checkVersionAgainstRange("1.8", minimum, maximum, false), VersionRefusal::belowMinimum);
}

TEST(VersionRules, Greater) {
    // A longer list with an equal prefix counts as greater, so "1.8.0" beats "1.8". Numbers are
    // compared as values, so 21.0.2 is below 21.0.10. Empty text or null is never greater.
    struct Case { const char* a; const char* b; bool greater; } cases[] = {
        {"1.8.0", "1.8", true},
        {"1.8", "1.8.0", false},
        {"17", "17", false},
        {"17", "1.8.0_202", true},
        {"1.8.0_202", "17", false},
        {"21.0.2", "21.0.10", false},   // numbers, not text
        {"", "1", false},
        {"1", "", true},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isVersionGreater(c.a, c.b), c.greater)
            << (c.a ? c.a : "(null)") << " > " << (c.b ? c.b : "(null)");
    }
}

TEST(VersionRules, LegacyMinimum) {
    // Minimums of the 1.x form below 1.8 count as legacy. A bare "1", a modern number or an empty
    // list does not.
    EXPECT_TRUE(isLegacyMinimumVersion(parseVersionNumberList("1.6")));
    EXPECT_TRUE(isLegacyMinimumVersion(parseVersionNumberList("1.7.0_80")));
    EXPECT_FALSE(isLegacyMinimumVersion(parseVersionNumberList("1.8.0_20")));
    EXPECT_FALSE(isLegacyMinimumVersion(parseVersionNumberList("11")));
    EXPECT_FALSE(isLegacyMinimumVersion(parseVersionNumberList("1")));
    EXPECT_FALSE(isLegacyMinimumVersion(parseVersionNumberList("")));
}
