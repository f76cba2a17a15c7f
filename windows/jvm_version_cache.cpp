/*
 * Reads and writes registry entries under HKEY_CURRENT_USER that cache a java executable's version
 * text and processor type, one key per executable path. An entry counts only when its stored
 * last-write time equals the file's current one, so a replaced executable misses the cache.
 * Entries written for failed runs, or holding old version texts, are read but refused.
 */
#include "jvm_version_cache.h"

#include <cstring>

#include "registry_text.h"

std::string makeJvmRegistryKeyPath(const char* path, const char* prefix) {
    std::string key = prefix;
    key += '\\';
    // Each backslash would start a nested registry key, so it becomes '/'; for example
    // C:\jdk\bin\java.exe becomes prefix\C:/jdk/bin/java.exe.
    for (const char* p = path; *p; ++p) key += *p == '\\' ? '/' : *p;
    return key;
}

// Entries of runtimes too old to trust a cached version of.
static bool isOldVersionText(const std::string& version) {
    return version == "1.7." || version == "1.6." || version == "1.5.";
}

bool readJvmVersionCache(const char* path, const FILETIME& lastWrite, std::string& version,
                         uint16_t& machine) {
    machine = 0;
    HKEY key = nullptr;
    std::string keyPath = makeJvmRegistryKeyPath(path, JVM_VERSION_CACHE_KEY);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool usable = false;
    FILETIME cachedTime{};
    DWORD type = 0;
    DWORD size = sizeof cachedTime;
    DWORD cachedMachine = 0;
    // The stored time must be a REG_BINARY of exactly FILETIME size and equal in both halves; only
    // then is the Version text read.
    if (RegQueryValueExA(key, "LastWriteTime", nullptr, &type, reinterpret_cast<BYTE*>(&cachedTime), &size) ==
            ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof cachedTime &&
        cachedTime.dwLowDateTime == lastWrite.dwLowDateTime &&
        cachedTime.dwHighDateTime == lastWrite.dwHighDateTime &&
        readRegistryText(key, "Version", version, 6000)) {
        size = sizeof cachedMachine;
        if (RegQueryValueExA(key, "Machine", nullptr, &type, reinterpret_cast<BYTE*>(&cachedMachine), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof cachedMachine) {
            machine = static_cast<uint16_t>(cachedMachine);
            // Without a valid Machine DWORD, usable stays false even though version was filled.
            usable = !isOldVersionText(version) && version != FAILED_VERSION_TEXT;
        }
    }
    RegCloseKey(key);
    return usable;
}

void writeJvmVersionCache(const char* path, const FILETIME& lastWrite, const std::string& version,
                          uint16_t machine) {
    HKEY key = nullptr;
    std::string keyPath = makeJvmRegistryKeyPath(path, JVM_VERSION_CACHE_KEY);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // Widened to a DWORD so it can be stored as REG_DWORD; the reader narrows it back to 16 bits.
    DWORD machineValue = machine;
    RegSetValueExA(key, "LastWriteTime", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lastWrite), sizeof lastWrite);
    // Stored without a terminator, as earlier launchers do; readers accept both.
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.data()),
                   static_cast<DWORD>(version.size()));
    RegSetValueExA(key, "Machine", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&machineValue), sizeof machineValue);
    RegCloseKey(key);
}
