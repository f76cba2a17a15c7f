/*
 * Helpers for the deletion tests that build their inputs and inspect the results. One group writes
 * parameters files as UTF-16LE, creates files, checks whether a path exists and holds a path open
 * so that nobody else can delete it. Another group reads the HKLM PendingFileRenameOperations list
 * and keeps only the source name of each source-and-target pair. The last one reads the
 * RebootCheckFile value of a chosen hive. The functions share no state, so they can be called in
 * any order.
 */
#include "deletion_fixture.h"

#include "test_paths.h"

bool writeParametersFile(const std::wstring& path, const Lines& lines, const std::string& prefixBytes) {
    std::string bytes = prefixBytes;
    for (const std::wstring& line : lines) {
        for (wchar_t unit : line + L"\r\n") {
            // Low byte first gives little-endian; for example L'A' (0x0041) becomes 0x41 then
            // 0x00, and CR LF becomes 0D 00 0A 00.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>((unit >> 8) & 0xFF);
        }
    }
    return writeFileBytes(path, bytes);
}

Lines parametersHeader(const std::wstring& semaphoreName, const std::wstring& mode) {
    // Four lines: the semaphore name, the mode and two EOSMARKER lines.
    return {semaphoreName, mode, L"EOSMARKER", L"EOSMARKER"};
}

bool createFileWithText(const std::wstring& path, const std::string& text) { return writeFileBytes(path, text); }

bool pathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HANDLE holdOpen(const std::wstring& path) {
    // Backup semantics also allow opening directories; sharing only read makes others' writes and
    // deletes fail until the caller closes the handle.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::vector<std::wstring> pendingRenameSources() {
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    DWORD size = 0;
    std::vector<std::wstring> sources;
    // The first call passes no buffer and only asks for the size in bytes; a missing value gives
    // an empty list.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return sources;
    // One extra unit beyond the reported size guarantees a terminator after the last string.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                     data.data(), &size) != ERROR_SUCCESS)
        return sources;
    // Pairs of source and target; a deletion has an empty target.
    std::vector<std::wstring> strings;
    // Walks the NUL-separated strings using the byte count from the second call; any empty strings
    // are kept so that the source-target pairing stays aligned.
    for (size_t at = 0; at < size / sizeof(wchar_t);) {
        std::wstring s(data.c_str() + at);
        at += s.size() + 1;
        strings.push_back(s);
    }
    // Takes every even-indexed string as a source; an odd string left at the end is dropped by the
    // i + 1 bound.
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        std::wstring source = strings[i];
        if (source.rfind(L"\\??\\", 0) == 0) source.erase(0, 4);
        sources.push_back(source);
    }
    return sources;
}

bool isPendingDeletion(const std::wstring& path) {
    for (const std::wstring& source : pendingRenameSources()) {
        // Ordinal comparison that ignores case, as Windows paths compare.
        if (CompareStringOrdinal(source.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
}

std::wstring rebootCheckFile(HKEY root) {
    wchar_t value[8192];
    DWORD size = sizeof value;
    // The buffer holds 8192 characters; a longer value makes the call fail, and that failure also
    // returns "".
    if (RegGetValueW(root, L"SOFTWARE\\veltrane\\quarvel", L"RebootCheckFile", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"";
    return value;
}
