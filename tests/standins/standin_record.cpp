#include "standin_record.h"

#include <cstdio>
#include <cstdlib>

namespace {
HANDLE recordFile = INVALID_HANDLE_VALUE;
// Numbers the record lines in the order they are written across threads; InterlockedIncrement
// gives each line its own number without a lock.
volatile LONG recordSequence = 0;
}  // namespace

StandinConfig readStandinConfig(const std::wstring& path) {
    StandinConfig config;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return config;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines are split at LF, and a CR before the LF is dropped; an empty line or one starting
        // with # is skipped, so each kept line has at least its key field.
        if (!line.empty() && line[0] != '#') config.lines.push_back(splitStandinLine(line));
        start = end + 1;
    }
    return config;
}

std::string standinConfigValue(const StandinConfig& config, const std::string& key, const std::string& fallback) {
    std::string value = fallback;
    for (const auto& line : config.lines)
        if (line[0] == key) value = line.size() > 1 ? line[1] : std::string();
    return value;
}

long long standinConfigNumber(const StandinConfig& config, const std::string& key, long long fallback) {
    std::string text = standinConfigValue(config, key);
    // An empty value counts as absent and gives the fallback; otherwise the base is detected, so
    // "0x10" is 16 and "010" is 8.
    if (text.empty()) return fallback;
    return std::strtoll(text.c_str(), nullptr, 0);
}

std::wstring standinModulePath(HMODULE module) {
    // 32768 wide characters is the longest Windows path; the string is cut to the returned length,
    // which is 0 when the call fails.
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

std::wstring standinWiden(const std::string& utf8) {
    // An empty input returns at once; otherwise the first call measures the output and the second
    // fills it.
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string standinNarrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

void openStandinRecord(const std::wstring& path) {
    if (recordFile != INVALID_HANDLE_VALUE) CloseHandle(recordFile);
    recordFile = INVALID_HANDLE_VALUE;
    if (path.empty()) return;
    // Append-only access: every WriteFile lands at the end, whoever else writes.
    recordFile = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeStandinRecord(const std::string& event, const StandinFields& fields) {
    if (recordFile == INVALID_HANDLE_VALUE) return;
    char head[64];
    // Process id, thread id and sequence each end in a tab; 64 bytes hold three 32-bit decimals.
    snprintf(head, sizeof head, "%lu\t%lu\t%ld\t", GetCurrentProcessId(), GetCurrentThreadId(),
             InterlockedIncrement(&recordSequence));
    std::string line = head + escapeStandinField(event);
    for (const auto& field : fields) {
        line += '\t';
        line += escapeStandinField(field);
    }
    line += '\n';
    DWORD written = 0;
    WriteFile(recordFile, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
