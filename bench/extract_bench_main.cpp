// Extraction benchmark: extracts 256 MiB of included files from a launcher with an
// appended block, and copies the same bytes with plain file copies, in the same run.
//   extract_bench [rounds]   (default 6)
// Prints both throughputs (best of the rounds) and their ratio.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "config_store.h"
#include "launcher_context.h"
#include "media_block_writer.h"

namespace {

// 64 files of 4 MiB each give the 256 MiB that each side moves per round, and the printed MiB
// figure is derived from these two constants.
constexpr int FILE_COUNT = 64;
constexpr size_t FILE_SIZE = 4u * 1024 * 1024;

// Divides the tick difference by the counter frequency, e.g. 30,000,000 ticks at 10,000,000 ticks
// per second give 3.0 s.
double seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Empties a target between rounds so the next round writes new files; subdirectories are skipped,
// and a directory that cannot be listed is left as it is.
void emptyDirectory(const std::wstring& directory) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((directory + L"\\" + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Replaces any existing file and reports success only when the single WriteFile call wrote every
// byte.
bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? _wtoi(argv[1]) : 6;
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // The process id in the name keeps the scratch directories of concurrent runs apart.
    std::wstring base = std::wstring(temp) + L"qvl-extract-bench-" + std::to_wstring(GetCurrentProcessId());
    std::wstring sources = base + L"\\src", copies = base + L"\\copy", extracted = base + L"\\extract";
    // base comes first in the list because the other three directories are created inside it.
    for (const std::wstring& dir : {base, sources, copies, extracted})
        CreateDirectoryW(dir.c_str(), nullptr);

    // The same bytes go into the block and into the plain source files.
    std::wstring launcher = base + L"\\launcher.exe";
    {
        MediaBlockSpec spec;
        // The fixed seed makes every run generate the same bytes, and each 4-byte step advances a
        // linear congruential state so the content is not all zeros.
        uint32_t state = 12345;
        for (int i = 0; i < FILE_COUNT; ++i) {
            std::string content(FILE_SIZE, '\0');
            for (size_t j = 0; j < content.size(); j += 4) {
                state = state * 1664525u + 1013904223u;
                memcpy(&content[j], &state, 4);
            }
            std::wstring name = L"file" + std::to_wstring(i) + L".bin";
            if (!writeFile(sources + L"\\" + name, content)) {
                fwprintf(stderr, L"cannot write the source files\n");
                return 1;
            }
            // The content is moved into the spec only after the same bytes were written as a
            // source file, so the block entry and the plain file match.
            spec.includedFiles.push_back({"file" + std::to_string(i) + ".bin", std::move(content), std::nullopt});
        }
        wchar_t self[MAX_PATH];
        // The running benchmark executable is passed as the image, and the block built from spec
        // goes into base\launcher.exe.
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::string error;
        if (!writeLauncherWithBlock(self, launcher, spec, error)) {
            fwprintf(stderr, L"cannot write the launcher: %hs\n", error.c_str());
            return 1;
        }
    }

    // The configuration, the messages and the extraction directory are all set from the written
    // launcher before any timed extraction starts.
    loadConfigFrom(launcher.c_str());
    loadMessagesFrom(launcher.c_str(), nullptr);
    launcherContext.extractionDirectory = narrowToSharedBuffer(extracted.c_str());

    // For example, 64 × 4194304 / 1048576 = 256.
    double mib = static_cast<double>(FILE_COUNT) * FILE_SIZE / (1024.0 * 1024.0);
    std::vector<double> extractTimes, copyTimes;
    // Alternate the order, so that neither side always runs while the other's writes
    // are still being flushed; the best round of each counts.
    auto extract = [&]() -> double {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        // A nonzero result ends the whole benchmark with exit(1), which leaves the scratch
        // directory behind.
        int result = extractIncludedFilesFrom(launcher.c_str(), false);
        QueryPerformanceCounter(&end);
        if (result != 0) {
            fwprintf(stderr, L"extraction failed: %d\n", result);
            exit(1);
        }
        return seconds(start, end);
    };
    auto copy = [&]() -> double {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < FILE_COUNT; ++i) {
            std::wstring name = L"\\file" + std::to_wstring(i) + L".bin";
            // FALSE lets CopyFileW overwrite an existing target.
            if (!CopyFileW((sources + name).c_str(), (copies + name).c_str(), FALSE)) {
                fwprintf(stderr, L"copy failed: %lu\n", GetLastError());
                exit(1);
            }
        }
        QueryPerformanceCounter(&end);
        return seconds(start, end);
    };
    for (int round = 0; round < rounds; ++round) {
        // Even rounds extract first and odd rounds copy first.
        if (round % 2 == 0) {
            extractTimes.push_back(extract());
            copyTimes.push_back(copy());
        } else {
            copyTimes.push_back(copy());
            extractTimes.push_back(extract());
        }
        emptyDirectory(extracted);
        emptyDirectory(copies);
        wprintf(L"round %d: extract %.3f s, copy %.3f s\n", round + 1, extractTimes.back(), copyTimes.back());
    }
    // Each side's smallest time is taken on its own, so the two best times may come from different
    // rounds.
    double extractBest = *std::min_element(extractTimes.begin(), extractTimes.end());
    double copyBest = *std::min_element(copyTimes.begin(), copyTimes.end());
    wprintf(L"%d included files, %.0f MiB\n", FILE_COUNT, mib);
    wprintf(L"extract: %.3f s (%.0f MiB/s)\n", extractBest, mib / extractBest);
    wprintf(L"copy:    %.3f s (%.0f MiB/s)\n", copyBest, mib / copyBest);
    // A ratio above 1 means extraction was slower, e.g. 2.0 s against 1.0 s prints 2.00.
    wprintf(L"ratio extract/copy: %.2f\n", extractBest / copyBest);

    // Files go before directories and base goes last, because RemoveDirectoryW removes only empty
    // directories.
    emptyDirectory(sources);
    DeleteFileW(launcher.c_str());
    for (const std::wstring& dir : {sources, copies, extracted, base})
        RemoveDirectoryW(dir.c_str());
    return 0;
}
