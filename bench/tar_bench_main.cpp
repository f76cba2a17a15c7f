// Unpacks a runtime archive with the launcher's reader and prints the time taken.
//   tar_bench <archive> <target directory> <unpacked size>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tar_reader.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tar_bench <archive> <target directory> <unpacked size>\n");
        return 64;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool ok = untarJre(argv[1], argv[2], nullptr, std::atoi(argv[3]));
    QueryPerformanceCounter(&end);
    double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("untarJre %s in %.0f ms\n", ok ? "succeeded" : "failed", ms);
    return ok ? 0 : 1;
}
