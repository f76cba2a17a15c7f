/*
 * Adds the JVM's AOT cache option when the cache is enabled, QUARVEL_NO_AOT_CACHE is unset or
 * empty, the runtime version qualifies and a build id is configured. The base path comes from the
 * configuration with variables expanded, or defaults to a folder under the local application data
 * named by a checksum of the launcher directory, where an owner file records that directory. An
 * existing cache file for the current build, version and runtime is passed with -XX:AOTCache;
 * otherwise older files of the same base are deleted and the JVM is asked to write a new cache.
 * Any failure along the way adds no options.
 */
#include "aot_cache_options.h"

#include <windows.h>
#include <shlobj.h>

#include "aot_cache_names.h"
#include "environment_access.h"
#include "file_api_text.h"
#include "launcher_path.h"
#include "native_log.h"
#include "variable_expansion.h"

namespace {

// LOCALAPPDATA values this long or longer are ignored and the shell folder is looked up instead.
constexpr size_t PATH_LIMIT = 6000;

std::wstring localApplicationData() {
    std::optional<std::wstring> variable = readEnvironmentVariableW(L"LOCALAPPDATA");
    if (variable && !variable->empty() && variable->size() < PATH_LIMIT) return *variable;
    // shell32 and SHGetFolderPathW are resolved at run time; an empty result makes
    // addAotCacheOptions add nothing.
    HMODULE shell32 = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell32) shell32 = LoadLibraryW(L"shell32.dll");   // systems without the search flags
    if (!shell32) return std::wstring();
    using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    auto getFolderPath = reinterpret_cast<GetFolderPath>(
        reinterpret_cast<void*>(GetProcAddress(shell32, "SHGetFolderPathW")));
    wchar_t buffer[MAX_PATH] = L"";
    if (!getFolderPath || FAILED(getFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, buffer))) return std::wstring();
    return buffer;
}

bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Writes the launcher directory as UTF-8 without a terminator; the existence check and CREATE_NEW
// keep the first writer's content, open and write failures are ignored, and an empty directory
// leaves an empty file.
void writeOwnerFile(const std::wstring& cacheDirectory, const std::wstring& launcherDirectory) {
    const std::wstring ownerFile = cacheDirectory + L"\\install-dir";
    if (pathExists(ownerFile)) return;
    HANDLE file = CreateFileW(ownerFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    if (!launcherDirectory.empty()) {
        int size = WideCharToMultiByte(CP_UTF8, 0, launcherDirectory.data(), static_cast<int>(launcherDirectory.size()),
                                       nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_UTF8, 0, launcherDirectory.data(), static_cast<int>(launcherDirectory.size()),
                                utf8.data(), size, nullptr, nullptr);
            DWORD written = 0;
            WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        }
    }
    CloseHandle(file);
}

}  // namespace

// Creates each ancestor in turn, ignoring their results, then the directory itself: "C:\a\b" skips
// "C:" (index 2), creates "C:\a", then "C:\a\b"; a directory that already exists counts as
// success.
bool createDirectoryTree(const std::wstring& directory) {
    for (size_t i = 0; i < directory.size(); ++i) {
        // Parents first; a prefix of three characters or less is a drive root such as "c:\".
        if ((directory[i] == L'\\' || directory[i] == L'/') && i > 3)
            CreateDirectoryW(directory.substr(0, i).c_str(), nullptr);
    }
    return CreateDirectoryW(directory.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void deleteStaleAotFiles(const std::wstring& basePath) {
    size_t separator = basePath.find_last_of(L"\\/");
    // The directory keeps its trailing separator because FindFirstFileW returns bare names; a base
    // without a separator is searched relative to the current directory.
    const std::wstring directory = separator == std::wstring::npos ? std::wstring() : basePath.substr(0, separator + 1);
    const std::wstring baseName = separator == std::wstring::npos ? basePath : basePath.substr(separator + 1);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((basePath + L"-*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // The pattern also matches 8.3 aliases, and "<name>-*" alone would take
        // "myapp-core.jar" next to the launcher: only our cache files go.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!isStaleAotFileName(data.cFileName, baseName)) continue;
        // A failed delete, such as a cache file still in use, is ignored.
        DeleteFileW((directory + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void addAotCacheOptions(const VmLaunchSettings& settings, VmOptionList& options) {
    // Each of these checks returns without adding any option; a zero enable setting or an unknown
    // JVM version ends before the environment is read.
    if (configNumber(settings, CFG_AOT_CACHE_ENABLED) == 0 || !settings.jvmVersion) return;
    std::optional<std::string> disabled = readEnvironmentVariable("QUARVEL_NO_AOT_CACHE");
    if (disabled && !disabled->empty()) return;
    if (!isAotCapableVersion(*settings.jvmVersion)) return;
    const std::string buildId = configText(settings, CFG_AOT_CACHE_BUILD_ID);
    if (buildId.empty()) return;

    std::wstring basePath = configTextW(settings, CFG_AOT_CACHE_DIR);
    const bool defaultLocation = basePath.empty();
    std::wstring launcherDirectory;
    if (defaultLocation) {
        const std::wstring appData = localApplicationData();
        if (appData.empty()) return;
        const std::wstring& launcherPath = settings.launcher.longPath;
        size_t slash = launcherPath.rfind(L'\\');
        // A launcher path without a backslash gives an empty directory, whose checksum still names
        // a folder.
        launcherDirectory = slash == std::wstring::npos ? std::wstring() : launcherPath.substr(0, slash);
        const std::wstring fileName = slash == std::wstring::npos ? launcherPath : launcherPath.substr(slash + 1);
        const std::string configuredName = configText(settings, CFG_AOT_CACHE_NAME);
        const std::wstring name = configuredName.empty() ? defaultAotCacheName(fileName) : widenBytes(configuredName);
        // Checksumming the launcher directory gives each installation its own cache folder, so two
        // copies of the same application keep separate files.
        const std::string checksum = std::to_string(fnv1a32(toFileApiString(launcherDirectory)));
        basePath = appData + L"\\quarvel\\aot\\" + std::wstring(checksum.begin(), checksum.end()) + L"\\" + name;
    } else {
        // A configured base path is used after variable expansion, and no owner file is written
        // for it.
        expandVariablesW(basePath, true, settings);
    }

    const std::wstring cacheDirectory = aotCacheDirectory(basePath);
    // A cache directory that cannot be created or written ends with no options, so the JVM is
    // never pointed at a place it cannot use.
    if (!createDirectoryTree(cacheDirectory)) return;
    if (!probeDirectoryWritableW(cacheDirectory.c_str())) return;
    if (defaultLocation) writeOwnerFile(cacheDirectory, launcherDirectory);

    // A new build id, Java version or runtime home gives a new file name, so a file that exists
    // was made for the current setup.
    const std::wstring file = aotCacheFileName(basePath, widenBytes(buildId), *settings.jvmVersion, settings.jvmHome);
    std::wstring option;
    if (pathExists(file)) {
        option = L"-XX:AOTCache=" + file;
    } else {
        // Older files of this base are removed before a new cache is written; the two extra
        // options go in before the output option.
        deleteStaleAotFiles(basePath);
        options.push_back("-Xlog:aot=error");
        options.push_back("-Dquarvel.aotTraining=true");
        option = L"-XX:AOTCacheOutput=" + file;
    }
    logMessage(L"aot cache option: %ls", option.c_str());
    // Converted with toFileApiString, the same conversion used for the directory checksum.
    options.push_back(toFileApiString(option));
}
