// The walk through a gzip-compressed tar stream: creates the directories and files
// of its entries below the current directory. Its surroundings (log, fatal end,
// cancel flag, progress bar) come in as hooks, so the walk runs the same in the
// launcher and in tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "tar_header.h"
#include "tar_read_ahead.h"

struct TarExtractHooks {
    std::function<void(const std::wstring&)> logMessage;
    std::function<void(const std::wstring&)> logError;
    std::function<void(const std::wstring&)> fatalError;   // does not return in the launcher
    std::function<bool()> isCancelled;
    std::function<void(int)> setProgress;                  // empty: no progress bar
};

struct TarExtraction {
    TarExtractHooks hooks;
    int32_t expectedSize = 0;   // unpacked size, the progress scale; 0 or less: no progress
    int lastPosition = -1;      // unchanged positions are not sent again
};

constexpr unsigned TAR_COPY_CHUNK = 32768;
constexpr int TAR_PROGRESS_FIRST = 100;
constexpr int TAR_PROGRESS_LAST = 200;

// Progress bar position for an unpacked stream position: 100..200, or -1 when the
// expected size gives no scale.
int tarProgressPosition(int64_t streamPosition, int32_t expectedSize);

// Walks the whole stream. True when the end block was reached after at least one
// regular file, or when the cancel flag stopped the walk; false on any failure,
// already logged.
bool extractTarStream(TarInput& stream, TarExtraction& extraction);

bool readTarHeader(TarInput& stream, TarExtraction& extraction, bool& endOk, bool fileSeen,
                   TarHeaderBlock& header);
bool extractTarFile(TarInput& stream, const std::string& path, int32_t size, TarExtraction& extraction);
bool readFully(TarInput& stream, void* buffer, unsigned n);
bool skipStreamBytes(TarInput& stream, int64_t n);
