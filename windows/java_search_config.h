// The launcher configuration that steers the Java runtime search, read once so that
// the search functions (and their tests) take it as a plain value.
#pragma once
#include <functional>
#include <string>

#include "version_rules.h"

struct JavaSearchConfig {
    std::string minimumText;
    std::string maximumText;
    VersionNumberList minimum;
    VersionNumberList maximum;
    std::string searchSequence;
    bool allowBetaJvm = false;            // CFG_ALLOW_BETA_JVM
    bool requireJdk = false;              // CFG_REQUIRE_JDK
    bool trustSearchDirectories = false;  // CFG_TRUST_SEARCH_DIRECTORIES
    bool guiExecutable = false;           // CFG_EXECUTABLE_TYPE 1
    bool skipRegistrySearch = false;      // CFG_SKIP_REGISTRY_SEARCH
    std::string jvmDllSubdirectory;       // CFG_JVM_DLL_SUBDIR
    std::string applicationId;            // CFG_APPLICATION_ID
    std::wstring installationDirectory;   // CFG_INSTALLATION_DIR
    // Expands the launcher variables of a search entry (8-bit form) in place.
    std::function<void(std::string&)> expandVariables;
};

// Set by readVersionRange: the minimum names a runtime older than 1.8.
extern bool legacyMinimumVersion;

// Reads CFG_MIN_JAVA_VERSION and CFG_MAX_JAVA_VERSION, logs them, sets legacyMinimumVersion.
void readVersionRange(JavaSearchConfig& config);
// Everything above from the configuration store (the version range included).
JavaSearchConfig readJavaSearchConfig();
