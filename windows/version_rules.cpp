/*
 * Turns version strings into lists of numbers and compares them against bounds.
 * parseVersionNumberList feeds two checks: the strict range check, which also refuses beta text,
 * and the lenient check for registry key names. Both call versionWithinBound once against the
 * minimum and once against the maximum.
 */
#include "version_rules.h"

#include <climits>
#include <cstring>

static bool isVersionSeparator(char c) {
    return c == '.' || c == '_' || c == '-' || c == '+';
}

// Decimal prefix of a piece, saturated instead of overflowing.
static int32_t readDecimalPrefix(const char* piece, const char* end) {
    int64_t value = 0;
    for (const char* p = piece; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Stopping at INT32_MAX keeps a long digit run from growing further; "99999999999" gives
        // 2147483647.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

VersionNumberList parseVersionNumberList(const char* text) {
    VersionNumberList numbers;
    if (!text) return numbers;
    const char* p = text;
    while (*p) {
        while (*p && isVersionSeparator(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !isVersionSeparator(*p)) ++p;
        numbers.push_back(readDecimalPrefix(start, p));
    }
    return numbers;
}

bool versionWithinBound(const VersionNumberList& bound, const VersionNumberList& candidate,
                        bool isMaximum, bool stopAtCandidateEnd) {
    // Example: maximum 1 8 and candidate 1 8 0 291 match on both bound numbers, so the loop ends
    // and accepts; candidate 1 9 is refused at the second number since 9 > 8.
    for (size_t i = 0; i < bound.size(); ++i) {
        int32_t value = 0;
        if (i < candidate.size()) {
            value = candidate[i];
        } else if (stopAtCandidateEnd) {
            return true;
        }
        if (value == bound[i]) continue;
        bool beyondBound = isMaximum ? value > bound[i] : value < bound[i];
        return !beyondBound;
    }
    return true;
}

bool isVersionGreater(const char* a, const char* b) {
    VersionNumberList left = parseVersionNumberList(a);
    VersionNumberList right = parseVersionNumberList(b);
    for (size_t i = 0; i < left.size(); ++i) {
        // An equal prefix with a longer left side counts as greater: "1.8.0" is greater than
        // "1.8", while equal lists give false.
        if (i >= right.size()) return true;
        if (left[i] != right[i]) return left[i] > right[i];
    }
    return false;
}

bool isBetaVersionText(const char* text) {
    if (!text) return false;
    return strstr(text, "beta") || strstr(text, "-ea") || strstr(text, "-rc");
}

VersionRefusal checkVersionAgainstRange(const char* text, const VersionNumberList& minimum,
                                        const VersionNumberList& maximum, bool allowBeta) {
    if (!allowBeta && isBetaVersionText(text)) return VersionRefusal::beta;
    VersionNumberList candidate = parseVersionNumberList(text);
    if (!versionWithinBound(minimum, candidate, false, false)) return VersionRefusal::belowMinimum;
    if (!versionWithinBound(maximum, candidate, true, false)) return VersionRefusal::aboveMaximum;
    return VersionRefusal::none;
}

bool isKeyVersionInRange(const char* text, const VersionNumberList& minimum,
                         const VersionNumberList& maximum) {
    VersionNumberList candidate = parseVersionNumberList(text);
    return versionWithinBound(minimum, candidate, false, true) &&
           versionWithinBound(maximum, candidate, true, true);
}

bool isLegacyMinimumVersion(const VersionNumberList& minimum) {
    // Only a bound of the form 1.x with x below 8 qualifies; a single-number bound such as 7 does
    // not.
    return minimum.size() >= 2 && minimum[0] == 1 && minimum[1] < 8;
}
