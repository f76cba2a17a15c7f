/*
 * Checks a given Java runtime or searches for one, loads its jvm.dll and binds JNI_CreateJavaVM
 * into the shared JVM state. LoadDLL reads the search configuration and passes it to loadJvm.
 * loadJvm records the chosen executable and version, then loads the library from the executable's
 * bin directory, and from the embedded jre\bin second. Loading adds the bin directory to the DLL
 * search directories and to the front of PATH, and undoes both only when no jvm.dll loaded. On
 * failure chooseJvmFailureMessage picks the message id and its detail text.
 */
#include "jvm_loader.h"

#include <cstdlib>
#include <vector>

#include "config_store.h"
#include "errors.h"
#include "java_candidates.h"
#include "java_search.h"
#include "java_search_sequence.h"
#include "jvm_state.h"
#include "native_log.h"
#include "paths.h"
#include "process_setup.h"

namespace {
// Set on the JVM-loading thread before the JVM exists; read afterwards.
std::string jvmBinDirectory;
// A separate flag, so getJvmBinDirectory returns null rather than an empty string before the first
// load succeeds.
bool haveJvmBinDirectory = false;

// Tried in this order after the configured subdirectory; the first that loads wins.
const char* const fixedJvmSubdirectories[] = {"server", "client", "j9vm", "hotspot", "jrockit"};

#if defined(QVL_ARCH_X86)
constexpr bool IS_32_BIT_BUILD = true;
#else
constexpr bool IS_32_BIT_BUILD = false;
#endif

// Sets PATH in the process and in the runtime library's copy; logs as the loader does.
void setPathVariable(const std::string& value, bool logOldSize, DWORD oldSize) {
    if (SetEnvironmentVariableA("PATH", value.c_str())) {
        if (logOldSize) logMessage(L"Setting PATH %d %hs", static_cast<int>(oldSize), value.c_str());
        else logMessage(L"Setting PATH %hs", value.c_str());
    } else {
        logMessage(L"Setting PATH %hs failed with error %d", value.c_str(), static_cast<int>(GetLastError()));
    }
    // _putenv updates the C runtime's own copy of the environment, which SetEnvironmentVariableA
    // leaves unchanged.
    _putenv(("PATH=" + value).c_str());
}
} // namespace

const char* getJvmBinDirectory() {
    return haveJvmBinDirectory ? jvmBinDirectory.c_str() : nullptr;
}

void preloadUcrtbase(const std::string& binDirectory) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // If the version cannot be read, no preload is attempted.
    if (!GetVersionExA(&info)) return;
#pragma GCC diagnostic pop
    // Windows 10 and later carry the universal CRT themselves.
    if (info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 4)) return;
    std::string ucrtbase = binDirectory + "\\ucrtbase.dll";
    if (!fileExists(ucrtbase.c_str())) return;
    logMessage(L"Preloading ucrtbase.dll 4");
    // The current directory is switched to the bin directory for the load, and put back afterwards
    // only if the old one was read completely.
    std::vector<char> current(6000);
    DWORD currentLength = GetCurrentDirectoryA(static_cast<DWORD>(current.size()), current.data());
    SetCurrentDirectoryA(binDirectory.c_str());
    // The bare name is tried first, while the bin directory is current; the full path is the
    // second attempt.
    if (!LoadLibraryA("ucrtbase.dll") && !LoadLibraryA(ucrtbase.c_str()))
        logMessage(L"Could not preload ucrtbase.dll");
    if (currentLength > 0 && currentLength < current.size()) SetCurrentDirectoryA(current.data());
}

HMODULE tryLoadJvmDll(const std::string& binDirectory, const std::string& subdirectory) {
    std::string path = binDirectory + "\\" + subdirectory + "\\jvm.dll";
    bool exists = fileExists(path.c_str());
    logMessage(L"Trying %hs (exists %d)", path.c_str(), exists ? 1 : 0);
    HMODULE module = LoadLibraryA(path.c_str());
    // The error is logged only for a file that exists, so missing candidates stay quiet.
    if (!module && exists) logMessage(L"Failed with error code %d", static_cast<int>(GetLastError()));
    if (module) {
        // Only a successful load records the bin directory.
        jvmBinDirectory = binDirectory;
        haveJvmBinDirectory = true;
    }
    return module;
}

HMODULE loadJvmFromBinDirectory(const JavaSearchConfig& config, const char* javaExe) {
    // binDirectory is the leading part of javaExe, of the length getJavaExeDirectoryLength
    // returns.
    std::string binDirectory(javaExe, getJavaExeDirectoryLength(javaExe));
    DLL_DIRECTORY_COOKIE cookie = addDllSearchDirectory(binDirectory.c_str());
    preloadUcrtbase(binDirectory);

    SetLastError(0);
    // An unset PATH gives 0 here, so hadPath is false and oldPath stays empty.
    DWORD oldSize = GetEnvironmentVariableA("PATH", nullptr, 0);
    bool hadPath = oldSize > 0;
    std::string oldPath;
    if (hadPath) {
        std::vector<char> buffer(oldSize + 1);
        DWORD length = GetEnvironmentVariableA("PATH", buffer.data(), oldSize);
        // A second result not below oldSize means PATH did not fit the buffer, so the old value is
        // taken as empty.
        oldPath.assign(buffer.data(), length < oldSize ? length : 0);
    }
    // Example: bin C:\rt\bin with PATH C:\Windows gives C:\rt\bin;C:\Windows, so the runtime's own
    // DLLs are found first.
    setPathVariable(binDirectory + ";" + oldPath, true, oldSize);

    HMODULE module = nullptr;
    // The configured subdirectory, when there is one, is tried before the fixed list.
    if (!config.jvmDllSubdirectory.empty()) module = tryLoadJvmDll(binDirectory, config.jvmDllSubdirectory);
    for (const char* subdirectory : fixedJvmSubdirectories) {
        if (module) break;
        module = tryLoadJvmDll(binDirectory, subdirectory);
    }
    // On success the PATH entry and the DLL search directory stay in place.
    if (!module) {
        removeDllSearchDirectory(cookie);
        if (hadPath) {
            setPathVariable(oldPath, false, 0);
        } else {
            // PATH was not set before: leave it unset again.
            SetEnvironmentVariableA("PATH", nullptr);
            logMessage(L"Setting PATH %hs", "");
            _putenv("PATH=");
        }
    }
    return module;
}

HMODULE loadJvmDll(const JavaSearchConfig& config, const char* javaExe) {
    logMessage(L"Trying to load JVM-DLL from %hs", javaExe);
    if (HMODULE module = loadJvmFromBinDirectory(config, javaExe)) return module;
    // A JDK whose own bin holds no jvm.dll: its embedded JRE.
    std::string embedded(javaExe, getJavaExeDirectoryLength(javaExe));
    // Only the directory part of this path, ...\..\jre\bin, is used by loadJvmFromBinDirectory.
    embedded += "\\..\\jre\\bin\\java.exe";
    return loadJvmFromBinDirectory(config, embedded.c_str());
}

bool bindCreateJavaVM(HMODULE module) {
    if (!module) return false;
    FARPROC entry = GetProcAddress(module, "JNI_CreateJavaVM");
    if (!entry) return false;
    // Cast through void* to turn the FARPROC into the JNI_CreateJavaVM signature.
    setCreateJavaVm(reinterpret_cast<CreateJavaVmFunction>(reinterpret_cast<void*>(entry)));
    return true;
}

// detail is cleared first, so kinds without a detail, such as the registry one, leave it empty. On
// 32-bit builds, directory and environment sources get their own message with no detail. Any other
// kind falls through to the no-JVM message, with the bitness as its detail, for example "64" on a
// 64-bit build.
int chooseJvmFailureMessage(int kind, const std::string& location, std::string& detail) {
    detail.clear();
    switch (kind) {
    case JVM_SOURCE_DIRECTORY:
        if (IS_32_BIT_BUILD) return MSG_LOCATION_JVM_UNUSABLE_32;
        detail = location;
        return MSG_LOCATION_JVM_UNUSABLE;
    case JVM_SOURCE_ENVIRONMENT:
        if (IS_32_BIT_BUILD) return MSG_ENV_JVM_UNUSABLE_32;
        detail = location;
        return MSG_ENV_JVM_UNUSABLE;
    case JVM_SOURCE_REGISTRY:
        return MSG_JVM_START_FAILED;
    default:
        detail = IS_32_BIT_BUILD ? "32" : "64";
        return MSG_NO_JVM_FOUND;
    }
}

JvmLoadOutcome loadJvm(const JavaSearchConfig& config, const char* location, bool locationIsJavaExe) {
    JvmLoadOutcome outcome;
    HMODULE module = nullptr;
    if (location) {
        logMessage(L"Got JRE location %hs (java exe: %d)", location, locationIsJavaExe ? 1 : 0);
        bool usable;
        if (locationIsJavaExe) {
            outcome.javaExe = location;
            usable = checkJavaExe(config, outcome.javaExe, outcome.version, true, false, true);
        } else {
            usable = checkJavaHome(config, outcome.javaExe, outcome.version, location, true, true);
        }
        // An unusable given location is reported with the same no-JVM message as a failed search.
        if (!usable) {
            logError(L"Provided JVM unusable");
            outcome.messageId = chooseJvmFailureMessage(JVM_SOURCE_NONE, "", outcome.messageDetail);
            return outcome;
        }
        outcome.location = location;
        outcome.kind = JVM_SOURCE_DIRECTORY;
        module = loadJvmDll(config, outcome.javaExe.c_str());
    } else {
        JvmSearchResult result;
        module = searchForJvm(config, result);
        outcome.javaExe = result.javaExe;
        outcome.version = result.version;
        outcome.location = result.location;
        outcome.kind = result.kind;
        if (outcome.kind == JVM_SOURCE_NONE) {
            logError(L"No JVM found");
            outcome.messageId = chooseJvmFailureMessage(JVM_SOURCE_NONE, "", outcome.messageDetail);
            return outcome;
        }
    }
    // Recorded before the library is known to load, so the state names the chosen runtime even
    // when loading fails.
    setJvmHomeAndVersion(outcome.javaExe.c_str(), outcome.version.c_str());
    if (!module) logError(L"Could not get DLL-Handle.");
    // bindCreateJavaVM also returns false for a null module, so a failed load logs both lines.
    bool bound = bindCreateJavaVM(module);
    if (!bound) logError(L"Could not load functions");
    if (module && bound) {
        logMessage(L"Loading of JVM-DLL successful");
        outcome.loaded = true;
        return outcome;
    }
    // Example: a runtime found through the environment whose DLL fails on a 64-bit build gives
    // MSG_ENV_JVM_UNUSABLE, with the location as detail.
    outcome.messageId = chooseJvmFailureMessage(outcome.kind, outcome.location, outcome.messageDetail);
    return outcome;
}

bool LoadDLL(bool showErrors, const char* location, bool locationIsJavaExe) {
    logMessage(L"LoadDLL (%d, %hs, %d)", showErrors ? 1 : 0, location ? location : "(null)",
               locationIsJavaExe ? 1 : 0);
    // Reads the version range and everything the search needs.
    JavaSearchConfig config = readJavaSearchConfig();
    JvmLoadOutcome outcome = loadJvm(config, location, locationIsJavaExe);
    // The message id is chosen either way; it is shown only when the caller asks.
    if (!outcome.loaded && showErrors) showErrorMessage(outcome.messageId, outcome.messageDetail.c_str());
    return outcome.loaded;
}
