/*
 * Decides whether a proposed Java home or java.exe may be used. checkJavaHome canonicalizes the
 * home, unpacks its runtime archives and picks the executable path; unless the home is trusted, it
 * then runs checkJavaExe. checkJavaExe takes the version from the cache or by running the
 * executable, requires a matching processor type and applies the version range. For GUI
 * executables it switches to javaw.exe. A process-wide list of executables whose jvm.dll failed to
 * load vetoes later checks.
 */
#include "java_candidates.h"

#include <algorithm>
#include <vector>

#include "jvm_version_cache.h"
#include "java_version_run.h"
#include "launcher_context.h"
#include "native_log.h"
#include "paths.h"
#include "pe_machine.h"

// Runtime archive extraction.
void unpackJreJars(const char* javaHome);

namespace {
// Paths compared byte for byte; only appended to.
std::vector<std::string> nonWorkingJavaList;
constexpr size_t NON_WORKING_JAVA_LIMIT = 50;
}

// The entry is always added, even past the limit; false tells the caller that the list has reached
// 50 entries.
bool addNonWorkingJava(const std::string& javaExe) {
    nonWorkingJavaList.push_back(javaExe);
    logMessage(L"add non-working java %hs", javaExe.c_str());
    return nonWorkingJavaList.size() < NON_WORKING_JAVA_LIMIT;
}

bool isNonWorkingJava(const std::string& javaExe) {
    return std::find(nonWorkingJavaList.begin(), nonWorkingJavaList.end(), javaExe) != nonWorkingJavaList.end();
}

bool makeJavaExePath(const JavaSearchConfig& config, std::string& javaExe, const std::string& directory) {
    javaExe = directory + "\\jre\\bin\\java.exe";
    // With requireJdk the jre\bin path is kept whether or not it exists, and the result only says
    // whether lib\tools.jar exists.
    if (config.requireJdk) return fileExists((directory + "\\lib\\tools.jar").c_str());
    if (!fileExists(javaExe.c_str())) javaExe = directory + "\\bin\\java.exe";
    return true;
}

bool isJavaVersionAcceptable(const JavaSearchConfig& config, const char* version, bool allowBeta) {
    VersionRefusal refusal =
        checkVersionAgainstRange(version, config.minimum, config.maximum, allowBeta || config.allowBetaJvm);
    if (refusal == VersionRefusal::beta) logMessage(L"beta vm not allowed");
    return refusal == VersionRefusal::none;
}

bool checkJavaExe(const JavaSearchConfig& config, std::string& javaExe, std::string& version, bool allowBeta,
                  bool readCache, bool writeCache) {
    logMessage(L"checkJavaExe (%hs, [out], %d, %d, %d)", javaExe.c_str(), static_cast<int>(config.minimum.size()),
               static_cast<int>(config.maximum.size()), allowBeta ? 1 : 0);
    std::string canonical;
    getCanonicalPath(canonical, javaExe.c_str(), false);
    javaExe = canonical;
    bool result = false;
    FILETIME lastWrite{};
    if (!findFileWriteTime(javaExe.c_str(), &lastWrite)) {
        logMessage(L"file doesn't exist");
    } else {
        logMessage(L"file exists");
        version.clear();
        uint16_t machine = 0;
        bool known = false;
        if (readCache && readJvmVersionCache(javaExe.c_str(), lastWrite, version, machine)) {
            logMessage(L"got version from registry %hs %d", version.c_str(), machine);
            // A cached version counts only if its recorded machine type equals this process's
            // type.
            known = machine == ownMachineType();
        } else if (!runJavaVersion(javaExe.c_str(), lastWrite, version)) {
            logMessage(L"couldn't get version");
        } else {
            machine = readPeMachine(javaExe.c_str());
            logMessage(L"got version from execution %hs %d", version.c_str(), machine);
            if (writeCache && machine != 0) writeJvmVersionCache(javaExe.c_str(), lastWrite, version, machine);
            // An unreadable header (0) does not refuse the runtime.
            known = machine == ownMachineType() || machine == 0;
        }
        if (known && isJavaVersionAcceptable(config, version.c_str(), allowBeta)) {
            result = true;
            // Example: C:\jdk\bin\java.exe loses ".exe" and becomes C:\jdk\bin\javaw.exe; the
            // result then depends on that file existing.
            if (config.guiExecutable && javaExe.size() > 4) {
                javaExe.resize(javaExe.size() - 4);
                javaExe += "w.exe";
                result = fileExists(javaExe.c_str());
            }
        }
    }
    // The vetoed-list check uses the final path, the javaw.exe form for GUI executables, and it
    // overrides even a passing result.
    if (isNonWorkingJava(javaExe)) return false;
    logMessage(L"checkJavaExe returning %d", result ? 1 : 0);
    return result;
}

bool checkJavaHome(const JavaSearchConfig& config, std::string& javaExe, std::string& version,
                   const std::string& directory, bool allowBeta, bool trusted) {
    std::string home;
    getCanonicalPath(home, directory.c_str(), false);
    unpackJreJars(home.c_str());
    bool exeFound = makeJavaExePath(config, javaExe, home);
    // In a language restart a trusted home returns before checkJavaExe runs at all.
    if (trusted && launcherContext.languageRestart) return true;
    if (!exeFound) return trusted;
    bool passed = checkJavaExe(config, javaExe, version, allowBeta, !trusted, !trusted);
    return passed || trusted;
}
