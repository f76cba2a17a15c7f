// Running "java.exe -version" to learn a runtime's version.
#pragma once
#include <windows.h>
#include <optional>
#include <string>

// Default time a version run may take, reading included; then it is terminated.
constexpr DWORD JAVA_VERSION_DEADLINE_MS = 60000;

// Runs the executable with "-version" with the Java options variables removed for the
// time of the run. A non-zero exit code writes the failure entry of the version cache.
// deadlineMs covers the whole run; only tests pass anything but the default.
bool runJavaVersion(const char* path, const FILETIME& lastWrite, std::string& version,
                    DWORD deadlineMs = JAVA_VERSION_DEADLINE_MS);

// The variable's value, removed from the process environment; nullopt when it was unset.
std::optional<std::string> takeEnvironmentVariable(const char* name);
