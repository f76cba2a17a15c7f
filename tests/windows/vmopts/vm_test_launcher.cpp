/*
 * Helpers for the VM option tests. TestLauncher makes a scratch launcher directory and a
 * VmLaunchSettings whose configuration lookup reads the `config` map through the captured pointer,
 * so later changes to that map are seen by the lookup. EnvironmentGuard sets or removes one
 * environment variable and restores it when destroyed. takeNativeLog drains the native log file.
 */
#include "vm_test_launcher.h"

#include <windows.h>

#include "file_api_text.h"
#include "native_log.h"
#include "test_paths.h"

// Both directory fields end with a backslash so that names can be appended directly. The narrow
// forms pass through the file API conversion, and the module path starts out equal to the long
// path.
TestLauncher::TestLauncher(const std::wstring& hint) : directory(makeScratchDirectory(hint)) {
    auto values = config;
    settings.config = [values](int id) -> std::optional<std::string> {
        auto found = values->find(id);
        if (found == values->end()) return std::nullopt;
        return found->second;
    };
    settings.launcher.longDirectory = directory + L"\\";
    settings.launcher.directory = narrowToFileApi(settings.launcher.longDirectory);
    settings.launcher.directoryWidened = widenFromFileApi(settings.launcher.directory);
    settings.launcher.longPath = directory + L"\\app.exe";
    settings.launcher.resolvedModulePath = settings.launcher.longPath;
    settings.productMode = 'i';
    settings.extractionDirectory = narrowToFileApi(directory + L"\\extract");
}

TestLauncher::~TestLauncher() {
    removeTree(directory);
}

std::string TestLauncher::path8(const std::wstring& relative) const {
    return narrowToFileApi(path(relative));
}

void TestLauncher::write(const std::wstring& relative, const std::string& bytes) const {
    std::wstring full = path(relative);
    // Creates each parent directory below the scratch directory, one backslash at a time, before
    // writing the file.
    for (size_t i = directory.size() + 1; i < full.size(); ++i)
        if (full[i] == L'\\') CreateDirectoryW(full.substr(0, i).c_str(), nullptr);
    writeFileBytes(full, bytes);
}

EnvironmentGuard::EnvironmentGuard(const std::wstring& variable, const wchar_t* value) : name(variable) {
    // 32767 characters is the largest environment variable value Windows allows.
    wchar_t buffer[32767];
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 32767);
    // A zero length means either missing or empty, so the last error decides whether the variable
    // existed.
    existed = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    previous.assign(buffer, length);
    SetEnvironmentVariableW(name.c_str(), value);
}

EnvironmentGuard::~EnvironmentGuard() {
    // Puts back the old value, or deletes the variable if it did not exist before.
    SetEnvironmentVariableW(name.c_str(), existed ? previous.c_str() : nullptr);
}

// Reads the handed-over log file if there is one, then closes and deletes it; an empty path gives
// empty text.
std::string takeNativeLog() {
    std::wstring path = handOverLogFile();
    std::string text = path.empty() ? std::string() : readFileBytes(path);
    closeAndDeleteLog();
    return text;
}
