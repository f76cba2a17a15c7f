// Names of the AOT cache files: one file per launcher build, Java version and Java
// runtime, so that a changed application or runtime never meets an old cache.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// FNV-1a, 32 bits, over the bytes of the text.
uint32_t fnv1a32(const std::string& bytes);
// The feature release that enables the cache: at least 25 (as majorJavaVersion reads it).
bool isAotCapableVersion(const std::string& versionText);
// The first three numbers of the version joined with "." ("25.0.1+8" gives 25.0.1).
std::string aotVersionPart(const std::string& versionText);
// The launcher's file name without a final ".exe" (any case; kept when that is all).
std::wstring defaultAotCacheName(const std::wstring& launcherFileName);
// "<base>-<build id>-<version part>-<checksum of the JVM home>.aot".
std::wstring aotCacheFileName(const std::wstring& basePath, const std::wstring& buildId,
                              const std::string& versionText, const std::string& jvmHome);
// The directory part of a base path (up to its last "\" or "/"), "." without one.
std::wstring aotCacheDirectory(const std::wstring& basePath);
// True for a stale cache file of this base: "<name>-*.aot", compared without case.
bool isStaleAotFileName(const std::wstring& fileName, const std::wstring& baseName);
