// Loading the Java VM library (jvm.dll) of a given or searched runtime.
#pragma once
#include <windows.h>
#include <string>

#include "java_search_config.h"

// Finds (or checks the given location), loads jvm.dll and binds JNI_CreateJavaVM.
// With showErrors the user is told why no runtime could be used.
bool LoadDLL(bool showErrors, const char* location, bool locationIsJavaExe);

// What LoadDLL did, for the caller that wants more than a bool (and for tests).
struct JvmLoadOutcome {
    bool loaded = false;
    int kind = 0;             // JvmSourceKind of the runtime tried last
    std::string javaExe;
    std::string version;
    std::string location;
    int messageId = 0;        // the message shown (or that would be shown), 0 on success
    std::string messageDetail;
};
JvmLoadOutcome loadJvm(const JavaSearchConfig& config, const char* location, bool locationIsJavaExe);

// The failure message for a source kind: MSG_* id and its "{0}" text.
int chooseJvmFailureMessage(int kind, const std::string& location, std::string& detail);

HMODULE loadJvmDll(const JavaSearchConfig& config, const char* javaExe);
HMODULE loadJvmFromBinDirectory(const JavaSearchConfig& config, const char* javaExe);
HMODULE tryLoadJvmDll(const std::string& binDirectory, const std::string& subdirectory);
void preloadUcrtbase(const std::string& binDirectory);
bool bindCreateJavaVM(HMODULE module);

// The bin directory of the jvm.dll that loaded last; null before.
const char* getJvmBinDirectory();
