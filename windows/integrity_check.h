// The integrity check of the appended data: a CRC-32 over the bytes the block's
// header covers.
#pragma once
#include <windows.h>
#include <cstdint>
#include <functional>

#include "media_reader.h"

struct CoveredCrcResult {
    bool complete = false;      // all covered bytes were read
    uint32_t crc = 0;
    uint64_t bytesRead = 0;
    DWORD lastRead = 0;         // size of the failed read
    DWORD error = 0;            // system error of the failed read
};

// CRC-32 (zlib's) of the next `length` bytes of the file, read in large blocks;
// `progress` gets each new percentage 0..100.
CoveredCrcResult crcOfCoveredBytes(MediaFile& file, uint64_t length, const std::function<void(int)>& progress);

// Returns only when the data is intact or was not to be checked; otherwise ends the
// process (MSG_DATA_CORRUPT, or MSG_INTERNAL_ERROR "34" for a file cut short).
void checkIntegrity(HWND window);
