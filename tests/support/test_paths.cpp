/*
 * Turns Unix paths of the build and source trees into Z:-drive Windows paths, creates scratch
 * directories under the temp directory, removes trees, and reads and writes whole files. The UTF-8
 * helpers convert through the Windows code-page functions. readFileText does not decode: it widens
 * each byte to one wide character.
 */
#include "test_paths.h"

#include <windows.h>
#include <atomic>
#include <cstdio>

std::wstring unixToWindowsPath(const std::string& unixPath) {
    std::wstring out = L"Z:";
    // Each byte is widened as unsigned, so bytes above 0x7F become U+0080 to U+00FF rather than
    // negative values; e.g. "/tmp/b" gives "Z:\tmp\b".
    for (char c : unixPath) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

static std::wstring joinRelative(std::wstring base, const std::wstring& relative) {
    for (wchar_t c : relative) base += c == L'/' ? L'\\' : c;
    return base;
}

std::wstring buildPath(const std::wstring& relative) {
    // The root is converted and given a trailing backslash, then the relative part is appended
    // with its slashes turned into backslashes.
    return joinRelative(unixToWindowsPath(QVL_BUILD_DIR_UNIX) + L"\\", relative);
}

std::wstring sourcePath(const std::wstring& relative) {
    return joinRelative(unixToWindowsPath(QVL_SOURCE_DIR_UNIX) + L"\\", relative);
}

std::wstring makeScratchDirectory(const std::wstring& hint) {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1];
    // The path GetTempPathW returns ends with a backslash, so the generated name is appended
    // directly.
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring base(temp, n);
    for (;;) {
        wchar_t name[64];
        // The name combines the process id with a process-wide atomic counter, so parallel test
        // processes and threads get distinct names; e.g. process 4120 with counter 3 and hint cfg
        // gives qvlt-4120-3-cfg.
        swprintf(name, 64, L"qvlt-%lu-%u-", GetCurrentProcessId(), counter++);
        std::wstring dir = base + name + hint;
        if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
        // If the name already exists, the loop tries the next counter value; any other failure
        // returns an empty path.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return L"";
    }
}

bool removeTree(const std::wstring& directory) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = directory + L"\\" + name;
            // Attributes are cleared first so that read-only entries can be deleted.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A directory that is a reparse point is removed as a link and not descended into, so
            // the walk does not delete what a junction points at.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeTree(path);
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // Success also counts when the directory is already gone, so removing a missing tree returns
    // true.
    return RemoveDirectoryW(directory.c_str()) || GetFileAttributesW(directory.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string readFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::wstring readFileText(const std::wstring& path) {
    std::string bytes = readFileBytes(path);
    std::wstring text;
    for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure, just as a failed call does.
    return ok && written == bytes.size();
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call measures the UTF-8 length and the second fills a buffer of exactly that size.
    // Empty input returns early, before the measuring call.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}
