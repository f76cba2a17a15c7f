// Layout constants of the MediaBlock appended to a launcher. Shared by the launcher's
// reader and the block writer in tools/, so plain C++ without system headers.
#pragma once
#include <cstdint>

constexpr uint32_t MEDIA_MAGIC = 0xE8E413D5u;
// Size of the magic, verify flag, CRC-32 and covered length; the CRC covers what follows.
constexpr int MEDIA_HEADER_SIZE = 20;
// Every content byte of an included file is stored XOR this value.
constexpr uint8_t INCLUDED_FILE_XOR_KEY = 0x5A;
