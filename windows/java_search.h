// The search for a Java runtime when no location is given: Java location files, the
// configured search sequence, and the Java home variables.
#pragma once
#include <windows.h>
#include <string>

#include "java_search_config.h"

// Where the runtime of a search came from; LoadDLL picks its message by it.
enum JvmSourceKind : int {
    JVM_SOURCE_NONE = 0,
    JVM_SOURCE_SEARCH_PATH = 1,
    JVM_SOURCE_DIRECTORY = 2,
    JVM_SOURCE_ENVIRONMENT = 3,
    JVM_SOURCE_REGISTRY = 4,
};

struct JvmSearchResult {
    std::string javaExe;    // of the last candidate that passed its checks
    std::string version;
    std::string location;   // the entry's value, the location file's line or the variable name
    int kind = JVM_SOURCE_NONE;
};

// Walks every source in order; the first candidate whose jvm.dll loads ends the search.
HMODULE searchForJvm(const JavaSearchConfig& config, JvmSearchResult& result);

// "<installation directory><relativeName>", first line.
bool readInstallDirCfgFile(const JavaSearchConfig& config, const wchar_t* relativeName, std::string& line);

bool checkJavaHomeFromEnv(const JavaSearchConfig& config, const char* variableName, std::string& javaExe,
                          std::string& version);

// java.exe in the directories of PATH only: never the launcher's or the current
// directory, where a downloaded file could sit next to the launcher.
bool findJavaOnPath(const JavaSearchConfig& config, std::string& javaExe, std::string& version);
