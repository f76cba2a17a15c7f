/*
 * Gathers a VmLaunchSettings snapshot for the running process. The configuration reader is bound
 * to the process's configuration store, and the launcher's directories and paths come from the
 * path helpers. The mode flags and extraction directory are copied from launcherContext, and the
 * Java runtime fields are passed through from the caller. Later changes to launcherContext are not
 * seen by the returned record.
 */
#include "process_launch_settings.h"

#include <windows.h>

#include "config_store.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "messages.h"
#include "paths.h"

namespace {

// Absent ids give nullopt, as ConfigReader requires; a present id is appended to an empty string.
std::optional<std::string> readConfig(int id) {
    if (!hasConfigString(id)) return std::nullopt;
    std::string value;
    appendConfigString(id, value);
    return value;
}

// Null and empty texts both count as no selection.
std::optional<std::string> optionalText(const char* text) {
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

}  // namespace

VmLaunchSettings currentVmLaunchSettings(const std::string& jvmHome, const std::optional<std::string>& jvmVersion,
                                         const std::optional<std::string>& jvmBinDirectory) {
    VmLaunchSettings settings;
    settings.config = readConfig;
    settings.launcher.directory = getLauncherDirectory();
    settings.launcher.directoryWidened = getLauncherDirectoryWidened();
    settings.launcher.longDirectory = getLauncherLongDirectory();
    settings.launcher.longPath = getLauncherPathW();
    std::wstring modulePath(MAX_PATH_CHARS, L'\0');
    int length = getResolvedModulePathW(nullptr, modulePath.data(), MAX_PATH_CHARS);
    // A failed lookup (zero or negative) or a length of MAX_PATH_CHARS or more leaves an empty
    // path rather than a possibly cut one.
    modulePath.resize(length > 0 && length < MAX_PATH_CHARS ? static_cast<size_t>(length) : 0);
    settings.launcher.resolvedModulePath = modulePath;
    settings.productMode = launcherContext.productMode;
    settings.extractionDirectory = launcherContext.extractionDirectory;
    settings.serviceMode = launcherContext.serviceMode;
    settings.noRedirect = launcherContext.noRedirect;
    settings.language = optionalText(getSelectedLanguage());
    settings.country = optionalText(getSelectedCountry());
    settings.jvmHome = jvmHome;
    settings.jvmVersion = jvmVersion;
    settings.jvmBinDirectory = jvmBinDirectory;
    return settings;
}
