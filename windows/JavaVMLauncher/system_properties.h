// The system properties the launcher hands to the Java side, as "-D<name>=<value>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SystemPropertyInputs {
    const char* semaphoreName = nullptr;   // null when there is none
    bool manualJre = false;
    bool previousJdkUsed = false;
    char productMode = 0;
    std::string launcherPath;              // 8-bit launcher path
    std::string extractionDirectory;
    int32_t unextractedPosition = 0;       // -1 for a language restart that reuses its files
    const char* path = nullptr;            // PATH, null when not set
    bool manpathSet = false;
    unsigned consoleCodePage = 0;
};

std::vector<std::string> buildSystemProperties(const SystemPropertyInputs& inputs);
