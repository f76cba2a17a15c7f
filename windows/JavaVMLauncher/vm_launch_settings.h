// Everything the VM options are assembled from that is not in the options themselves:
// the configuration, the launcher's location, the Java runtime in use, the language.
// The launchers fill it from the process (currentVmLaunchSettings); tests build one.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "vm_config_ids.h"

// Looks up a configuration string (8-bit as stored); nullopt when the id is absent.
using ConfigReader = std::function<std::optional<std::string>(int id)>;

struct LauncherPaths {
    std::string directory;            // 8-bit launcher directory, ends with a backslash
    std::wstring directoryWidened;    // the same through the file-API code page
    std::wstring longDirectory;       // directory of the long launcher path, ends with a backslash
    std::wstring longPath;            // the launcher's long path
    std::wstring resolvedModulePath;  // module path with reparse points resolved
};

struct VmLaunchSettings {
    ConfigReader config;
    LauncherPaths launcher;
    char productMode = 0;                       // 'i' selects the quarvel runtime classes
    std::string extractionDirectory;            // empty before it exists
    std::string jvmHome;                        // empty before a runtime was chosen
    std::optional<std::string> jvmVersion;      // version text of the runtime in use
    std::optional<std::string> jvmBinDirectory; // bin directory of the loaded jvm.dll
    std::optional<std::string> language;        // selected language, when any
    std::optional<std::string> country;         // selected country, when any
    bool serviceMode = false;
    bool noRedirect = false;
};

// "" for an absent id.
std::string configText(const VmLaunchSettings& settings, int id);
// Widened byte for byte, as configuration texts are.
std::wstring configTextW(const VmLaunchSettings& settings, int id);
// Decimal long: leading blanks and a sign accepted, stops at the first non-digit, 0
// without digits or for an absent id.
long configNumber(const VmLaunchSettings& settings, int id);
