// Copying the included files out of the launcher into the extraction directory.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include "media_reader.h"

// Copy chunk: large enough to run at disk speed, small enough that a cancel is seen
// within a few milliseconds.
constexpr DWORD COPY_CHUNK_SIZE = 1024 * 1024;

// 0 done or cancelled, 1 read error, 2 write error.
int extractIncludedFile(MediaFile& file, const char* targetPath);
int copyFileData(MediaFile& source, HANDLE target, int64_t length, bool unscramble);
// XOR with the included-file key, a machine word at a time.
void unscrambleBytes(char* data, size_t length);
