/*
 * Reboots the machine and records a pending reboot. recordPendingReboot picks a marker directory
 * (the temporary directory, then home, then the current directory) and creates an empty marker
 * file there. It then schedules that file for deletion at the next reboot. Only if the scheduling
 * succeeds does it store the file's path under HKLM and HKCU as RebootCheckFile.
 */
#include "deletion_reboot.h"

#include <windows.h>
#include <cstdlib>
#include <ctime>

namespace {

constexpr DWORD MARKER_PATH_BUFFER = 8192;
const wchar_t REBOOT_CHECK_KEY[] = L"SOFTWARE\\veltrane\\quarvel";
constexpr int FORMED_NAME_TRIES = 16;

bool environmentValue(const wchar_t* name, std::wstring& value) {
    wchar_t buffer[MARKER_PATH_BUFFER];
    // GetEnvironmentVariableW returns 0 for an unset variable and the needed size when the value
    // does not fit, so both count as absent.
    DWORD length = GetEnvironmentVariableW(name, buffer, MARKER_PATH_BUFFER);
    if (length == 0 || length >= MARKER_PATH_BUFFER) return false;
    value.assign(buffer, length);
    return true;
}

}  // namespace

bool rebootNow() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;   // ERROR_NOT_ALL_ASSIGNED: not granted
    CloseHandle(token);
    if (!enabled) return false;
    // ExitWindowsEx starts the reboot and returns; true means the request was accepted.
    return ExitWindowsEx(EWX_REBOOT, 0) != 0;
}

std::wstring homeMarkerDirectory(const wchar_t* homeDrive, const wchar_t* homePath) {
    if (!homeDrive || !homePath) return L"";
    // For example, "C:" and "\Users\x" give "C:\Users\x\", and two empty values give "\".
    std::wstring directory = std::wstring(homeDrive) + homePath;
    if (directory.size() >= MARKER_PATH_BUFFER) return L"";
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';
    return directory;
}

std::wstring getMarkerDirectory() {
    wchar_t buffer[MARKER_PATH_BUFFER];
    DWORD length = GetTempPathW(MARKER_PATH_BUFFER, buffer);
    // A result of 0, or of at least the buffer size, means failure. GetTempPathW's result already
    // ends in a backslash. CreateDirectoryW makes the directory if it is missing, and its failure
    // is ignored.
    if (length >= 1 && length < MARKER_PATH_BUFFER) {
        CreateDirectoryW(buffer, nullptr);
        return std::wstring(buffer, length);
    }
    std::wstring drive, path;
    bool haveDrive = environmentValue(L"HOMEDRIVE", drive);
    bool havePath = environmentValue(L"HOMEPATH", path);
    std::wstring home = homeMarkerDirectory(haveDrive ? drive.c_str() : nullptr, havePath ? path.c_str() : nullptr);
    if (!home.empty()) return home;
    // The current directory, spelt out: the registry value must name a full path.
    length = GetCurrentDirectoryW(MARKER_PATH_BUFFER, buffer);
    if (length == 0 || length >= MARKER_PATH_BUFFER) return L"";
    std::wstring current(buffer, length);
    if (current.back() != L'\\') current += L'\\';
    return current;
}

bool createRebootMarkerFile(std::wstring& path) {
    const std::wstring directory = getMarkerDirectory();
    wchar_t name[MAX_PATH + 1];
    // GetTempFileNameW writes up to MAX_PATH units and takes at most MAX_PATH - 14 for
    // the directory; not every implementation checks that, and some return a number
    // without having made the file, so only a file that exists counts.
    if (directory.size() <= MAX_PATH - 14 && GetTempFileNameW(directory.c_str(), L"ide", 0, name) &&
        GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) {
        path = name;
        return true;
    }
    // A name of our own, and the file made here: a marker that does not exist would
    // tell the installer runtime that no reboot is pending.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int attempt = 0; attempt < FORMED_NAME_TRIES; ++attempt) {
        // Names are "tbn" plus a random number in the marker directory. CREATE_NEW never reuses an
        // existing file, so a taken name is retried up to 16 times, and any other error stops at
        // once.
        std::wstring candidate = directory + L"tbn" + std::to_wstring(std::rand());
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            path = candidate;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

void writeRebootCheckFile(const std::wstring& path) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, REBOOT_CHECK_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            continue;
        // The size in bytes includes the terminating NUL, so a 10-unit path stores 22 bytes. Each
        // root is tried on its own, so a refused HKLM still leaves the HKCU value.
        RegSetValueExW(key, L"RebootCheckFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
}

void recordPendingReboot() {
    std::wstring marker;
    if (!createRebootMarkerFile(marker)) return;
    // A null target with MOVEFILE_DELAY_UNTIL_REBOOT schedules the file for deletion at reboot. If
    // scheduling fails, the marker file stays behind unrecorded.
    if (MoveFileExW(marker.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) writeRebootCheckFile(marker);
}
