// Header blocks of the runtime archive (a gzip-compressed GNU/ustar tar stream).
// Portable: the macOS launcher reads the same archives with these functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int TAR_BLOCK_SIZE = 512;

// Only the fields the readers use are named; the rest is left as filler.
struct TarHeaderBlock {
    char name[100];       // entry path, NUL-terminated unless all 100 bytes are used
    char mode[8];         // octal permission bits
    char owner[8];
    char group[8];
    char size[12];        // octal data length
    char mtime[12];
    char checksum[8];
    char typeflag;
    char linkname[100];   // symbolic link target
    char magic[5];        // "ustar" (POSIX: then NUL, GNU: then blanks)
    char rest[250];
};
static_assert(sizeof(TarHeaderBlock) == TAR_BLOCK_SIZE, "a tar header is one block");

constexpr char TAR_TYPE_FILE = '0';
constexpr char TAR_TYPE_DIRECTORY = '5';
constexpr char TAR_TYPE_LONG_NAME = 'L';

// Octal number with optional leading and trailing NULs or blanks, as written by tar.
// False for any other character and for values above 2147483647 (so also for the
// base-256 form that tar uses for entries of 8 GiB and more).
bool parseTarSize(const char* field, size_t length, int32_t& out);

bool isTarEndBlock(const unsigned char* block);    // all 512 bytes zero
bool hasTarMagic(const TarHeaderBlock& header);    // "ustar" at offset 257

// The name field up to its first NUL (at most 100 bytes).
std::string tarHeaderName(const TarHeaderBlock& header);

// Bytes of padding after size bytes of data, up to the next block boundary.
inline int32_t tarPaddingAfter(int32_t size) {
    int32_t r = size % TAR_BLOCK_SIZE;
    return r == 0 ? 0 : TAR_BLOCK_SIZE - r;
}
