/*
 * Finds Java runtimes named in the registry and records runtimes picked by hand.
 * findJreFromPreviousInstallation reads a semicolon list of directories stored under the
 * application id. findJavaInVendorKeys walks the fixed vendor key table. findLocatedJvm reads
 * subkeys whose names are java.exe paths, the records that recordLocatedJvm creates. Each source
 * checks its candidates through checkJavaExe and reports one executable with its version, and
 * findJavaInRegistry keeps the newer of the vendor and located results. Rankings use stable
 * descending sorts on isVersionGreater, so ties keep table or enumeration order.
 */
#include "java_registry_sources.h"

#include <algorithm>

#include "java_candidates.h"
#include "native_log.h"
#include "jvm_version_cache.h"
#include "registry_text.h"

const std::vector<VendorJavaKey>& vendorJavaKeys() {
    // Built once, on the first call. The order is the search order, and because the version sort
    // is stable, a tie between two keys goes to the key listed first.
    static const std::vector<VendorJavaKey> keys = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\JRE", VendorKeyLayout::plain, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\JDK", VendorKeyLayout::plain, false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Runtime Environment", VendorKeyLayout::plain, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Development Kit", VendorKeyLayout::plain, false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\JDK", VendorKeyLayout::msi, false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Eclipse Adoptium\\JDK", VendorKeyLayout::msi, false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Eclipse Adoptium\\JRE", VendorKeyLayout::msi, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Azul Systems\\Zulu", VendorKeyLayout::zulu, false},
        {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\JDK", VendorKeyLayout::msi, false},
        {HKEY_CURRENT_USER, "SOFTWARE\\Eclipse Adoptium\\JDK", VendorKeyLayout::msi, false},
        {HKEY_CURRENT_USER, "SOFTWARE\\Eclipse Adoptium\\JRE", VendorKeyLayout::msi, true},
        {HKEY_CURRENT_USER, "SOFTWARE\\Azul Systems\\Zulu", VendorKeyLayout::zulu, false},
    };
    return keys;
}

// Descending by isVersionGreater, with ties left in their existing order: candidates A 17, B 11
// and C 17 become A, C, B.
void sortCandidatesByVersion(std::vector<JavaCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const JavaCandidate& a, const JavaCandidate& b) {
        return isVersionGreater(a.second.c_str(), b.second.c_str());
    });
}

void sortVersionTextsDescending(std::vector<std::string>& versions) {
    std::stable_sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
        return isVersionGreater(a.c_str(), b.c_str());
    });
}

#ifdef QVL_ARCH_X86
// The registry view for the second try matches this build's own width: the 32-bit view for an x86
// build and the 64-bit view otherwise.
static constexpr REGSAM OWN_VIEW = KEY_WOW64_32KEY;
#else
static constexpr REGSAM OWN_VIEW = KEY_WOW64_64KEY;
#endif

bool findInstallationJreInView(const JavaSearchConfig& config, HKEY root, REGSAM view, std::string& javaExe,
                               std::string& version) {
    logMessage(L"checking app id %hs (%d, %p)", config.applicationId.c_str(), static_cast<int>(view),
               static_cast<void*>(root));
    // An empty application id names no value to look up, so this source yields nothing, though the
    // attempt is still logged.
    if (config.applicationId.empty()) return false;
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(root, INSTALLATIONS_KEY, 0, KEY_READ | view, &key);
    if (error != ERROR_SUCCESS) {
        logMessage(L"could not open installation node %d", static_cast<int>(error));
        return false;
    }
    std::string directories;
    if (!readRegistryText(key, config.applicationId.c_str(), directories) || directories.empty()) {
        logMessage(L"could not query value node %d", 0);
        RegCloseKey(key);
        return false;
    }
    logMessage(L"found installations: %hs", directories.c_str());
    // Splits the semicolon list. The <= bound lets the last segment run to the end, and empty
    // segments are skipped, so C:\a;;C:\b tries C:\a\jre and then C:\b\jre. The first directory
    // whose java.exe passes the checks wins.
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(';', start);
        if (end == std::string::npos) end = directories.size();
        if (end > start) {
            std::string home = directories.substr(start, end - start) + "\\jre";
            if (makeJavaExePath(config, javaExe, home)) {
                if (checkJavaExe(config, javaExe, version, false, true, true)) {
                    RegCloseKey(key);
                    return true;
                }
                logMessage(L"java version did not match in %hs", home.c_str());
            } else {
                logMessage(L"did not find java in %hs", home.c_str());
            }
        }
        start = end + 1;
    }
    RegCloseKey(key);
    return false;
}

bool findInstallationJre(const JavaSearchConfig& config, HKEY root, std::string& javaExe, std::string& version) {
    // View 0 reads the process's default registry view first; the own-width view is read only when
    // that finds nothing.
    return findInstallationJreInView(config, root, 0, javaExe, version) ||
           findInstallationJreInView(config, root, OWN_VIEW, javaExe, version);
}

bool findJreFromPreviousInstallation(const JavaSearchConfig& config, std::string& javaExe, std::string& version) {
    // The per-user installation is tried before the machine-wide one.
    if (findInstallationJre(config, HKEY_CURRENT_USER, javaExe, version)) {
        logMessage(L"found JRE from previous installation (user) %hs", javaExe.c_str());
        return true;
    }
    if (findInstallationJre(config, HKEY_LOCAL_MACHINE, javaExe, version)) {
        logMessage(L"found JRE from previous installation (machine) %hs", javaExe.c_str());
        return true;
    }
    return false;
}

// All subkey names of an open key, in enumeration order.
static std::vector<std::string> listSubkeys(HKEY key) {
    std::vector<std::string> names;
    char name[6000];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        LONG result = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) continue;   // longer than we take: skip it
        if (result != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

static std::string keyNameVersion(const std::string& name, VendorKeyLayout layout) {
    // For the zulu layout a "zulu-" prefix is dropped for the range check, so zulu-17 is tested as
    // 17. The full name is still used to open the subkey.
    if (layout == VendorKeyLayout::zulu && name.compare(0, 5, "zulu-") == 0) return name.substr(5);
    return name;
}

bool findJavaInVendorKey(const JavaSearchConfig& config, const VendorJavaKey& vendorKey, std::string& javaExe,
                         std::string& version) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(vendorKey.root, vendorKey.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::vector<std::string> kept;
    for (const std::string& name : listSubkeys(key)) {
        std::string keyVersion = keyNameVersion(name, vendorKey.layout);
        logMessage(L"test key name %hs %hs", keyVersion.c_str(), name.c_str());
        // Only names inside the configured minimum and maximum are kept, and they are then tried
        // from the highest version down.
        if (isKeyVersionInRange(keyVersion.c_str(), config.minimum, config.maximum)) kept.push_back(name);
    }
    sortVersionTextsDescending(kept);
    for (const std::string& name : kept) logMessage(L"found in %hs: %hs", vendorKey.key, name.c_str());

    for (const std::string& name : kept) {
        std::string subkeyName = name;
        const char* valueName = "JavaHome";
        // Each layout keeps the home directory in a different place: plain in the subkey's
        // JavaHome value, msi in the Path value of the subkey's hotspot\MSI child, and zulu in the
        // subkey's InstallationPath value.
        if (vendorKey.layout == VendorKeyLayout::msi) {
            subkeyName += "\\hotspot\\MSI";
            valueName = "Path";
        } else if (vendorKey.layout == VendorKeyLayout::zulu) {
            valueName = "InstallationPath";
        }
        HKEY subkey = nullptr;
        if (RegOpenKeyExA(key, subkeyName.c_str(), 0, KEY_READ, &subkey) != ERROR_SUCCESS) continue;
        std::string home;
        bool read = readRegistryText(subkey, valueName, home);
        RegCloseKey(subkey);
        // A subkey that cannot be opened or read, or whose java.exe fails the checks, is passed
        // over for the next lower version. The first success ends the walk.
        if (read && makeJavaExePath(config, javaExe, home) && checkJavaExe(config, javaExe, version, false, true, true)) {
            RegCloseKey(key);
            return true;
        }
    }
    RegCloseKey(key);
    return false;
}

bool findJavaInVendorKeys(const JavaSearchConfig& config, std::string& javaExe, std::string& version) {
    std::vector<JavaCandidate> found;
    for (const VendorJavaKey& vendorKey : vendorJavaKeys()) {
        // When a JDK is required, keys flagged as holding runtimes without a JDK are skipped.
        if (config.requireJdk && vendorKey.skippedForJdk) continue;
        std::string exe;
        std::string exeVersion;
        if (findJavaInVendorKey(config, vendorKey, exe, exeVersion)) found.emplace_back(exe, exeVersion);
    }
    if (found.empty()) return false;
    // Each key contributes at most one runtime. The highest version among them wins, and a tie
    // goes to the key that comes earlier in vendorJavaKeys.
    sortCandidatesByVersion(found);
    for (const JavaCandidate& candidate : found)
        logMessage(L"found registry jre %hs %hs", candidate.first.c_str(), candidate.second.c_str());
    javaExe = found.front().first;
    version = found.front().second;
    return true;
}

bool findLocatedJvmInRoot(const JavaSearchConfig& config, HKEY root, const char* keyName, std::string& javaExe,
                          std::string& version) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::string bestVersion;
    bool any = false;
    for (std::string path : listSubkeys(key)) {
        // Subkey names are java.exe paths; any forward slashes in them become backslashes before
        // the check.
        std::replace(path.begin(), path.end(), '/', '\\');
        if (path.find("qvl_jres") != std::string::npos) continue;
        std::string candidateVersion;
        if (!checkJavaExe(config, path, candidateVersion, true, true, true)) continue;
        // Keeps the highest version. A later path replaces the best only when it is strictly
        // greater, so a tie keeps the first path in enumeration order. javaExe and version are
        // written only when such a replacement happens.
        if (!any || isVersionGreater(candidateVersion.c_str(), bestVersion.c_str())) {
            javaExe = path;
            version = candidateVersion;
            bestVersion = candidateVersion;
        }
        any = true;
    }
    RegCloseKey(key);
    return any;
}

bool findLocatedJvm(const JavaSearchConfig& config, const char* key, std::string& javaExe, std::string& version) {
    std::string userExe, userVersion, machineExe, machineVersion;
    bool user = findLocatedJvmInRoot(config, HKEY_CURRENT_USER, key, userExe, userVersion);
    bool machine = findLocatedJvmInRoot(config, HKEY_LOCAL_MACHINE, key, machineExe, machineVersion);
    // The per-user result wins only when it is strictly newer. On a tie, or when the user key
    // finds nothing, the machine result is taken.
    if (user && (!machine || isVersionGreater(userVersion.c_str(), machineVersion.c_str()))) {
        javaExe = userExe;
        version = userVersion;
        return true;
    }
    if (machine) {
        javaExe = machineExe;
        version = machineVersion;
    }
    return machine;
}

bool findJavaInRegistry(const JavaSearchConfig& config, std::string& javaExe, std::string& version) {
    // When this setting is on, no registry key is read.
    if (config.skipRegistrySearch) return false;
    std::string vendorExe, vendorVersion, locatedExe, locatedVersion;
    bool vendor = findJavaInVendorKeys(config, vendorExe, vendorVersion);
    if (vendor) logMessage(L"found sun %hs %hs", vendorExe.c_str(), vendorVersion.c_str());
    bool located = findLocatedJvm(config, LOCATED_JVMS_KEY, locatedExe, locatedVersion);
    if (located) logMessage(L"found located %hs %hs", locatedExe.c_str(), locatedVersion.c_str());
    // Both sources are always searched. The vendor result wins only when it is strictly newer than
    // the located one, so a tie goes to the located runtime.
    if (vendor && (!located || isVersionGreater(vendorVersion.c_str(), locatedVersion.c_str()))) {
        javaExe = vendorExe;
        version = vendorVersion;
        return true;
    }
    if (located) {
        javaExe = locatedExe;
        version = locatedVersion;
    }
    return located;
}

static LONG createLocatedJvmKey(HKEY root, const std::string& keyName) {
    HKEY key = nullptr;
    // The key itself is the record, so it is created and closed at once with no value written. A
    // key that already exists is opened, and that also counts as success.
    LONG error = RegCreateKeyExA(root, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    return error;
}

LONG recordLocatedJvm(const char* javaExe, HKEY firstRoot) {
    std::string keyName = makeJvmRegistryKeyPath(javaExe, LOCATED_JVMS_KEY);
    // HKLM is tried only when firstRoot is HKEY_LOCAL_MACHINE. If that creation fails, or
    // firstRoot is anything else, the key is created under HKCU and that result is returned.
    if (firstRoot == HKEY_LOCAL_MACHINE && createLocatedJvmKey(HKEY_LOCAL_MACHINE, keyName) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    return createLocatedJvmKey(HKEY_CURRENT_USER, keyName);
}
