/*
 * Resolves the semaphore name the way the launcher created it, then polls every 200 ms until the
 * semaphore can no longer be opened.
 */
#include "deletion_semaphore.h"

#include <windows.h>

namespace {
constexpr DWORD SEMAPHORE_POLL_MS = 200;
}

std::wstring semaphoreObjectName(const std::wstring& nameFromFile) {
    std::string bytes;
    bytes.reserve(nameFromFile.size());
    for (wchar_t unit : nameFromFile) {
        // Any unit above 0xFF means the name is not an 8-bit name, so it is used unchanged.
        if (unit > 0xFF) return nameFromFile;
        bytes += static_cast<char>(unit);
    }
    if (bytes.empty()) return nameFromFile;
    int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // If conversion fails, the name from the file is used as it is.
    if (length <= 0) return nameFromFile;
    std::wstring name(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), name.data(), length);
    return name;
}

void waitForSemaphoreRelease(const std::wstring& nameFromFile) {
    const std::wstring name = semaphoreObjectName(nameFromFile);
    for (;;) {
        HANDLE semaphore = OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str());
        // Opening with SYNCHRONIZE is enough to test that the semaphore exists; the handle is
        // closed before each pause.
        if (!semaphore) return;   // gone, or not ours to see: stop waiting either way
        CloseHandle(semaphore);
        Sleep(SEMAPHORE_POLL_MS);
    }
}
