// The registry cache of java.exe versions and processor types, shared with every
// launcher of the system: HKCU "SOFTWARE\veltrane\tobrin\jvms2\<path with />".
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

constexpr const char* JVM_VERSION_CACHE_KEY = "SOFTWARE\\veltrane\\tobrin\\jvms2";
// The entry written for an executable whose "-version" run failed; never a hit.
constexpr const char* FAILED_VERSION_TEXT = "1.0.0";

// prefix + "\" + path with every backslash written as "/".
std::string makeJvmRegistryKeyPath(const char* path, const char* prefix);

// True for a usable entry. version receives the cached text even when the entry is refused.
bool readJvmVersionCache(const char* path, const FILETIME& lastWrite, std::string& version,
                         uint16_t& machine);
void writeJvmVersionCache(const char* path, const FILETIME& lastWrite, const std::string& version,
                          uint16_t machine);
