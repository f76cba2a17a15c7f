/*
 * Parses Java version texts into numbers. The text is split at ".", "_", "-" and "+", and each
 * piece goes through parseLeadingDecimal. majorJavaVersion then picks the feature release from the
 * list.
 */
#include "version_numbers.h"

#include <climits>

static bool isVersionSeparator(char c) {
    return c == '.' || c == '_' || c == '-' || c == '+';
}

int32_t parseLeadingDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Accumulation stops once the value passes INT32_MAX, so int64 never overflows and the
        // clamp below still sees it as too large; e.g. "99999999999" stops at 9999999999 and gives
        // INT32_MAX.
        if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::vector<int32_t> parseVersionNumbers(const std::string& versionText) {
    std::vector<int32_t> numbers;
    size_t start = 0;
    while (start < versionText.size()) {
        // Runs of separators and separators at either end give no empty entries; e.g. "1..8" gives
        // 1, 8.
        if (isVersionSeparator(versionText[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < versionText.size() && !isVersionSeparator(versionText[end])) ++end;
        // A piece with letters gives its leading digits or 0; e.g. "11u" gives 11 and "ea" gives
        // 0.
        numbers.push_back(parseLeadingDecimal(versionText.substr(start, end - start)));
        start = end;
    }
    return numbers;
}

int32_t majorJavaVersion(const std::vector<int32_t>& numbers) {
    if (numbers.empty()) return -1;
    // A lone 1 stays 1.
    if (numbers[0] == 1 && numbers.size() > 1) return numbers[1];
    return numbers[0];
}
