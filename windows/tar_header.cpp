/*
 * Reads the parts of a tar header block that the extractor needs: the octal size field, the
 * all-zero end block, the ustar magic and the name. Every function stays within the fixed field
 * lengths of TarHeaderBlock.
 */
#include "tar_header.h"

#include <cstring>

namespace {

bool isFillByte(char c) { return c == '\0' || c == ' '; }

}  // namespace

bool parseTarSize(const char* field, size_t length, int32_t& out) {
    size_t i = 0;
    while (i < length && isFillByte(field[i])) ++i;
    int32_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        int digit = field[i] - '0';
        // value*8+digit stays within INT32_MAX exactly when value <= (INT32_MAX-digit)/8, so the
        // test comes before the multiplication.
        if (value > (INT32_MAX - digit) / 8) return false;
        value = value * 8 + digit;
    }
    while (i < length && isFillByte(field[i])) ++i;
    // Any character left after the trailing fill rejects the field. A field of fill bytes only
    // parses as 0.
    if (i != length) return false;
    out = value;
    return true;
}

bool isTarEndBlock(const unsigned char* block) {
    static const unsigned char zeros[TAR_BLOCK_SIZE] = {};
    return std::memcmp(block, zeros, TAR_BLOCK_SIZE) == 0;
}

bool hasTarMagic(const TarHeaderBlock& header) {
    return std::memcmp(header.magic, "ustar", 5) == 0;
}

std::string tarHeaderName(const TarHeaderBlock& header) {
    const void* end = std::memchr(header.name, '\0', sizeof header.name);
    size_t length = end ? static_cast<const char*>(end) - header.name : sizeof header.name;
    return std::string(header.name, length);
}
