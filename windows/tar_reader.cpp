/*
 * Unpacks the runtime archive by switching into the target directory, opening the gzip stream with
 * a larger buffer, and handing it to extractTarStream through a TarInput. The launcher's log,
 * error, cancel and progress functions are wrapped into TarExtractHooks. Once the stream is open,
 * the current directory is restored and the stream closed, whatever the extraction returns.
 */
#include "tar_reader.h"

#include <commctrl.h>

#include "errors.h"
#include "native_log.h"
#include "tar_extract.h"

namespace {

constexpr int PROGRESS_BAR_ID = 1001;
// zlib's own input and output buffers; the default 8 KiB makes many small reads.
constexpr unsigned GZ_BUFFER_BYTES = 256 * 1024;

TarExtractHooks launcherHooks(HWND window) {
    TarExtractHooks hooks;
    hooks.logMessage = [](const std::wstring& text) { logMessage(L"%ls", text.c_str()); };
    hooks.logError = [](const std::wstring& text) { logError(L"%ls", text.c_str()); };
    hooks.fatalError = [](const std::wstring& text) { fatalError(text.c_str()); };
    hooks.isCancelled = [] { return isCancelled(); };
    // Without a window, setProgress is left unset, so no progress bar messages are sent.
    if (window) {
        hooks.setProgress = [window](int position) {
            SendDlgItemMessageA(window, PROGRESS_BAR_ID, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        };
    }
    return hooks;
}

}  // namespace

bool untarJre(const char* archivePath, const char* targetDirectory, HWND window, int32_t expectedSize) {
    char savedDirectory[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, savedDirectory);
    // A result of MAX_PATH or more is the buffer size the path would need, so the path was not
    // stored and could not be restored later.
    if (length == 0 || length >= MAX_PATH) {
        logError(L"could not get current directory");
        return false;
    }
    gzFile stream = gzopen(archivePath, "rb");
    if (!stream) {
        logError(L"Could not open gz-file");
        return false;
    }
    gzbuffer(stream, GZ_BUFFER_BYTES);
    if (!SetCurrentDirectoryA(targetDirectory)) {
        logError(L"could not change to extraction directory");
        gzclose(stream);
        return false;
    }

    TarExtraction extraction;
    extraction.hooks = launcherHooks(window);
    extraction.expectedSize = expectedSize;
    bool result;
    {
        // The inner scope ends TarInput, whose destructor stops its reading thread, before the
        // stream it reads is closed below.
        TarInput input(stream);
        result = extractTarStream(input, extraction);
    }

    SetCurrentDirectoryA(savedDirectory);
    gzclose(stream);
    return result;
}
