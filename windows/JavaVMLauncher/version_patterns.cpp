/*
 * Decides whether a version-specific option line applies to the runtime's version text, and logs
 * each decision. A pattern is either a glob over the whole text or a numeric range on the major
 * version.
 */
#include "version_patterns.h"

#include "native_log.h"
#include "version_numbers.h"

bool matchesVersionGlob(const std::string& glob, const std::string& text) {
    // Backtracking to the last "*" only: linear in practice, same results as trying
    // every position recursively.
    size_t g = 0, t = 0;
    // starGlob is the glob position just after the latest run of "*" and starText the text
    // position where that star's match ends; npos means no star yet, so a mismatch fails at once.
    size_t starGlob = std::string::npos, starText = 0;
    while (t < text.size()) {
        if (g < glob.size() && glob[g] == '*') {
            while (g < glob.size() && glob[g] == '*') ++g;
            if (g == glob.size()) return true;
            starGlob = g;
            starText = t;
        } else if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
            ++g;
            ++t;
        } else if (starGlob != std::string::npos) {
            g = starGlob;
            // The star takes one more character and matching restarts after it; e.g. "1*8" on
            // "1.8": "8" fails on ".", so the star takes "." and "8" then matches.
            t = ++starText;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

bool matchesVersionPattern(const std::string& pattern, const std::string& versionText) {
    bool matches = false;
    if (!pattern.empty() && pattern[0] == '*') {
        // The leading "*" is only the marker and is dropped, so "*1.8*" is matched as the glob
        // "1.8*" and does not match "11.8".
        matches = matchesVersionGlob(pattern.substr(1), versionText);
    } else {
        size_t dash = pattern.find('-');
        if (dash == std::string::npos) {
            logError(L"expected dash");
        } else {
            int32_t minimum = parseLeadingDecimal(pattern.substr(0, dash));
            int32_t maximum = parseLeadingDecimal(pattern.substr(dash + 1));
            int32_t major = majorJavaVersion(parseVersionNumbers(versionText));
            logMessage(L"checking min %d max %d with %d", minimum, maximum, major);
            // Both bounds are inclusive and an empty bound reads as 0; e.g. "9-17" matches
            // "17.0.2" (major 17) but not "1.8.0_291" (major 8).
            matches = minimum <= major && major <= maximum;
        }
    }
    logMessage(L"checking version %hs %d", pattern.c_str(), matches ? 1 : 0);
    return matches;
}
