// Checks every proposed Java runtime passes before its jvm.dll is loaded: layout of
// the Java home, existence, version (cached or from "-version"), processor type,
// version range, beta filter, javaw.exe for GUI executables, and the runtimes that
// already failed to load.
#pragma once
#include <string>

#include "java_search_config.h"

// The java.exe of a Java home: "<dir>\jre\bin\java.exe" when it exists (always, with
// requireJdk, which then also needs "<dir>\lib\tools.jar"), else "<dir>\bin\java.exe".
bool makeJavaExePath(const JavaSearchConfig& config, std::string& javaExe, const std::string& directory);

// The version rule with logging; allowBeta adds to the configured beta permission.
bool isJavaVersionAcceptable(const JavaSearchConfig& config, const char* version, bool allowBeta);

// javaExe is replaced by its canonical lower-case form (javaw.exe for GUI executables).
bool checkJavaExe(const JavaSearchConfig& config, std::string& javaExe, std::string& version, bool allowBeta,
                  bool readCache, bool writeCache);

// A trusted home passes whatever its checks say; it skips the version cache.
bool checkJavaHome(const JavaSearchConfig& config, std::string& javaExe, std::string& version,
                   const std::string& directory, bool allowBeta, bool trusted);

// Remembers an executable whose jvm.dll did not load; checkJavaExe refuses it from then
// on. False once the list holds 50 entries.
bool addNonWorkingJava(const std::string& javaExe);
bool isNonWorkingJava(const std::string& javaExe);
