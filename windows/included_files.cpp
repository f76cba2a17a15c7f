/*
 * Copies an included file from the opened launcher media to a target file. extractIncludedFile
 * reads the stored size, creates the target and hands off to copyFileData. copyFileData reads up
 * to COPY_CHUNK_SIZE at a time, XORs each chunk with the included-file key and writes the whole
 * chunk before the next read. Each read advances the media file's position, so files must be
 * extracted in the order they follow in the stream.
 */
#include "included_files.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "config_store.h"
#include "errors.h"
#include "media_block_format.h"
#include "native_log.h"

void unscrambleBytes(char* data, size_t length) {
    // Multiplying by 0x0101010101010101 copies a one-byte key into all eight byte lanes, so one
    // 64-bit XOR does the work of eight byte XORs; memcpy avoids unaligned access.
    constexpr uint64_t wordKey = 0x0101010101010101ull * INCLUDED_FILE_XOR_KEY;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, data + i, 8);
        word ^= wordKey;
        memcpy(data + i, &word, 8);
    }
    for (; i < length; ++i)
        data[i] = static_cast<char>(data[i] ^ INCLUDED_FILE_XOR_KEY);
}

int copyFileData(MediaFile& source, HANDLE target, int64_t length, bool unscramble) {
    // The buffer is never larger than the file, so small files get small buffers; a negative
    // length gives an empty buffer and the loop does not run.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(length, 0), COPY_CHUNK_SIZE)));
    int64_t copied = 0;
    while (copied < length) {
        DWORD wanted = static_cast<DWORD>(std::min<int64_t>(length - copied, COPY_CHUNK_SIZE));
        DWORD got = 0;
        if (!ReadFile(source.handle, buffer.data(), wanted, &got, nullptr) || got == 0) {
            DWORD error = GetLastError();
            logError(L"ReadFile failed %d %d %I64d", static_cast<int>(got), static_cast<int>(error),
                     static_cast<long long>(copied));
            return 1;
        }
        source.position += got;
        if (unscramble)
            unscrambleBytes(buffer.data(), got);
        DWORD written = 0;
        // WriteFile may write less than asked, so this loop repeats until the chunk is out; a
        // zero-byte write counts as failure so the loop cannot spin forever.
        while (written < got) {
            DWORD step = 0;
            if (!WriteFile(target, buffer.data() + written, got - written, &step, nullptr) || step == 0) {
                DWORD error = GetLastError();
                logError(L"WriteFile failed %d %d", static_cast<int>(got - written), static_cast<int>(error));
                return 2;
            }
            written += step;
        }
        copied += got;
        // A cancel returns 0, the same as success, and leaves the partly written target in place.
        if (isCancelled())
            return 0;
    }
    return 0;
}

int extractIncludedFile(MediaFile& file, const char* targetPath) {
    int64_t size = 0;
    MediaError error = readLong(file, size);
    if (error != MediaError::None)
        fatalError(mediaErrorText(error));
    logMessage(L"extracting %hs (size: %I64d)", targetPath, static_cast<long long>(size));
    // A size of zero or less creates no target file at all.
    if (size <= 0)
        return 0;
    HANDLE target = CreateFileA(targetPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        fatalErrorMessageW(MSG_INTERNAL_ERROR, L"11");
    int result = copyFileData(file, target, size, true);
    CloseHandle(target);
    return result;
}
