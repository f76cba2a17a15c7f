// Java runtimes named in the registry: earlier installations of the same application,
// the Java vendors' keys, and the runtimes a user once picked by hand.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

#include "java_search_config.h"

constexpr const char* INSTALLATIONS_KEY = "SOFTWARE\\veltrane\\quarvel\\installations";
#if defined(__aarch64__)
constexpr const char* LOCATED_JVMS_KEY = "SOFTWARE\\veltrane\\tobrin\\locatedjvms_arm64";
#else
constexpr const char* LOCATED_JVMS_KEY = "SOFTWARE\\veltrane\\tobrin\\locatedjvms";
#endif

enum class VendorKeyLayout { plain, msi, zulu };

struct VendorJavaKey {
    HKEY root;
    const char* key;
    VendorKeyLayout layout;
    bool skippedForJdk;   // holds runtimes without a JDK
};

// The vendor keys in the order they are searched.
const std::vector<VendorJavaKey>& vendorJavaKeys();

using JavaCandidate = std::pair<std::string, std::string>;   // java executable, version

bool findJreFromPreviousInstallation(const JavaSearchConfig& config, std::string& javaExe, std::string& version);
bool findInstallationJre(const JavaSearchConfig& config, HKEY root, std::string& javaExe, std::string& version);
bool findInstallationJreInView(const JavaSearchConfig& config, HKEY root, REGSAM view, std::string& javaExe,
                               std::string& version);

bool findJavaInRegistry(const JavaSearchConfig& config, std::string& javaExe, std::string& version);
bool findJavaInVendorKeys(const JavaSearchConfig& config, std::string& javaExe, std::string& version);
bool findJavaInVendorKey(const JavaSearchConfig& config, const VendorJavaKey& vendorKey, std::string& javaExe,
                         std::string& version);
bool findLocatedJvm(const JavaSearchConfig& config, const char* key, std::string& javaExe, std::string& version);
bool findLocatedJvmInRoot(const JavaSearchConfig& config, HKEY root, const char* key, std::string& javaExe,
                          std::string& version);

// Records a java.exe picked by hand: HKLM, else HKCU. Returns the Windows error (0: done).
// Only tests pass firstRoot HKEY_CURRENT_USER, to reach the fallback where HKLM is writable.
LONG recordLocatedJvm(const char* javaExe, HKEY firstRoot = HKEY_LOCAL_MACHINE);

// Orderings for the registry sorts: descending by version, stable for ties.
void sortCandidatesByVersion(std::vector<JavaCandidate>& candidates);
void sortVersionTextsDescending(std::vector<std::string>& versions);
