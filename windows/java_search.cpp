/*
 * Finds and loads a Java runtime for the launcher. searchForJvm tries the Java location files,
 * then each entry of the configured search sequence, then the relative entries again under looser
 * rules, and last two environment variables. It stops at the first jvm.dll that loadJvmDll loads.
 * Each try helper fills the shared JvmSearchResult before loading, so after a failed search the
 * result still describes the last candidate that passed its checks. The PATH and environment
 * readers here serve the S and E entries of the sequence.
 */
#include "java_search.h"

#include <vector>

#include "java_candidates.h"
#include "java_registry_sources.h"
#include "java_search_sequence.h"
#include "jvm_loader.h"
#include "launcher_context.h"
#include "native_log.h"
#include "paths.h"

bool readInstallDirCfgFile(const JavaSearchConfig& config, const wchar_t* relativeName, std::string& line) {
    // With no installation directory configured there is no file to read. The directory is
    // canonicalized before relativeName, which begins with a backslash, is appended. A file that
    // will not open gives null, which readFirstLine turns into false.
    if (config.installationDirectory.empty()) return false;
    std::wstring directory;
    getCanonicalPathW(directory, config.installationDirectory.c_str(), false, true);
    std::wstring path = directory + relativeName;
    return readFirstLine(_wfopen(path.c_str(), L"rt"), line);
}

bool checkJavaHomeFromEnv(const JavaSearchConfig& config, const char* variableName, std::string& javaExe,
                          std::string& version) {
    std::vector<char> value(6000);
    DWORD length = GetEnvironmentVariableA(variableName, value.data(), static_cast<DWORD>(value.size()));
    // Zero covers a variable that is unset or empty. A result at least as large as the buffer is
    // the size a longer value would need, and such a value is refused rather than read.
    if (length == 0 || length >= value.size()) return false;
    std::string home(value.data(), length);
    for (char& c : home)
        if (c == '/') c = '\\';
    makeJavaExePath(config, javaExe, home);
    return checkJavaExe(config, javaExe, version, false, true, true);
}

bool findJavaOnPath(const JavaSearchConfig& config, std::string& javaExe, std::string& version) {
    SetLastError(0);
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return false;
    // The first call returns the size including the terminator. If the variable grew between the
    // two calls, the second call returns a length that is not below size, and the list is then
    // taken as empty.
    std::vector<char> path(size + 1);
    DWORD length = GetEnvironmentVariableA("PATH", path.data(), size);
    std::string entries(path.data(), length < size ? length : 0);
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(';', start);
        if (end == std::string::npos) end = entries.size();
        std::string entry = entries.substr(start, end - start);
        start = end + 1;
        // Surrounding quotes are dropped, so a quoted C:\Java\bin becomes C:\Java\bin\java.exe.
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
        // A relative entry would be taken against the current directory.
        if (entry.empty() || isRelativePath(entry.c_str())) continue;
        if (entry.back() != '\\') entry += '\\';
        std::string candidate = entry + "java.exe";
        if (candidate.size() >= 6000) continue;
        DWORD attributes = GetFileAttributesA(candidate.c_str());
        // A missing file, or a directory named java.exe, moves on to the next entry.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // The first existing java.exe decides the result: the outcome of its check is returned,
        // and later PATH entries are not tried.
        javaExe = candidate;
        return checkJavaExe(config, javaExe, version, false, true, true);
    }
    return false;
}

namespace {

// The first-pass check and load of a directory location.
HMODULE tryDirectory(const JavaSearchConfig& config, JvmSearchResult& result, const std::string& directory,
                     bool allowBeta, bool trusted) {
    std::string javaExe, version;
    // checkJavaHome fills javaExe and version. Only a candidate that passes is recorded in result,
    // and result keeps it even when the DLL then fails to load.
    if (!checkJavaHome(config, javaExe, version, directory, allowBeta, trusted)) return nullptr;
    result.javaExe = javaExe;
    result.version = version;
    result.location = directory;
    result.kind = JVM_SOURCE_DIRECTORY;
    return loadJvmDll(config, result.javaExe.c_str());
}

// Entries I and Y: their sources yield the next-best runtime after each failed load.
template <typename FindFunction>
HMODULE tryRegistrySource(const JavaSearchConfig& config, JvmSearchResult& result, FindFunction find,
                          bool isPreviousInstallation) {
    for (;;) {
        std::string javaExe, version;
        // Each pass asks the source again for its best runtime, and each failed load is passed to
        // addNonWorkingJava. The loop ends when the source finds nothing or addNonWorkingJava
        // returns false.
        if (!find(config, javaExe, version)) return nullptr;
        result.javaExe = javaExe;
        result.version = version;
        result.kind = JVM_SOURCE_REGISTRY;
        if (HMODULE module = loadJvmDll(config, result.javaExe.c_str())) {
            // The launcher context is marked only for the previous-installation source, and only
            // when the load succeeds.
            if (isPreviousInstallation) launcherContext.previousJdkUsed = true;
            return module;
        }
        if (!addNonWorkingJava(result.javaExe)) return nullptr;
    }
}

// A Java location file's line: checked untrusted, announced when it passes.
HMODULE tryLocationFile(const JavaSearchConfig& config, JvmSearchResult& result, const std::string& line,
                        bool allowBeta, const wchar_t* announcement) {
    std::string javaExe, version;
    // Location-file lines are always checked untrusted, whatever the caller; only allowBeta comes
    // from the caller.
    if (!checkJavaHome(config, javaExe, version, line, allowBeta, false)) return nullptr;
    logMessage(L"%ls", announcement);
    result.javaExe = javaExe;
    result.version = version;
    result.location = line;
    result.kind = JVM_SOURCE_DIRECTORY;
    return loadJvmDll(config, result.javaExe.c_str());
}

HMODULE tryEnvironment(const JavaSearchConfig& config, JvmSearchResult& result, const char* variableName) {
    std::string javaExe, version;
    if (!checkJavaHomeFromEnv(config, variableName, javaExe, version)) return nullptr;
    result.javaExe = javaExe;
    result.version = version;
    // The variable's name, not its value, is recorded as the location.
    result.location = variableName;
    result.kind = JVM_SOURCE_ENVIRONMENT;
    return loadJvmDll(config, result.javaExe.c_str());
}

HMODULE runFirstPass(const JavaSearchConfig& config, JvmSearchResult& result,
                     const std::vector<JvmSearchEntry>& entries) {
    for (const JvmSearchEntry& entry : entries) {
        // Expansion works on a copy, so the entries stay unexpanded for runRelativePass.
        std::string value = entry.value;
        if (config.expandVariables) config.expandVariables(value);
        result.location.clear();
        logMessage(L"Testing location %hs (type %c)", value.c_str(), entry.type);
        HMODULE module = nullptr;
        switch (entry.type) {
        case 'A':
        case 'B':
        case 'R':
            // Directory entries never accept beta runtimes in this pass; whether they are trusted
            // comes from the configuration.
            module = tryDirectory(config, result, value, false, config.trustSearchDirectories);
            break;
        case 'E':
            module = tryEnvironment(config, result, value.c_str());
            break;
        case 'S': {
            std::string javaExe, version;
            // The entry's value is only recorded as the location; the PATH search itself does not
            // use it.
            if (findJavaOnPath(config, javaExe, version)) {
                result.javaExe = javaExe;
                result.version = version;
                result.location = value;
                result.kind = JVM_SOURCE_SEARCH_PATH;
                module = loadJvmDll(config, result.javaExe.c_str());
            }
            break;
        }
        case 'I':
            module = tryRegistrySource(config, result, findJreFromPreviousInstallation, true);
            break;
        case 'Y':
            module = tryRegistrySource(config, result, findJavaInRegistry, false);
            break;
        default:
            logMessage(L"unknown search entry type %c", entry.type);
            break;
        }
        if (module) return module;
    }
    return nullptr;
}

// Entries given relative to the launcher: accepted whatever their version once the
// executable exists.
HMODULE runRelativePass(const JavaSearchConfig& config, JvmSearchResult& result,
                        const std::vector<JvmSearchEntry>& entries) {
    for (const JvmSearchEntry& entry : entries) {
        // Only directory entries count here. B entries are always retried, while A and R entries
        // are retried only when they are not drive-letter or UNC paths.
        if (entry.type != 'A' && entry.type != 'B' && entry.type != 'R') continue;
        if (entry.type != 'B' && isAbsoluteSearchValue(entry.value)) continue;
        logMessage(L"Testing relative location %hs", entry.value.c_str());
        std::string javaExe, version;
        // The check's result is ignored. With betas allowed and the entry trusted, the existence
        // of the java.exe it built is what admits the entry, and the value is used unexpanded.
        checkJavaHome(config, javaExe, version, entry.value, true, true);
        if (!fileExists(javaExe.c_str())) continue;
        logMessage(L"%hs exists", javaExe.c_str());
        result.javaExe = javaExe;
        result.version = version;
        result.location = entry.value;
        result.kind = JVM_SOURCE_DIRECTORY;
        if (HMODULE module = loadJvmDll(config, result.javaExe.c_str())) return module;
    }
    return nullptr;
}

} // namespace

HMODULE searchForJvm(const JavaSearchConfig& config, JvmSearchResult& result) {
    logMessage(L"Searching for a JVM");
    // Reset so that no field from an earlier search survives.
    result = JvmSearchResult();
    std::string line;
    // The sources run in this order: the preferred location file with betas allowed, the
    // installer's extraction file, the search sequence, the installation's installer file, the
    // relative pass, then the two variables. The first DLL that loads is returned.
    if (readInstallDirCfgFile(config, L"\\.quarvel\\pref_jre.cfg", line)) {
        logMessage(L"Has preferred location %hs", line.c_str());
        if (HMODULE module = tryLocationFile(config, result, line, true, L"Using preferred location")) return module;
    }
    // The runtime of the running installer (only the setup launcher has an extraction directory).
    if (!launcherContext.extractionDirectory.empty() &&
        readFirstLine(fopen((launcherContext.extractionDirectory + "\\inst_jre.cfg").c_str(), "rt"), line)) {
        logMessage(L"Has installer location %hs", line.c_str());
        if (HMODULE module = tryLocationFile(config, result, line, false, L"Using preferred location")) return module;
    }

    std::vector<JvmSearchEntry> entries = parseJvmSearchSequence(config.searchSequence);
    if (HMODULE module = runFirstPass(config, result, entries)) return module;

    if (readInstallDirCfgFile(config, L"\\.quarvel\\inst_jre.cfg", line)) {
        logMessage(L"Has installer location %hs", line.c_str());
        if (HMODULE module = tryLocationFile(config, result, line, false, L"Using installer location")) return module;
    }

    if (HMODULE module = runRelativePass(config, result, entries)) return module;

    logMessage(L"Search sequence finished");
    // These variables are tried last and in this order. The outcome of the second one, a loaded
    // module or null, is the result of the whole search.
    if (HMODULE module = tryEnvironment(config, result, "TOBRIN_JAVA_HOME")) return module;
    return tryEnvironment(config, result, "QUARVEL_JAVA_HOME");
}
