/*
 * Reads the launcher configuration store into a JavaSearchConfig value that the search functions
 * take as input. readVersionRange parses the version bounds and may raise the global
 * legacyMinimumVersion flag, which nothing here lowers again.
 */
#include "java_search_config.h"

#include <vector>

#include "config_store.h"
#include "native_log.h"
#include "pending_parts.h"

bool legacyMinimumVersion = false;

static std::string readConfigText(int id, int maxChars) {
    // One extra character is kept for the terminator. The vector starts zeroed, so a buffer that
    // was never written reads as an empty string.
    std::vector<char> buffer(maxChars + 1);
    getConfigString(id, buffer.data(), maxChars + 1);
    return buffer.data();
}

void readVersionRange(JavaSearchConfig& config) {
    config.minimumText = readConfigText(CFG_MIN_JAVA_VERSION, 1999);
    config.maximumText = readConfigText(CFG_MAX_JAVA_VERSION, 1999);
    config.minimum = parseVersionNumberList(config.minimumText.c_str());
    config.maximum = parseVersionNumberList(config.maximumText.c_str());
    logMessage(L"MinVersion: %hs, MaxVersion: %hs", config.minimumText.c_str(), config.maximumText.c_str());
    if (isLegacyMinimumVersion(config.minimum)) legacyMinimumVersion = true;
}

JavaSearchConfig readJavaSearchConfig() {
    JavaSearchConfig config;
    readVersionRange(config);
    config.searchSequence = readConfigText(CFG_JVM_SEARCH_SEQUENCE, 5999);
    config.allowBetaJvm = getConfigInt(CFG_ALLOW_BETA_JVM) != 0;
    config.requireJdk = getConfigInt(CFG_REQUIRE_JDK) != 0;
    config.trustSearchDirectories = getConfigInt(CFG_TRUST_SEARCH_DIRECTORIES) != 0;
    // Only executable type 1 counts as GUI.
    config.guiExecutable = getConfigInt(CFG_EXECUTABLE_TYPE) == 1;
    config.skipRegistrySearch = getConfigInt(CFG_SKIP_REGISTRY_SEARCH) != 0;
    config.jvmDllSubdirectory = readConfigText(CFG_JVM_DLL_SUBDIR, 199);
    config.applicationId = readConfigText(CFG_APPLICATION_ID, 5999);
    appendConfigStringW(CFG_INSTALLATION_DIR, config.installationDirectory);
    // The lambda calls the free expandVariables function; runFirstPass calls this member only when
    // it is set.
    config.expandVariables = [](std::string& text) { expandVariables(text); };
    return config;
}
