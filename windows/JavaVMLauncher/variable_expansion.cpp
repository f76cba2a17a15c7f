/*
 * Finds the user temporary directory and expands launcher placeholders in 8-bit and UTF-16 option
 * texts. Each expansion fills a VariableValues record from the settings, the temporary directory,
 * USERPROFILE and the environment block. It then hands the record to expandWithValues, which
 * reports each replacement through onReplace to the log. The overloads without settings build a
 * minimal record from the launcher paths and launcherContext, so jvmHome and the configuration
 * stay empty there.
 */
#include "variable_expansion.h"

#include <windows.h>

#include "environment_access.h"
#include "file_api_text.h"
#include "launcher_variables.h"
#include "native_log.h"
#include "launcher_context.h"
#include "paths.h"

namespace {

constexpr DWORD PATH_BUFFER = 6000;

template <class Text>
Text joinHomeDirectory(const std::optional<Text>& drive, const std::optional<Text>& path) {
    // Without a drive, or when the drive alone or both parts together reach PATH_BUFFER
    // characters, the result is empty; e.g. "C:" and "\Users\x" give "C:\Users\x\".
    if (!drive || drive->empty() || drive->size() >= PATH_BUFFER) return Text();
    // A missing HOMEPATH also gives empty, but an empty HOMEPATH with drive "C:" gives "C:\".
    if (!path || drive->size() + path->size() >= PATH_BUFFER) return Text();
    Text joined = *drive + *path;
    if (joined.empty() || joined.back() != '\\') joined += '\\';
    return joined;
}

}  // namespace

std::string getUserTempDirectory() {
    char buffer[PATH_BUFFER];
    DWORD length = GetTempPathA(PATH_BUFFER, buffer);
    // GetTempPath returns 0 on failure and the needed size when the buffer is too small, so only a
    // length inside the buffer is taken as the path.
    if (length > 0 && length < PATH_BUFFER) return std::string(buffer, length);
    return joinHomeDirectory(readEnvironmentVariable("HOMEDRIVE"), readEnvironmentVariable("HOMEPATH"));
}

std::wstring getUserTempDirectoryW() {
    wchar_t buffer[PATH_BUFFER];
    DWORD length = GetTempPathW(PATH_BUFFER, buffer);
    if (length > 0 && length < PATH_BUFFER) return std::wstring(buffer, length);
    return joinHomeDirectory(readEnvironmentVariableW(L"HOMEDRIVE"), readEnvironmentVariableW(L"HOMEPATH"));
}

// Every placeholder begins with "%" or "$": texts without them need no environment read.
template <class Text>
bool mayHoldPlaceholder(const Text& text) {
    return text.find('%') != Text::npos || text.find('$') != Text::npos;
}

void expandVariables(std::string& text, const VmLaunchSettings& settings) {
    if (!mayHoldPlaceholder(text)) return;
    VariableValues<std::string> values;
    values.launcherDirectory = settings.launcher.directory;
    values.extractionDirectory = settings.extractionDirectory;
    values.jvmHome = settings.jvmHome;
    // The temporary directory, USERPROFILE and the environment block are read anew for every text
    // that may hold a placeholder.
    values.tempDirectory = getUserTempDirectory();
    values.userHome = readEnvironmentVariable("USERPROFILE").value_or(std::string());
    values.environment = readEnvironmentBlock();
    values.onReplace = [](const std::string& placeholder, const std::string& value) {
        logMessage(L"expanding2 %hs to %hs.", placeholder.c_str(), value.c_str());
    };
    expandWithValues(text, values);
}

void expandVariablesW(std::wstring& text, bool usePathsFrom8Bit, const VmLaunchSettings& settings) {
    if (!mayHoldPlaceholder(text)) return;
    VariableValues<std::wstring> values;
    // The 8-bit directories are file-API text: widen them through that code page so
    // that the later conversion of the option gives back the same bytes.
    values.extractionDirectory = widenFromFileApi(settings.extractionDirectory);
    values.jvmHome = widenFromFileApi(settings.jvmHome);
    if (usePathsFrom8Bit) {
        values.launcherDirectory = settings.launcher.directoryWidened;
        values.tempDirectory = widenFromFileApi(getUserTempDirectory());
    } else {
        values.launcherDirectory = settings.launcher.longDirectory;
        values.tempDirectory = getUserTempDirectoryW();
    }
    // USERPROFILE is read in wide form in both modes, unlike the temporary directory.
    values.userHome = readEnvironmentVariableW(L"USERPROFILE").value_or(std::wstring());
    values.environment = readEnvironmentBlockW();
    values.onReplace = [](const std::wstring& placeholder, const std::wstring& value) {
        logMessage(L"expanding2 %ls to %ls.", placeholder.c_str(), value.c_str());
    };
    expandWithValues(text, values);
}

// What the expansion reads of this process: the launcher directories (computed once by
// the core) and the extraction directory.
static VmLaunchSettings processVariableSettings() {
    VmLaunchSettings settings;
    settings.launcher.directory = getLauncherDirectory();
    settings.launcher.directoryWidened = getLauncherDirectoryWidened();
    settings.launcher.longDirectory = getLauncherLongDirectory();
    // Only these fields are set; jvmHome, the runtime fields and the configuration reader keep
    // their defaults.
    settings.extractionDirectory = launcherContext.extractionDirectory;
    return settings;
}

void expandVariables(std::string& text) {
    // The placeholder test is repeated here so the launcher paths are not fetched for texts
    // without "%" or "$".
    if (mayHoldPlaceholder(text)) expandVariables(text, processVariableSettings());
}

void expandVariablesW(std::wstring& text, bool usePathsFrom8Bit) {
    if (mayHoldPlaceholder(text)) expandVariablesW(text, usePathsFrom8Bit, processVariableSettings());
}
