// Unpacking of the included Java runtime ("jre.tar.gz") into its directory.
#pragma once
#include <windows.h>
#include <cstdint>

// Unpacks the gzip-compressed tar archive into targetDirectory (both relative to
// or absolute in the current directory), moving the progress bar of `window`
// (none: nullptr) from 100 to 200 on the scale expectedSize. True when the archive
// was complete and held a file, or when the cancel flag stopped it; false on any
// failure, already logged. A file that cannot be created ends the process.
bool untarJre(const char* archivePath, const char* targetDirectory, HWND window, int32_t expectedSize);
