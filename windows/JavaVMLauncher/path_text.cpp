/*
 * Turns path texts from VM options into absolute paths taken against a given directory.
 * makeAbsoluteAgainst joins a relative path to the directory and collapses backslashes, and its
 * 8-bit overload does this through the file API's string conversion. makeAbsoluteListAgainst
 * applies it to each ";" entry. canonicalPathAgainst then resolves "." and ".." with
 * GetFullPathNameW.
 */
#include "path_text.h"

#include <windows.h>

#include "file_api_text.h"
#include "native_log.h"

bool isAbsolutePathText(const std::wstring& path) {
    // A leading quote is skipped for the test only, so a quoted path still counts as absolute and
    // keeps its quote.
    size_t start = !path.empty() && path[0] == L'"' ? 1 : 0;
    if (path.size() < start + 3) return false;
    wchar_t first = path[start];
    bool letter = (first >= L'a' && first <= L'z') || (first >= L'A' && first <= L'Z');
    if (letter && path[start + 1] == L':' && path[start + 2] == L'\\') return true;
    // Paths starting with two backslashes count as absolute. A single leading "\" does not, so
    // "\dir" gets joined to the directory.
    return first == L'\\' && path[start + 1] == L'\\';
}

std::wstring collapseBackslashes(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // The check starts at index 2, so a leading "\\" survives while later runs shrink: "C:\\a"
        // gives "C:\a", and "\\srv\\a" gives "\\srv\a".
        if (i >= 2 && path[i] == L'\\' && out.back() == L'\\') continue;
        out += path[i];
    }
    return out;
}

std::wstring makeAbsoluteAgainst(const std::wstring& path, const std::wstring& directory) {
    return collapseBackslashes(isAbsolutePathText(path) ? path : directory + path);
}

std::string makeAbsoluteAgainst(const std::string& path, const std::string& directory) {
    std::wstring wide = fromFileApiString(path);
    std::string joined = isAbsolutePathText(wide) ? path : directory + path;
    bool lost = false;
    std::string collapsed = toFileApiString(collapseBackslashes(fromFileApiString(joined)), &lost);
    // When converting back would lose characters, the joined text is returned without collapsing.
    return lost ? joined : collapsed;
}

std::string makeAbsoluteListAgainst(const std::string& list, const std::string& directory) {
    std::string out;
    size_t start = 0;
    // Empty entries are skipped. For example, "a;;b;" with "C:\d\" gives "C:\d\a;C:\d\b".
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) {
            if (!out.empty()) out += ';';
            out += makeAbsoluteAgainst(list.substr(start, end - start), directory);
        }
        start = end + 1;
    }
    return out;
}

std::wstring directoryOfFile(const std::wstring& file) {
    DWORD size = GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
    std::wstring full = file;
    if (size > 0) {
        std::wstring buffer(size, L'\0');
        DWORD length = GetFullPathNameW(file.c_str(), size, buffer.data(), nullptr);
        // The second call must return a length below the measured size; otherwise the file text is
        // used as it was given.
        if (length > 0 && length < size) full.assign(buffer.data(), length);
    }
    size_t slash = full.find_last_of(L"\\/");
    // With no separator at all, the result is an empty directory.
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
}

std::wstring canonicalPathAgainst(const std::wstring& path, const std::wstring& directory) {
    std::wstring absolute = makeAbsoluteAgainst(path, directory);
    DWORD size = GetFullPathNameW(absolute.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
        std::wstring buffer(size, L'\0');
        DWORD length = GetFullPathNameW(absolute.c_str(), size, buffer.data(), nullptr);
        // For example, "C:\app\..\x" gives "C:\x". Any failure falls through to the logged,
        // unresolved absolute form.
        if (length > 0 && length < size) return collapseBackslashes(buffer.substr(0, length));
    }
    logError(L"could not get canonical path for %ls.", absolute.c_str());
    return absolute;
}
