// Paths: resolution against the launcher directory, canonical forms, existence tests,
// emptying directories and listing files by extension.
#include "paths.h"

#include <cstring>
#include <cwchar>

#include "launcher_path.h"
#include "native_log.h"
#include "process_setup.h"

namespace {

// Filled once by initLauncherDirectories. Each value ends with a backslash, or is empty when the
// launcher path has none.
std::string launcherDirectory;
// Two wide forms are kept: one converted from the narrow directory, one built from the wide
// launcher path. Callers choose between them with useWidenedLauncherDirectory.
std::wstring launcherDirectoryWidened;
std::wstring launcherLongDirectory;
bool launcherDirectoriesDone = false;

template <class Char>
bool isRelativeText(const Char* path) {
    if (!path) return true;
    if (*path == '"') ++path;
    size_t length = 0;
    while (path[length] && length < 3) ++length;
    if (length < 3) return true;
    bool drive = ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':' &&
                 path[2] == '\\';
    bool unc = path[0] == '\\' && path[1] == '\\';
    return !(drive || unc);
}

std::string directoryOf(const std::string& fullPath) {
    size_t slash = fullPath.find_last_of('\\');
    // The result keeps the trailing backslash, so "C:\a\b.exe" gives "C:\a\". A name without a
    // backslash gives an empty string.
    return slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
}

std::wstring directoryOfW(const std::wstring& fullPath) {
    size_t slash = fullPath.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : fullPath.substr(0, slash + 1);
}

std::string fullPathA(const char* path) {
    std::string out(MAX_PATH_CHARS, '\0');
    DWORD n = GetFullPathNameA(path, MAX_PATH_CHARS, out.data(), nullptr);
    // A result at or above the buffer size is the size GetFullPathName needs, not a path, so it is
    // treated as failure, like 0.
    if (n == 0 || n >= MAX_PATH_CHARS) return std::string();
    out.resize(n);
    return out;
}

std::wstring fullPathW(const wchar_t* path) {
    std::wstring out(MAX_PATH_CHARS, L'\0');
    DWORD n = GetFullPathNameW(path, MAX_PATH_CHARS, out.data(), nullptr);
    if (n == 0 || n >= MAX_PATH_CHARS) return std::wstring();
    out.resize(n);
    return out;
}

std::string joinEntry(const std::string& directory, const char* name) {
    std::string path = directory;
    // A separator is added only when one is missing. An empty directory yields the bare name.
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + name;
}

}  // namespace

std::wstring collapseBackslashesW(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // Starting at index 2 keeps the leading pair of a UNC path, so "\\srv\\a" becomes
        // "\\srv\a".
        if (i >= 2 && path[i] == L'\\' && path[i - 1] == L'\\') continue;
        out += path[i];
    }
    return out;
}

std::string collapseBackslashes(const std::string& path) {
    std::wstring collapsed = collapseBackslashesW(fromFileApiText(path.c_str()));
    std::string out;
    // If the text cannot be converted back to the narrow form, the input is returned unchanged.
    return toFileApiString(collapsed.c_str(), out) ? out : path;
}

std::wstring lowerCaseAsciiW(const std::wstring& text) {
    std::wstring out = text;
    for (auto& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

bool isRelativePath(const char* path) { return isRelativeText(path); }
bool isRelativePathW(const wchar_t* path) { return isRelativeText(path); }

void initLauncherDirectories() {
    if (launcherDirectoriesDone) return;
    // The flag is set before computing, so the paths are never computed again, even when they came
    // out empty.
    launcherDirectoriesDone = true;
    launcherDirectory = directoryOf(fullPathA(getLauncherPath()));
    launcherDirectoryWidened = fromFileApiText(launcherDirectory.c_str());
    launcherLongDirectory = directoryOfW(fullPathW(getLauncherPathW()));
}

const std::string& getLauncherDirectory() {
    initLauncherDirectories();
    return launcherDirectory;
}
const std::wstring& getLauncherDirectoryWidened() {
    initLauncherDirectories();
    return launcherDirectoryWidened;
}
const std::wstring& getLauncherLongDirectory() {
    initLauncherDirectories();
    return launcherLongDirectory;
}

void makeAbsolutePath(std::string& out, const char* path, const char* referenceFile) {
    std::string absolute;
    if (isRelativePath(path)) {
        // A relative path is resolved against the reference file's directory when one is given,
        // else against the launcher directory; an absolute one is used as is. For example,
        // "lib\x.jar" with "C:\app\" gives "C:\app\lib\x.jar".
        absolute = referenceFile ? directoryOf(fullPathA(referenceFile)) : getLauncherDirectory();
    }
    // A null path counts as relative and empty, so the result is the directory alone.
    absolute += path ? path : "";
    out = collapseBackslashes(absolute);
}

void makeAbsolutePathW(std::wstring& out, const wchar_t* path, bool useWidenedLauncherDirectory,
                       const wchar_t* referenceFile) {
    std::wstring absolute;
    if (isRelativePathW(path)) {
        if (referenceFile) absolute = directoryOfW(fullPathW(referenceFile));
        else absolute = useWidenedLauncherDirectory ? getLauncherDirectoryWidened() : getLauncherLongDirectory();
    }
    absolute += path ? path : L"";
    out = collapseBackslashesW(absolute);
}

void makeAbsolutePathList(std::string& out, const char* list, const std::function<void(const char*)>& perEntry) {
    out.clear();
    std::string text = list ? list : "";
    size_t start = 0;
    // Entries are split on ';'. Empty ones, as in "a;;b" or after a trailing ';', are skipped, and
    // the rest are made absolute, joined with ';' and passed to perEntry one by one.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        if (!entry.empty()) {
            std::string absolute;
            makeAbsolutePath(absolute, entry.c_str(), nullptr);
            if (!out.empty()) out += ';';
            out += absolute;
            if (perEntry) perEntry(absolute.c_str());
        }
        // After the last entry, start becomes size + 1, which ends the loop.
        start = end + 1;
    }
}

void appendCanonicalPath(std::string& out, const char* path, bool keepCase) {
    std::string absolute;
    makeAbsolutePath(absolute, path, nullptr);
    // GetFullPathNameA also resolves "." and "..". On failure an error is logged and the absolute
    // path is appended without that step.
    std::string full = fullPathA(absolute.c_str());
    if (full.empty()) {
        logError(L"could not get canonical path for %hs.", path);
        out += absolute;
        return;
    }
    std::wstring wide = fromFileApiText(full.c_str());
    // Only ASCII A to Z are lowered, so other letters keep their case.
    if (!keepCase) wide = lowerCaseAsciiW(wide);
    std::string converted;
    if (toFileApiString(collapseBackslashesW(wide).c_str(), converted)) out += converted;
    else out += full;
}

void getCanonicalPath(std::string& out, const char* path, bool keepCase) {
    out.clear();
    appendCanonicalPath(out, path, keepCase);
}

void getCanonicalPathW(std::wstring& out, const wchar_t* path, bool useWidenedLauncherDirectory, bool keepCase) {
    std::wstring absolute;
    makeAbsolutePathW(absolute, path, useWidenedLauncherDirectory, nullptr);
    std::wstring full = fullPathW(absolute.c_str());
    if (full.empty()) {
        logError(L"could not get canonical path for %ls.", path);
        out = absolute;
        return;
    }
    if (!keepCase) full = lowerCaseAsciiW(full);
    out = collapseBackslashesW(full);
}

bool isDriveRootText(const char* path) {
    if (!path || !path[0]) return false;
    const char* rest = path + 1;
    // The first character is not checked: "C:\", "C:\." and "C:\.\." all count as roots, and
    // fileExists answers these without searching.
    return strcmp(rest, ":\\") == 0 || strcmp(rest, ":\\.") == 0 || strcmp(rest, ":\\.\\.") == 0;
}

bool findFileWriteTime(const char* path, FILETIME* lastWrite) {
    WIN32_FIND_DATAA data;
    // FindFirstFileA takes wildcards, so a pattern counts as existing when anything matches, and
    // lastWrite comes from the first match.
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    if (lastWrite) *lastWrite = data.ftLastWriteTime;
    return true;
}

bool findFileWriteTimeW(const wchar_t* path, FILETIME* lastWrite) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    if (lastWrite) *lastWrite = data.ftLastWriteTime;
    return true;
}

bool fileExists(const char* path) {
    if (isDriveRootText(path)) return true;
    return findFileWriteTime(path, nullptr);
}

bool fileExistsW(const wchar_t* path) {
    if (path && path[0]) {
        const wchar_t* rest = path + 1;
        if (wcscmp(rest, L":\\") == 0 || wcscmp(rest, L":\\.") == 0 || wcscmp(rest, L":\\.\\.") == 0) return true;
    }
    return findFileWriteTimeW(path, nullptr);
}

bool hasExeExtension(const char* path) {
    size_t length = path ? strlen(path) : 0;
    // A length of at least 5 requires a name before ".exe", so ".exe" alone is false. The
    // comparison ignores case.
    return length >= 5 && _stricmp(path + length - 4, ".exe") == 0;
}

void emptyDirectory(const char* directory, std::vector<std::string>* failedFiles,
                    std::vector<std::string>* failedDirectories, int depth) {
    // Null, empty, and any path starting with '.' (such as ".\x" or "..") are refused.
    if (!directory || !directory[0] || directory[0] == '.') return;
    logMessage(L"emptying %hs", directory);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(joinEntry(directory, "*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0) continue;
        std::string path = joinEntry(directory, data.cFileName);
        bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            logMessage(L"attempting to remove %hs (%d)", path.c_str(), depth);
            // A link is removed itself; what it points to is not ours.
            if (depth > 0 && !link) emptyDirectory(path.c_str(), failedFiles, failedDirectories, depth - 1);
            // Failures are recorded only when the caller passed a vector.
            if (!RemoveDirectoryA(path.c_str()) && failedDirectories) failedDirectories->push_back(path);
        } else {
            logMessage(L"attempting to delete %hs", path.c_str());
            if (!DeleteFileA(path.c_str()) && failedFiles) failedFiles->push_back(path);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

bool hasExtension(const char* name, const char* extension) {
    // The leading dot is optional. Only the text after the last dot is compared, ignoring case, so
    // "a.tar.gz" matches "gz" but not "tar.gz".
    if (*extension == '.') ++extension;
    const char* dot = strrchr(name, '.');
    return dot && _stricmp(dot + 1, extension) == 0;
}

int listFilesWithExtension(const char* directory, const char* extension, std::vector<std::string>& names) {
    std::string pattern = std::string(directory) + "\\*";
    if (*extension != '.') pattern += '.';
    pattern += extension;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        // The wildcard match can return names whose last extension differs, so hasExtension
        // filters the results again.
        if (!hasExtension(data.cFileName, extension)) continue;
        names.push_back(data.cFileName);
        ++count;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // Returns how many names this call appended. The vector is not cleared, so earlier entries
    // stay.
    return count;
}
