/*
 * Holds the process-wide JvmState, with setters and getters for the VM entry point, home directory
 * and version text.
 */
#include "jvm_state.h"

#include "java_search_sequence.h"

JvmState jvmState;

void setCreateJavaVm(CreateJavaVmFunction entry) { jvmState.createJavaVm = entry; }

std::string jvmHomeForJavaExe(const std::string& javaExePath) {
    // The home is kept in unresolved form: the java.exe directory part followed by a literal
    // "\..".
    return javaExePath.substr(0, static_cast<size_t>(getJavaExeDirectoryLength(javaExePath.c_str()))) + "\\..";
}

void setJvmHomeAndVersion(const char* javaExePath, const char* versionText) {
    jvmState.jvmHome = jvmHomeForJavaExe(javaExePath ? javaExePath : "");
    // The flag separates "no version given" from an empty version text. getJvmVersion returns null
    // only in the first case.
    jvmState.hasJvmVersion = versionText != nullptr;
    jvmState.jvmVersion = versionText ? versionText : "";
}

const char* getJvmHome() { return jvmState.jvmHome.c_str(); }

const char* getJvmVersion() { return jvmState.hasJvmVersion ? jvmState.jvmVersion.c_str() : nullptr; }
