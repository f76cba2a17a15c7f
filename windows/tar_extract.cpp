/*
 * Unpacks a tar stream read through TarInput into the current directory. extractTarStream reads
 * each header with readTarHeader and hands it to processEntry. That resolves the path, following a
 * GNU long name through readEntryPath, and checks it with checkTarEntryPath. It then creates a
 * directory, writes a file through extractTarFile or skips the data, and finally skips the padding
 * to the next 512-byte block. All reporting goes through the hooks in TarExtraction. Progress is
 * the stream position measured against expectedSize.
 */
#include "tar_extract.h"

#include <windows.h>
#include <direct.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "tar_entry_path.h"

namespace {

constexpr int FORMAT_BUFFER_CHARS = 6000;
constexpr uint64_t PROGRESS_INTERVAL_MS = 200;

std::wstring formatText(const wchar_t* format, ...) {
    wchar_t buffer[FORMAT_BUFFER_CHARS];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, FORMAT_BUFFER_CHARS, format, args);
    va_end(args);
    // A negative result means the output did not fit, and the buffer may not be terminated, so the
    // last character is forced to NUL.
    if (n < 0) buffer[FORMAT_BUFFER_CHARS - 1] = L'\0';   // truncated
    return buffer;
}

void logText(const TarExtraction& extraction, const std::wstring& text) {
    if (extraction.hooks.logMessage) extraction.hooks.logMessage(text);
}

void logFailure(const TarExtraction& extraction, const std::wstring& text) {
    if (extraction.hooks.logError) extraction.hooks.logError(text);
}

bool cancelled(const TarExtraction& extraction) {
    return extraction.hooks.isCancelled && extraction.hooks.isCancelled();
}

void sendProgress(TarInput& stream, TarExtraction& extraction) {
    if (!extraction.hooks.setProgress) return;
    int position = tarProgressPosition(tarPosition(stream), extraction.expectedSize);
    // A missing scale (-1) or an unchanged position sends nothing, so the hook is called only when
    // the bar would move.
    if (position < 0 || position == extraction.lastPosition) return;
    extraction.lastPosition = position;
    extraction.hooks.setProgress(position);
}

// The path of the entry whose header is in `header`; for a GNU long name it reads
// the name and the header that follows, so that `header` and `size` then describe
// the entry itself. False ends the walk.
bool readEntryPath(TarInput& stream, TarExtraction& extraction, bool& endOk, bool fileSeen,
                   TarHeaderBlock& header, int32_t& size, std::string& path) {
    if (header.typeflag != TAR_TYPE_LONG_NAME) {
        // The name field is converted to backslashes, which checkTarEntryPath then expects with
        // its default separator.
        path = tarHeaderName(header);
        std::replace(path.begin(), path.end(), '/', '\\');
        return true;
    }
    // Long names must fit the same 1 to 5999 limit as any checked path, which also bounds the
    // allocation.
    if (size < 1 || size > static_cast<int32_t>(TAR_MAX_PATH_LENGTH)) {
        logFailure(extraction, L"invalid long TAR file name");
        return false;
    }
    path.resize(size);
    if (!readFully(stream, path.data(), size)) {
        logFailure(extraction, L"gzread failed for long file name");
        return false;
    }
    path.resize(strnlen(path.data(), path.size()));   // GNU tar stores the NUL too
    if (!skipStreamBytes(stream, tarPaddingAfter(size))) {
        logFailure(extraction, L"unexpected eof after long file name");
        return false;
    }
    // The real entry's header follows the name data. Its size replaces the long name's size.
    // Example: a 120-byte name, then 392 bytes of padding, then this header.
    if (!readTarHeader(stream, extraction, endOk, fileSeen, header)) return false;
    if (!parseTarSize(header.size, sizeof header.size, size)) {
        logFailure(extraction, L"invalid TAR entry size");
        return false;
    }
    return true;
}

// One entry after its header. False ends the walk.
bool processEntry(TarInput& stream, TarExtraction& extraction, bool& endOk, bool& fileSeen,
                  TarHeaderBlock& header) {
    int32_t size = 0;
    if (!parseTarSize(header.size, sizeof header.size, size)) {
        logFailure(extraction, L"invalid TAR entry size");
        return false;
    }
    std::string path;
    if (!readEntryPath(stream, extraction, endOk, fileSeen, header, size, path)) return false;

    // A rejected path still has its data skipped, so the walk continues at the next header.
    if (!checkTarEntryPath(path)) {
        logText(extraction, formatText(L"skipping invalid TAR entry path %hs", path.c_str()));
        if (!skipStreamBytes(stream, size)) {
            logFailure(extraction, L"unexpected eof in skipped TAR entry");
            return false;
        }
    } else if (header.typeflag == TAR_TYPE_DIRECTORY) {
        // Any _mkdir failure is ignored here.
        _mkdir(path.c_str());   // an existing directory is fine
        // tar writes no data for directories; should an archive carry some, it is
        // skipped so that the next header is read from its block boundary.
        if (!skipStreamBytes(stream, size)) {
            logFailure(extraction, L"unexpected eof in TAR entry");
            return false;
        }
    } else if (header.typeflag == TAR_TYPE_FILE) {
        // Sent before each file, so a run of small files still moves the bar.
        sendProgress(stream, extraction);
        if (!extractTarFile(stream, path, size, extraction)) {
            logFailure(extraction, L"extract file failed");
            return false;
        }
        fileSeen = true;
        // The padding is not skipped; extractTarStream sees the cancel flag and stops without
        // reading further.
        if (cancelled(extraction)) return true;   // the stream stands inside the file
    } else if (!skipStreamBytes(stream, size)) {
        logFailure(extraction, L"unexpected eof in TAR entry");
        return false;
    }

    // Example: a 1000-byte entry is followed by 24 bytes of padding, reaching 1024.
    if (!skipStreamBytes(stream, tarPaddingAfter(size))) {
        logFailure(extraction, L"unexpected eof after TAR entry");
        return false;
    }
    return true;
}

}  // namespace

// Example: position 50 with an expected size of 200 gives a fraction of 0.25 and position 125. A
// stream longer than expected stays at 200.
int tarProgressPosition(int64_t streamPosition, int32_t expectedSize) {
    if (expectedSize <= 0) return -1;
    float fraction = static_cast<float>(streamPosition) / static_cast<float>(expectedSize);
    // Clamped before the conversion: a float beyond the int range has no defined result.
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    return TAR_PROGRESS_FIRST + static_cast<int>(fraction * 100.0f);
}

// tarRead may return fewer bytes than asked for, so this loops. A result of 0 or less means end or
// error and fails the whole read.
bool readFully(TarInput& stream, void* buffer, unsigned n) {
    char* out = static_cast<char*>(buffer);
    while (n > 0) {
        int got = tarRead(stream, out, n);
        if (got <= 0) return false;
        out += got;
        n -= static_cast<unsigned>(got);
    }
    return true;
}

// Skips in chunks through a stack buffer. A count of zero or less returns true at once.
bool skipStreamBytes(TarInput& stream, int64_t n) {
    char buffer[TAR_COPY_CHUNK];
    while (n > 0) {
        unsigned chunk = static_cast<unsigned>(std::min<int64_t>(n, TAR_COPY_CHUNK));
        if (!readFully(stream, buffer, chunk)) return false;
        n -= chunk;
    }
    return true;
}

bool readTarHeader(TarInput& stream, TarExtraction& extraction, bool& endOk, bool fileSeen,
                   TarHeaderBlock& header) {
    if (!readFully(stream, &header, TAR_BLOCK_SIZE)) {
        logFailure(extraction, L"unexpected eof");
        return false;
    }
    // The end block also returns false, but it sets endOk when a file came before it. That is how
    // the caller tells a proper end from a failure.
    if (isTarEndBlock(reinterpret_cast<const unsigned char*>(&header))) {
        endOk = fileSeen;
        return false;
    }
    if (!hasTarMagic(header)) {
        logFailure(extraction, L"no magic number");
        return false;
    }
    return true;
}

// On cancellation the partly written file is closed and true is returned.
bool extractTarFile(TarInput& stream, const std::string& path, int32_t size, TarExtraction& extraction) {
    logText(extraction, formatText(L"extracting %hs (size %d)", path.c_str(), size));
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        std::wstring text = formatText(L"Could not open file %hs\n", path.c_str());
        logFailure(extraction, text);
        // Also raised as a fatal error, because an unwritable target means the extraction cannot
        // finish.
        if (extraction.hooks.fatalError) extraction.hooks.fatalError(text);
        return false;
    }
    char buffer[TAR_COPY_CHUNK];
    int32_t written = 0;
    uint64_t lastTick = 0;
    bool writeFailed = false;
    while (written < size) {
        if (cancelled(extraction)) {
            fclose(file);
            return true;
        }
        unsigned chunk = static_cast<unsigned>(std::min<int32_t>(size - written, TAR_COPY_CHUNK));
        int got = tarRead(stream, buffer, chunk);
        // End of data stops the copy; the short count is reported below as a size mismatch.
        if (got <= 0) break;
        size_t put = fwrite(buffer, 1, static_cast<size_t>(got), file);
        written += got;
        if (put != static_cast<size_t>(got) || ferror(file)) {
            writeFailed = true;
            break;
        }
        uint64_t now = GetTickCount64();
        // Progress at most about every 200 ms. lastTick starts at 0, so the first chunk reports.
        if (now - lastTick > PROGRESS_INTERVAL_MS) {
            lastTick = now;
            sendProgress(stream, extraction);
        }
    }
    if (ferror(file)) writeFailed = true;
    if (fclose(file) != 0) writeFailed = true;   // the last buffered write can fail here
    if (writeFailed) {
        logFailure(extraction, L"stream error");
        return false;
    }
    // Reached only when tarRead ended early without a write error.
    if (written < size) {
        logFailure(extraction, formatText(L"sizes don't match: %d, %d", written, size));
        return false;
    }
    return true;
}

bool extractTarStream(TarInput& stream, TarExtraction& extraction) {
    bool endOk = false;
    bool fileSeen = false;
    TarHeaderBlock header;
    bool more = readTarHeader(stream, extraction, endOk, fileSeen, header);
    while (more) {
        if (!processEntry(stream, extraction, endOk, fileSeen, header)) break;
        // Cancellation returns true before the final result is logged.
        if (cancelled(extraction)) return true;
        more = readTarHeader(stream, extraction, endOk, fileSeen, header);
    }
    if (endOk)
        logText(extraction, L"untaring JRE was successful");
    else
        logFailure(extraction, L"untaring JRE was unsuccessful");
    return endOk;
}
