// Unpacks a runtime archive with the launcher's reader and prints the time taken.
//   tar_bench <archive> <target directory> <unpacked size> [--no-log]
// --no-log runs the same archive walk without the native log, to tell the reader's
// own cost from the log's.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tar_extract.h"
#include "tar_reader.h"

namespace {

bool walkWithoutLog(const char* archive, const char* target, int32_t expectedSize) {
    gzFile stream = gzopen(archive, "rb");
    if (!stream) return false;
    gzbuffer(stream, 256 * 1024);
    if (!SetCurrentDirectoryA(target)) {
        gzclose(stream);
        return false;
    }
    TarExtraction extraction;
    extraction.expectedSize = expectedSize;
    bool ok;
    {
        TarInput input(stream);
        ok = extractTarStream(input, extraction);
    }
    gzclose(stream);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "--no-log") == 0)) {
        std::fprintf(stderr, "usage: tar_bench <archive> <target directory> <unpacked size> [--no-log]\n");
        return 64;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool ok = argc == 5 ? walkWithoutLog(argv[1], argv[2], std::atoi(argv[3]))
                        : untarJre(argv[1], argv[2], nullptr, std::atoi(argv[3]));
    QueryPerformanceCounter(&end);
    double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("%s in %.0f ms\n", ok ? "succeeded" : "failed", ms);
    return ok ? 0 : 1;
}
