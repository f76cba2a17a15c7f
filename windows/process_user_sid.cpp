/*
 * Returns the current process's user SID as text, or an empty string after logging the step that
 * failed. The token is opened for query and its TokenUser record is read into an aligned stack
 * buffer. The token is closed before the SID is converted. The converted text is then copied into
 * the result and its LocalAlloc'd buffer freed.
 */
#include <windows.h>
#include <sddl.h>
#include "native_log.h"
#include "single_instance.h"

std::string getProcessUserSid() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        logMessage(L"could not open process token %d", static_cast<int>(GetLastError()));
        return {};
    }
    // TOKEN_USER plus the largest SID fits easily; aligned for the structure.
    alignas(TOKEN_USER) unsigned char information[1016];
    DWORD length = 0;
    BOOL haveUser = GetTokenInformation(token, TokenUser, information, sizeof information, &length);
    // Saved before CloseHandle, which may overwrite the last error.
    DWORD error = GetLastError();
    CloseHandle(token);
    if (!haveUser) {
        logMessage(L"could not get token information %d", static_cast<int>(error));
        return {};
    }
    char* sidText = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(information)->User.Sid, &sidText)) {
        logMessage(L"could not get convert sid %d %d", static_cast<int>(GetLastError()), static_cast<int>(length));
        return {};
    }
    std::string sid = sidText;
    LocalFree(sidText);
    return sid;
}
