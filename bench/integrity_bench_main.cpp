// Integrity check benchmark: checks a launcher whose block covers 512 MiB with the
// launcher's own reading code (block location, header, CRC-32 of the covered bytes
// from the file), and computes zlib's crc32 over the same bytes in memory, in the
// same run.
//   integrity_bench [rounds]   (default 3)
// Prints both throughputs (best of the rounds) and their ratio.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "integrity_check.h"
#include "media_block_writer.h"
#include "media_reader.h"

namespace {

// The generated data makes up almost all of the covered bytes, and the header's counts in head add
// the rest.
constexpr size_t DATA_SIZE = 512u * 1024 * 1024;

double seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Reads the whole running executable in one ReadFile call; a failed open or a short read returns
// an empty string.
std::string ownImage() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string image;
    HANDLE file = CreateFileW(std::wstring(path, n).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return image;
    LARGE_INTEGER size;
    GetFileSizeEx(file, &size);
    image.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &read, nullptr) || read != image.size())
        image.clear();
    CloseHandle(file);
    return image;
}

// WriteFile takes a DWORD length, so the data goes out in chunks of at most 64 MiB, e.g. 8 calls
// for 512 MiB; the first failed or short write stops the loop.
bool writeAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 64u * 1024 * 1024)), written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written != chunk) return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}

// What checkIntegrity does with the launcher file, without its messages and exit.
bool checkFile(const std::wstring& path, uint32_t& crc) {
    // magic and verify are read but not inspected; these reads, in this order, bring the position
    // to the expected CRC and the covered length that the check uses.
    MediaFile file;
    if (!openMediaFile(path.c_str(), file)) return false;
    int32_t magic = 0, verify = 0, expected = 0;
    int64_t length = 0;
    bool ok = locateMediaBlock(file) == MediaError::None && readInt(file, magic) == MediaError::None &&
              readInt(file, verify) == MediaError::None && readInt(file, expected) == MediaError::None &&
              readLong(file, length) == MediaError::None;
    if (ok) {
        // crc is stored even when the result is incomplete or wrong, so the caller can compare it
        // with its in-memory value; ok needs the whole covered length read and a match with the
        // header's CRC.
        CoveredCrcResult result = crcOfCoveredBytes(file, static_cast<uint64_t>(length), nullptr);
        crc = result.crc;
        ok = result.complete && result.crc == static_cast<uint32_t>(expected);
    }
    closeMediaFile(file);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? _wtoi(argv[1]) : 3;
    // Zero or negative counts, including the 0 that _wtoi returns for non-numeric text, are raised
    // to one round.
    if (rounds < 1) rounds = 1;
    std::vector<unsigned char> data(DATA_SIZE);
    uint32_t seed = 12345;
    // A fixed-seed linear congruential fill makes the same 512 MiB on every run.
    for (size_t i = 0; i < data.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        std::memcpy(&data[i], &seed, 4);
    }

    // A block without entries whose covered bytes are the header's counts and the data.
    MediaBlockSpec spec;
    // Cutting the first MEDIA_HEADER_SIZE bytes from the block of an empty spec leaves the part
    // that the CRC covers.
    const std::string head = buildMediaBlock(spec).substr(MEDIA_HEADER_SIZE);
    // The CRC chains zlib's initial value, then head, then data, in the order the bytes lie in the
    // file; crc32_z takes a size_t length for the 512 MiB buffer.
    uLong expected = crc32(0L, Z_NULL, 0);
    expected = crc32(expected, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
    expected = crc32_z(expected, data.data(), data.size());
    spec.crc = static_cast<uint32_t>(expected);
    // The covered length is head.size() + 536870912, which reaches from the header's counts to the
    // end of the appended data.
    spec.coveredLength = static_cast<int64_t>(head.size() + data.size());
    std::string launcher, error;
    // The image plus the block is built in memory, and the data is written right after it, so the
    // covered bytes run on into the data.
    if (!appendMediaBlock(ownImage(), spec, launcher, error)) {
        std::fprintf(stderr, "cannot build the launcher: %s\n", error.c_str());
        return 1;
    }
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring path = std::wstring(temp) + L"qvl-integrity-bench-" + std::to_wstring(GetCurrentProcessId()) +
                              L".exe";
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Short-circuit evaluation stops at the first failed write, and the handle is closed whether
    // or not the writes succeeded.
    bool written = out != INVALID_HANDLE_VALUE && writeAll(out, launcher.data(), launcher.size()) &&
                   writeAll(out, reinterpret_cast<const char*>(data.data()), data.size());
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!written) {
        std::fprintf(stderr, "cannot write the benchmark launcher\n");
        // A partly written file is deleted before the error return.
        DeleteFileW(path.c_str());
        return 1;
    }

    // 1e30 is larger than any measured time, so the first round's times replace it.
    double bestCheck = 1e30, bestMemory = 1e30;
    bool agree = true;
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER start, end;
        uint32_t fileCrc = 0;
        QueryPerformanceCounter(&start);
        bool intact = checkFile(path, fileCrc);
        QueryPerformanceCounter(&end);
        bestCheck = std::min(bestCheck, seconds(start, end));
        // agree gathers every round, so one failed check or one CRC mismatch makes the exit code 1
        // after the numbers are printed.
        agree = agree && intact;

        QueryPerformanceCounter(&start);
        // Each round repeats the in-memory CRC and times it on its own.
        uLong memoryCrc = crc32(0L, Z_NULL, 0);
        memoryCrc = crc32(memoryCrc, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
        memoryCrc = crc32_z(memoryCrc, data.data(), data.size());
        QueryPerformanceCounter(&end);
        bestMemory = std::min(bestMemory, seconds(start, end));
        agree = agree && static_cast<uint32_t>(memoryCrc) == fileCrc;
    }
    DeleteFileW(path.c_str());

    const double mib = static_cast<double>(head.size() + data.size()) / (1024.0 * 1024.0);
    std::printf("covered bytes: %.1f MiB, best of %d rounds\n", mib, rounds);
    std::printf("integrity check (launcher code, from the file): %.3f s, %.0f MiB/s\n", bestCheck, mib / bestCheck);
    std::printf("zlib crc32 in memory:                           %.3f s, %.0f MiB/s\n", bestMemory, mib / bestMemory);
    // mib cancels out, so the figure is bestMemory / bestCheck × 100, e.g. 0.1 s in memory against
    // 0.4 s for the check gives 25 %.
    std::printf("check speed / raw crc32 speed: %.0f %%\n", 100.0 * bestMemory / bestCheck);
    if (!agree) {
        std::fprintf(stderr, "the check and crc32 disagree\n");
        return 1;
    }
    return 0;
}
