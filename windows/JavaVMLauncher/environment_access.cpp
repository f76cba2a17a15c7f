/*
 * Reads single environment variables and the whole environment block in both 8-bit and UTF-16
 * form. A variable that is absent (nullopt) is kept apart from one that exists but is empty ("").
 * The block readers copy every "NAME=VALUE" string before releasing the system block.
 */
#include "environment_access.h"

#include <windows.h>

// With UNICODE the headers map GetEnvironmentStringsA to the wide function.
#undef GetEnvironmentStringsA
// The undef followed by this explicit declaration makes sure the 8-bit block function is called
// even when UNICODE is defined.
extern "C" WINBASEAPI LPCH WINAPI GetEnvironmentStringsA(VOID);

std::optional<std::string> readEnvironmentVariable(const char* name) {
    // GetEnvironmentVariable does not reset the last error on success everywhere:
    // decide "missing" from the size query and the error read right after it.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // Size 0 without ERROR_ENVVAR_NOT_FOUND means the variable exists with an empty value.
        return std::string();
    }
    std::string value(size, '\0');
    DWORD length = GetEnvironmentVariableA(name, value.data(), size);
    // When the buffer is too small, the function returns the size it needs, which is at least
    // size; that case, like a failure, yields an empty value.
    if (length == 0 || length >= size) return std::string();
    value.resize(length);
    return value;
}

std::optional<std::wstring> readEnvironmentVariableW(const wchar_t* name) {
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return std::wstring();
    value.resize(length);
    return value;
}

std::vector<std::string> readEnvironmentBlock() {
    std::vector<std::string> entries;
    LPCH block = GetEnvironmentStringsA();
    if (!block) return entries;
    // The block is a series of NUL-terminated strings ended by an empty one. Each step skips the
    // copied entry's length plus its NUL, so "A=1\0B=2\0\0" gives two entries.
    for (const char* entry = block; *entry; entry += entries.back().size() + 1) entries.emplace_back(entry);
    // Freed only after every entry has been copied into the vector.
    FreeEnvironmentStringsA(block);
    return entries;
}

std::vector<std::wstring> readEnvironmentBlockW() {
    std::vector<std::wstring> entries;
    LPWCH block = GetEnvironmentStringsW();
    if (!block) return entries;
    for (const wchar_t* entry = block; *entry; entry += entries.back().size() + 1) entries.emplace_back(entry);
    FreeEnvironmentStringsW(block);
    return entries;
}
