// Helpers shared by the runtime archive and unpack200 tests.
#pragma once
#include <windows.h>

#include <string>

#include "test_paths.h"

inline std::string narrowPath(const std::wstring& text) {
    // The first call, with length -1, returns the size needed including the terminating NUL; the
    // second fills the buffer, and resize(n - 1) drops that NUL.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(n - 1);
    return out;
}

inline std::wstring tarFixture(const std::wstring& name) {
    return buildPath(L"tests/windows/tar/fixtures/" + name);
}

inline bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::wstring currentDirectory() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::wstring(buffer, n);
}

// The native log a launcher process wrote into its temporary directory.
inline std::string readLauncherLog(const std::wstring& tempDirectory) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((tempDirectory + L"\\qvl_nlog_*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    // Only the first file matching qvl_nlog_*.log is read; the handle can be closed first because
    // its name is already copied into found.
    FindClose(search);
    return readFileBytes(tempDirectory + L"\\" + found.cFileName);
}
