#include "jvm_state.h"

#include <cstring>

JvmState jvmState;

void setCreateJavaVm(CreateJavaVmFunction entry) { jvmState.createJavaVm = entry; }

static bool endsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = text[text.size() - n + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string jvmHomeForJavaExe(const std::string& javaExePath) {
    std::string home = javaExePath;
    size_t cut;
    if (endsWithNoCase(home, "\\javaw.exe")) cut = home.size() - 10;
    else if (endsWithNoCase(home, "\\java.exe")) cut = home.size() - 9;
    else {
        // A renamed file picked by the user: cut at the last backslash, never before 0.
        size_t slash = home.rfind('\\');
        cut = slash == std::string::npos ? 0 : slash;
    }
    home.resize(cut);
    return home + "\\..";
}

void setJvmHomeAndVersion(const char* javaExePath, const char* versionText) {
    jvmState.jvmHome = jvmHomeForJavaExe(javaExePath ? javaExePath : "");
    jvmState.hasJvmVersion = versionText != nullptr;
    jvmState.jvmVersion = versionText ? versionText : "";
}

const char* getJvmHome() { return jvmState.jvmHome.c_str(); }

const char* getJvmVersion() { return jvmState.hasJvmVersion ? jvmState.jvmVersion.c_str() : nullptr; }
