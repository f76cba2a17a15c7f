/*
 * Verifies the data appended to the launcher. checkIntegrity opens the launcher file, finds the
 * media block and reads a magic number and a verify flag. When checking applies, it also reads the
 * expected CRC and the covered length, and crcOfCoveredBytes reads that many bytes while moving
 * progress bar 1001. A mismatch shows a message box and exits with code 1.
 */
#include "integrity_check.h"

#include <commctrl.h>
#include <zlib.h>

#include <vector>

#include "errors.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "media_block_format.h"
#include "message_ids.h"
#include "messages.h"
#include "native_log.h"

// Large reads keep the check near the speed of crc32 itself.
constexpr DWORD kCrcReadSize = 1 << 20;

CoveredCrcResult crcOfCoveredBytes(MediaFile& file, uint64_t length, const std::function<void(int)>& progress) {
    CoveredCrcResult result;
    std::vector<unsigned char> buffer(kCrcReadSize);
    // crc32 with a null buffer returns zlib's starting value, so the running CRC can be extended
    // one chunk at a time.
    uLong crc = crc32(0L, Z_NULL, 0);
    int lastPercent = -1;
    while (result.bytesRead < length) {
        DWORD want = static_cast<DWORD>(std::min<uint64_t>(length - result.bytesRead, kCrcReadSize));
        DWORD got = 0;
        BOOL readOk = ReadFile(file.handle, buffer.data(), want, &got, nullptr);
        // A failed or empty read stops early and returns the CRC so far, with complete still
        // false.
        if (!readOk || got == 0) {
            // A read of 0 bytes at the end of the file is no system error.
            result.error = readOk ? 0 : GetLastError();
            result.lastRead = got;
            result.crc = static_cast<uint32_t>(crc);
            return result;
        }
        crc = crc32(crc, buffer.data(), got);
        result.bytesRead += got;
        file.position += got;
        // Example: 3 MiB read out of 10 MiB gives 30. The callback fires only when the percentage
        // rises. A length of 0 never enters the loop, so there is no division by zero.
        int percent = static_cast<int>(result.bytesRead * 100 / length);
        if (progress && percent > lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    }
    result.complete = true;
    result.crc = static_cast<uint32_t>(crc);
    return result;
}

static void setProgress(HWND window, int position) {
    if (window) SendDlgItemMessageW(window, 1001, PBM_SETPOS, position, 0);
}

void checkIntegrity(HWND window) {
    MediaFile file;
    if (!openMediaFile(getLauncherPathW(), file)) {
        logError(L"Could not open %p %d %ls", file.handle, static_cast<int>(GetLastError()), getLauncherPathW());
        fatalError(L"Error opening media file.");
    }
    MediaError error = locateMediaBlock(file);
    if (error != MediaError::None) fatalError(mediaErrorText(error));
    logMessage(L"starting at %d", static_cast<int>(file.position));
    // expected starts at 1 and computed at 0, so a missing or wrong magic number counts as a
    // mismatch. The no-check branch sets expected to 0 so that the two match.
    uint32_t expected = 1, computed = 0;
    int32_t magic = 0;
    if (readInt(file, magic) == MediaError::None && static_cast<uint32_t>(magic) == MEDIA_MAGIC) {
        int32_t verify = 0;
        if (readInt(file, verify) != MediaError::None) fatalError(mediaErrorText(MediaError::ReadInt));
        if (launcherContext.integrityCheck && verify != 0) {
            int32_t crc = 0;
            int64_t length = 0;
            if (readInt(file, crc) != MediaError::None) fatalError(mediaErrorText(MediaError::ReadInt));
            if (readLong(file, length) != MediaError::None) fatalError(mediaErrorText(MediaError::ReadLong));
            expected = static_cast<uint32_t>(crc);
            logMessage(L"verifying integrity length %I64d", length);
            // A negative stored length is treated as 0; that covers no bytes and yields the CRC of
            // empty input.
            CoveredCrcResult result = crcOfCoveredBytes(file, length < 0 ? 0 : static_cast<uint64_t>(length),
                                                        [window](int percent) { setProgress(window, percent); });
            if (!result.complete) {
                logError(L"check ReadFile failed %d %d %I64d", static_cast<int>(result.lastRead),
                         static_cast<int>(result.error), static_cast<long long>(result.bytesRead));
                closeMediaFile(file);
                fatalErrorMessageW(MSG_INTERNAL_ERROR, L"34");
            }
            computed = result.crc;
            logMessage(L"checksums: %u %u %d %d", computed, expected, static_cast<int>(computed),
                       static_cast<int>(expected));
        } else {
            if (window) {
                SendDlgItemMessageW(window, 1001, PBM_SETRANGE32, 100, 400);
                setProgress(window, 101);
            }
            expected = 0;
        }
    }
    closeMediaFile(file);
    if (expected != computed) {
        wchar_t text[6000], caption[6000];
        getMessageText(MSG_DATA_CORRUPT, text);
        getMessageText(MSG_SETUP_CAPTION, caption);
        // Shown in quiet runs too: a corrupt installer must not fail silently.
        MessageBoxW(window, text, caption, MB_ICONERROR);
        cleanupAndExit(1);
    }
}
