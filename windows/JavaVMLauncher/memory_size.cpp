/*
 * Parses memory sizes made of decimal digits with an optional binary suffix, and checks each step
 * against int64 overflow.
 */
#include "memory_size.h"

int64_t parseMemorySize(const std::string& text) {
    size_t i = 0;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        int digit = text[i] - '0';
        // The check comes before multiplying, so value * 10 + digit can never pass INT64_MAX.
        if (value > (INT64_MAX - digit) / 10) return -1;
        value = value * 10 + digit;
        ++i;
    }
    // Rejects a text without leading digits and one with more than one trailing character, such as
    // "k" or "12kb".
    if (i == 0 || text.size() - i > 1) return -1;
    if (i == text.size()) return value;
    int shift;
    switch (text[i]) {
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: return -1;
    }
    if (value > (INT64_MAX >> shift)) return -1;
    // For example, "512k" gives 512 << 10 = 524288, and "2m" gives 2097152.
    return value << shift;
}
