/*
 * Defines the single process-wide JvmState with its setters and getters; the home is stored as the
 * executable's directory plus "\..", and a null version becomes "".
 */
#include "jvm_state.h"

#include "java_search_sequence.h"

JvmState jvmState;

void setCreateJavaVm(CreateJavaVmFunction entry) {
    jvmState.createJavaVm = entry;
}

void setJvmHomeAndVersion(const char* javaExePath, const char* versionText) {
    jvmState.jvmHome.assign(javaExePath, getJavaExeDirectoryLength(javaExePath));
    jvmState.jvmHome += "\\..";
    jvmState.jvmVersion = versionText ? versionText : "";
}

const char* getJvmHome() {
    return jvmState.jvmHome.c_str();
}

const char* getJvmVersion() {
    return jvmState.jvmVersion.c_str();
}
