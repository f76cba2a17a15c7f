// The launcher's own path (long UTF-16 form and an 8-bit form usable by the file
// functions) and the choice of the temporary directory.
#include "launcher_path.h"

#include <shlobj.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "errors.h"
#include "config_store.h"
#include "launcher_context.h"
#include "messages.h"
#include "native_log.h"
#include "paths.h"
#include "process_setup.h"
#include "test_seams.h"

namespace {

// Set on the first call, so computeLauncherPath works only once and later calls return the cached
// forms.
bool launcherPathDone = false;
std::wstring launcherLongPath;
std::string launcherPath8;

// tempBaseChosen makes chooseTempBase run once; tempBaseFound says a directory passed;
// tempBaseFallback says the relaxed second pass was reached.
bool tempBaseChosen = false;
bool tempBaseFound = false;
bool tempBaseFallback = false;
std::string tempBase;
std::wstring tempBaseW;

using GetFolderA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
using GetFolderW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
// Set even when shell32 fails to load, so the lookup is tried only once and both pointers may stay
// null.
bool shellBound = false;
GetFolderA getFolderPathA = nullptr;
GetFolderW getFolderPathW = nullptr;

// In test builds the seam can act as a volume that has no short names.
DWORD shortPathNameW(const wchar_t* path, wchar_t* buffer, DWORD size) {
#ifdef QVL_TEST_SEAMS
    if (testSeams.noShortNames) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
#endif
    return GetShortPathNameW(path, buffer, size);
}

bool refusedBySeam(const wchar_t* directory) {
#ifdef QVL_TEST_SEAMS
    return testSeams.refuseDirectory && testSeams.refuseDirectory(directory);
#else
    (void)directory;
    return false;
#endif
}

// Tries, in order: the long path converted to the 8-bit file API form, the short path converted
// the same way, the short name printed by cmd.exe, and the short form of the 8-bit module path.
// The first three must end in .exe and the first that does wins; the last is taken without that
// check.
void computeLauncherPath() {
    if (launcherPathDone) return;
    launcherPathDone = true;
    std::wstring module(MAX_PATH_CHARS, L'\0');
    int n = getResolvedModulePathW(nullptr, module.data(), MAX_PATH_CHARS);
    // A length of 0, or a full buffer, means failure or truncation, and the module path becomes
    // empty.
    module.resize(n > 0 && n < MAX_PATH_CHARS ? static_cast<size_t>(n) : 0);
    std::wstring longPath(MAX_PATH_CHARS, L'\0');
    DWORD l = GetLongPathNameW(module.c_str(), longPath.data(), MAX_PATH_CHARS);
    if (l == 0 || l >= MAX_PATH_CHARS) longPath = module;
    else longPath.resize(l);

    std::string chosen;
    bool found = false;
    std::string converted;
    // Both the conversion and the .exe extension check must succeed for this form to be chosen.
    if (toFileApiString(longPath.c_str(), converted) && hasExeExtension(converted.c_str())) {
        chosen = converted;
        found = true;
    }
    if (!found) {
        std::wstring shortPath(MAX_PATH_CHARS, L'\0');
        DWORD s = shortPathNameW(longPath.c_str(), shortPath.data(), MAX_PATH_CHARS);
        if (s > 0 && s < MAX_PATH_CHARS) {
            shortPath.resize(s);
            if (toFileApiString(shortPath.c_str(), converted) && hasExeExtension(converted.c_str())) {
                chosen = converted;
                found = true;
            }
        }
    }
    if (!found) {
#ifdef QVL_TEST_SEAMS
        char* viaCmd = testSeams.shortPathViaCmd ? testSeams.shortPathViaCmd(longPath.c_str())
                                                 : getShortPathViaCmd(longPath.c_str());
#else
        char* viaCmd = getShortPathViaCmd(longPath.c_str());
#endif
        if (viaCmd && hasExeExtension(viaCmd)) {
            chosen = viaCmd;
            found = true;
        }
        // The cmd.exe result is a _strdup copy or null, and is freed in both cases.
        free(viaCmd);
    }
    // If this also fails, chosen stays empty.
    if (!found) {
        char resolved[MAX_PATH_CHARS];
        int r = getResolvedModulePath(nullptr, resolved, MAX_PATH_CHARS);
        if (r > 0 && r < MAX_PATH_CHARS) {
            char shortPath[MAX_PATH_CHARS];
            DWORD s = GetShortPathNameA(resolved, shortPath, MAX_PATH_CHARS);
            if (s > 0 && s < MAX_PATH_CHARS) chosen = shortPath;
        }
    }
    launcherLongPath = collapseBackslashesW(longPath);
    launcherPath8 = collapseBackslashes(chosen);
}

void copyOut(char* buffer, const std::string& text) {
    // Copies at most MAX_PATH_CHARS - 1 characters and always adds a terminator, so the caller's
    // buffer must hold MAX_PATH_CHARS.
    size_t n = text.size() < MAX_PATH_CHARS - 1 ? text.size() : MAX_PATH_CHARS - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void copyOutW(wchar_t* buffer, const std::wstring& text) {
    size_t n = text.size() < MAX_PATH_CHARS - 1 ? text.size() : MAX_PATH_CHARS - 1;
    wmemcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Appends only when the whole text and its terminator fit; on false the buffer is unchanged. A
// null text counts as success.
bool appendFits(char* buffer, const char* text) {
    if (!text) return true;
    size_t have = strlen(buffer), add = strlen(text);
    if (have + add >= MAX_PATH_CHARS) return false;
    memcpy(buffer + have, text, add + 1);
    return true;
}

bool appendFitsW(wchar_t* buffer, const wchar_t* text) {
    if (!text) return true;
    size_t have = wcslen(buffer), add = wcslen(text);
    if (have + add >= MAX_PATH_CHARS) return false;
    wmemcpy(buffer + have, text, add + 1);
    return true;
}

// One candidate directory in both forms; the "\quarvel" level is created first when
// the row asks for it.
struct Row {
    // Set by candidate only when both the 8-bit and the wide form were built.
    bool valid = false;
    char path[MAX_PATH_CHARS] = {0};
    wchar_t pathW[MAX_PATH_CHARS] = {0};
};

// Builds the known folder plus a fixed subfolder level, created in both forms, then appends the
// leaf. The leaf itself is not created here; the create flag in tryRow does that.
bool folderRow(Row& row, int csidl, const char* leaf, const wchar_t* leafW) {
    bindShellFolderFunctions();
    // Both lookups are needed because every row carries both forms.
    if (!getFolderPathA || !getFolderPathW) return false;
    char folder[MAX_PATH + 1] = {0};
    wchar_t folderW[MAX_PATH + 1] = {0};
    // An empty folder string counts as a failure too.
    if (FAILED(getFolderPathA(nullptr, csidl, nullptr, 0, folder)) || !folder[0]) return false;
    if (FAILED(getFolderPathW(nullptr, csidl, nullptr, 0, folderW)) || !folderW[0]) return false;
    strcpy(row.path, folder);
    wcscpy(row.pathW, folderW);
    if (!appendFits(row.path, "\\quarvel") || !appendFitsW(row.pathW, L"\\quarvel")) return false;
    CreateDirectoryA(row.path, nullptr);
    CreateDirectoryW(row.pathW, nullptr);
    return appendFits(row.path, leaf) && appendFitsW(row.pathW, leafW);
}

bool windowsRow(Row& row, const char* suffix, const wchar_t* suffixW) {
    char windows[MAX_PATH + 1];
    wchar_t windowsW[MAX_PATH + 1];
    UINT a = GetWindowsDirectoryA(windows, MAX_PATH + 1), w = GetWindowsDirectoryW(windowsW, MAX_PATH + 1);
    // A result above MAX_PATH means the buffer was too small.
    if (a == 0 || a > MAX_PATH || w == 0 || w > MAX_PATH) return false;
    strcpy(row.path, windows);
    wcscpy(row.pathW, windowsW);
    return appendFits(row.path, suffix) && appendFitsW(row.pathW, suffixW);
}

// Candidates in order of preference: 1 local app data (only when configured), 2 the system temp
// path, 3 USERPROFILE\AppData\Local\Temp, 4 HOMEDRIVE plus HOMEPATH, 5 common app data, 6 the
// Windows temp folder, 7 c:\temp, 8 c:\tmp, 9 the Windows folder itself, 10 c:\tmp again. Any
// other number gives an invalid row.
Row candidate(int number) {
    Row row;
    switch (number) {
    case 1:
        row.valid = getConfigInt(CFG_TEMP_IN_LOCAL_APPDATA) != 0 && folderRow(row, CSIDL_LOCAL_APPDATA, "\\t", L"\\t");
        break;
    case 2: {
        DWORD a = GetTempPathA(MAX_PATH_CHARS, row.path), w = GetTempPathW(MAX_PATH_CHARS, row.pathW);
        // GetTempPath returns the length without terminator, or the needed size when the buffer is
        // too small, so both results must lie in 1 to MAX_PATH_CHARS - 1.
        row.valid = a >= 1 && a < MAX_PATH_CHARS && w >= 1 && w < MAX_PATH_CHARS;
        break;
    }
    case 3:
        row.valid = readEnvironmentPath(row.path, "USERPROFILE", nullptr, "\\AppData\\Local\\Temp") &&
                    readEnvironmentPathW(row.pathW, L"USERPROFILE", nullptr, L"\\AppData\\Local\\Temp");
        break;
    case 4:
        row.valid = readEnvironmentPath(row.path, "HOMEDRIVE", "HOMEPATH", nullptr) &&
                    readEnvironmentPathW(row.pathW, L"HOMEDRIVE", L"HOMEPATH", nullptr);
        break;
    case 5:
        row.valid = folderRow(row, CSIDL_COMMON_APPDATA, "\\temp", L"\\temp");
        break;
    case 6:
        row.valid = windowsRow(row, "\\temp", L"\\temp");
        break;
    case 7:
        strcpy(row.path, "c:\\temp");
        wcscpy(row.pathW, L"c:\\temp");
        row.valid = true;
        break;
    case 8:
    // 8 and 10 give the same path, but chooseTempBase tries them with different flags; only 10
    // creates the directory.
    case 10:
        strcpy(row.path, "c:\\tmp");
        wcscpy(row.pathW, L"c:\\tmp");
        row.valid = true;
        break;
    case 9:
        row.valid = windowsRow(row, "", L"");
        break;
    }
    return row;
}

// Both forms must pass, and only then are tempBase and tempBaseW set, together. refusedForBang
// reports a refusal caused by a '!' separator in either form, even when the other check also
// failed.
bool tryRow(Row& row, bool create, bool strict, bool preferLong, bool* refusedForBang) {
    bool bang = false, bangW = false;
    bool usable = isUsableTempDirectory(row.path, create, strict, preferLong, &bang);
    bool usableW = isUsableTempDirectoryW(row.pathW, create, strict, &bangW);
    if (refusedForBang) *refusedForBang = bang || bangW;
    if (!usable || !usableW) return false;
    tempBase = row.path;
    tempBaseW = row.pathW;
    return true;
}

// The first pass tries each candidate with its own create, strict and preferLong flags, applying
// preferLong only when it is configured. The second pass, marked as fallback, tries candidates 1
// to 4 again without strict, creating only 1 and 2, and skips any that were refused for a '!'. If
// nothing passes, both bases are emptied and tempBaseFound stays false.
void chooseTempBase() {
    if (tempBaseChosen) return;
    tempBaseChosen = true;
    bool preferLong = getConfigInt(CFG_PREFER_LONG_TEMP_PATH) != 0;
    struct FirstPass {
        bool create, strict, preferLong;
    };
    // Indexed by candidate number minus one; rows 6 to 9 are neither created nor strict, while row
    // 10 is created.
    static const FirstPass rows[10] = {{true, true, true},    {true, true, true},    {false, true, true},
                                       {false, true, true},   {true, true, true},    {false, false, false},
                                       {false, false, false}, {false, false, false}, {false, false, false},
                                       {true, false, false}};
    // Indexed by candidate number, so element 0 is unused.
    bool refused[5] = {false, false, false, false, false};
    for (int number = 1; number <= 10; ++number) {
        Row row = candidate(number);
        if (!row.valid) continue;
        const FirstPass& r = rows[number - 1];
        bool bang = false;
        if (tryRow(row, r.create, r.strict, r.preferLong && preferLong, &bang)) {
            tempBaseFound = true;
            return;
        }
        // A '!' refusal keeps the candidate out of the second pass.
        if (number <= 4) refused[number] = bang;
    }
    tempBaseFallback = true;
    for (int number = 1; number <= 4; ++number) {
        if (refused[number]) continue;
        Row row = candidate(number);
        if (!row.valid) continue;
        // Only candidates 1 and 2 are created again; preferLong applies here without the per-row
        // flag.
        if (tryRow(row, number <= 2, false, preferLong, nullptr)) {
            tempBaseFound = true;
            return;
        }
    }
    tempBase.clear();
    tempBaseW.clear();
}

// True when a '!' ends a path component, that is, when a backslash or the end follows it: C:\a!\b
// and C:\a! match, C:\a!b does not.
template <class Char>
bool hasBang(const Char* path) {
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == '!' && (path[i + 1] == '\\' || path[i + 1] == 0)) return true;
    }
    return false;
}

// Multiplying time by the process id keeps two launchers started in the same second from sharing a
// seed in most cases.
void seedRandom() { srand(static_cast<unsigned>(time(nullptr)) * static_cast<unsigned>(GetCurrentProcessId())); }

}  // namespace

std::wstring stripFinalPathPrefix(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}

// Length of the root part, which is never cut. It is 3 for C:\..., and 0 for a relative path. For
// a UNC path it is the index of the backslash after the share name, or the whole length; for
// example \\srv\share\dir gives 11.
size_t pathRootLength(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos) return path.size();
        size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share;
    }
    return 0;
}

bool parseCmdShortPathOutput(const std::string& output, DWORD exitCode, std::string& shortPath) {
    // An exit code other than 0, output shorter than 6 bytes, or no line end means no result; the
    // short path is the first line.
    if (exitCode != 0 || output.size() < 6) return false;
    size_t end = output.find_first_of("\r\n");
    if (end == std::string::npos) return false;
    shortPath = output.substr(0, end);
    return true;
}

const char* getLauncherPath() {
    computeLauncherPath();
    return launcherPath8.c_str();
}

const wchar_t* getLauncherPathW() {
    computeLauncherPath();
    return launcherLongPath.c_str();
}

// Walks from the full path up toward the root, cutting one component at a time, and returns true
// as soon as an existing element is a reparse point. Example: C:\a\b checks C:\a\b and C:\a, then
// stops because the next cut would fall inside the root C:\.
bool hasReparsePointOnPath(const wchar_t* path) {
    std::wstring current = path ? path : L"";
    const size_t root = pathRootLength(current);
    for (;;) {
        DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        size_t slash = current.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash < root) return false;
        current.resize(slash);
    }
}

int getResolvedModulePathW(HMODULE module, wchar_t* buffer, int size) {
    DWORD first = GetModuleFileNameW(module, buffer, static_cast<DWORD>(size));
    if (first == 0 || first >= static_cast<DWORD>(size) || !hasReparsePointOnPath(buffer))
        return static_cast<int>(first);
    // Access 0 opens the file only for querying, and the full share mode keeps the open from
    // clashing with others using the file.
    HANDLE file = CreateFileW(buffer, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(first);
    std::wstring final(static_cast<size_t>(size), L'\0');
    DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(size),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (n > 0 && n < static_cast<DWORD>(size)) {
        final.resize(n);
        std::wstring dos = stripFinalPathPrefix(final);
        wmemcpy(buffer, dos.c_str(), dos.size() + 1);
        return static_cast<int>(dos.size());
    }
    GetModuleFileNameW(module, buffer, static_cast<DWORD>(size));
    return static_cast<int>(first);
}

// 8-bit form of the same result: on a reparse-point path the resolved wide path is shortened and
// then converted with the file API code page. Every failure returns the plain GetModuleFileNameA
// length and text.
int getResolvedModulePath(HMODULE module, char* buffer, int size) {
    DWORD first = GetModuleFileNameA(module, buffer, static_cast<DWORD>(size));
    if (first == 0 || first >= static_cast<DWORD>(size)) return static_cast<int>(first);
    std::wstring wide(MAX_PATH_CHARS, L'\0');
    DWORD w = GetModuleFileNameW(module, wide.data(), MAX_PATH_CHARS);
    if (w == 0 || w >= MAX_PATH_CHARS || !hasReparsePointOnPath(wide.c_str())) return static_cast<int>(first);
    int r = getResolvedModulePathW(module, wide.data(), MAX_PATH_CHARS);
    if (r <= 0 || r >= MAX_PATH_CHARS) return static_cast<int>(first);
    std::wstring shortPath(MAX_PATH_CHARS, L'\0');
    DWORD s = GetShortPathNameW(wide.c_str(), shortPath.data(), MAX_PATH_CHARS);
    if (s == 0 || s >= MAX_PATH_CHARS) return static_cast<int>(first);
    // size - 1 leaves room for the terminator added below, because the input length given excludes
    // one.
    int n = WideCharToMultiByte(fileApiCodePage(), 0, shortPath.c_str(), static_cast<int>(s), buffer, size - 1,
                                nullptr, nullptr);
    if (n <= 0) {
        GetModuleFileNameA(module, buffer, static_cast<DWORD>(size));
        return static_cast<int>(first);
    }
    buffer[n] = 0;
    return n;
}

// Asks cmd.exe for the short form through the %~sI modifier of for, reading its combined stdout
// and stderr over a pipe, up to MAX_PATH_CHARS bytes. Returns a _strdup copy that the caller
// frees, or null.
char* getShortPathViaCmd(const wchar_t* path) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        logMessage(L"CreatePipe error (%d)", static_cast<int>(GetLastError()));
        return nullptr;
    }
    if (!SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        logMessage(L"SetHandleInformation error (%d)", static_cast<int>(GetLastError()));
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return nullptr;
    }
    wchar_t windows[MAX_PATH + 1];
    UINT w = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    // With no Windows directory, the command begins \system32\cmd.exe, which is relative to the
    // root of the current drive.
    if (w == 0 || w > MAX_PATH) windows[0] = 0;
    std::wstring command = std::wstring(windows) + L"\\system32\\cmd.exe /C for %I in (\"" + path +
                           L"\") do @echo %~sI";
    logMessage(L"executing %ls", command.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        logMessage(L"could not execute cmd.exe");
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return nullptr;
    }
    // The parent's write end is closed so that ReadFile sees end of file once cmd.exe exits.
    CloseHandle(writeEnd);
    std::string output;
    char chunk[1024];
    DWORD got = 0;
    // Each read is shortened so the output never grows past MAX_PATH_CHARS bytes.
    while (output.size() < MAX_PATH_CHARS &&
           ReadFile(readEnd, chunk, static_cast<DWORD>(std::min<size_t>(sizeof chunk, MAX_PATH_CHARS - output.size())),
                    &got, nullptr) &&
           got > 0)
        output.append(chunk, got);
    logMessage(L"finished reading from cmd.exe %d \"%hs\"", static_cast<int>(output.size()), output.c_str());
    CloseHandle(readEnd);
    // The pipe closes before the process has quite ended: wait a little for its code.
    WaitForSingleObject(process.hProcess, 5000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    logMessage(L"Exit Code %d", static_cast<int>(exitCode));
    char* result = nullptr;
    // Still running after 5 s: the child is killed and its output is discarded.
    if (exitCode == STILL_ACTIVE) {
        logMessage(L"Terminating process");
        TerminateProcess(process.hProcess, 1);
    } else {
        std::string shortPath;
        if (parseCmdShortPathOutput(output, exitCode, shortPath)) {
            logMessage(L"Using %hs", shortPath.c_str());
            result = _strdup(shortPath.c_str());
        }
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

// A manual temp directory in the launcher context takes priority over the chosen base; having no
// base at all raises the fatal no-temp-directory message.
void getTempDirectory(char* buffer) {
    if (!launcherContext.manualTempDirectory.empty()) {
        copyOut(buffer, launcherContext.manualTempDirectory);
        return;
    }
    chooseTempBase();
    if (!tempBaseFound) fatalErrorMessageW(MSG_NO_TEMP_DIR, nullptr);
    copyOut(buffer, tempBase);
}

// Wide form of getTempDirectory; when required is false, a missing base gives an empty string
// instead of the fatal message.
void getTempDirectoryW(wchar_t* buffer, bool required) {
    if (!launcherContext.manualTempDirectoryW.empty()) {
        copyOutW(buffer, launcherContext.manualTempDirectoryW);
        return;
    }
    chooseTempBase();
    if (!tempBaseFound) {
        if (required) fatalErrorMessageW(MSG_NO_TEMP_DIR, nullptr);
        buffer[0] = 0;
        return;
    }
    copyOutW(buffer, tempBaseW);
}

bool isTempBaseFallback() {
    chooseTempBase();
    return tempBaseFallback;
}

// GetTempFileNameA with unique number 0 also creates the file. If it fails, the name is built as
// directory\tbn followed by a random number, and nothing is created.
void createTempFileName(char* buffer) {
    char directory[MAX_PATH_CHARS];
    getTempDirectory(directory);
    logMessage(L"tempPath is %hs", directory);
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(directory, "tbn", 0, name)) {
        copyOut(buffer, name);
    } else {
        logMessage(L"GetTempFileName failed (last error %d)", static_cast<int>(GetLastError()));
        std::string base = directory;
        if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
        seedRandom();
        copyOut(buffer, base + "tbn" + std::to_string(rand()));
    }
    logMessage(L"tempFile is %hs", buffer);
}

bool hasBangSeparator(const char* path) { return hasBang(path); }
bool hasBangSeparatorW(const wchar_t* path) { return hasBang(path); }

// The steps run in order: create the directory, refuse a '!' separator, check the long form when
// strict or preferLong is set, then probe by creating a subdirectory. A long form containing '!'
// always refuses, and one containing '?' refuses only when strict. Otherwise preferLong replaces
// path in place with the long form.
bool isUsableTempDirectory(char* path, bool create, bool strict, bool preferLong, bool* refusedForBang) {
    bool bang = false;
    if (refusedForBang) *refusedForBang = false;
    if (!path || !path[0]) return false;
    if (create) CreateDirectoryA(path, nullptr);
    if (hasBangSeparator(path)) {
        if (refusedForBang) *refusedForBang = true;
        return false;
    }
    if (strict || preferLong) {
        char longPath[MAX_PATH_CHARS];
        DWORD n = GetLongPathNameA(path, longPath, MAX_PATH_CHARS);
        if (n > 0 && n < MAX_PATH_CHARS) {
            bang = hasBangSeparator(longPath);
            if (refusedForBang) *refusedForBang = bang;
            if (bang || strchr(longPath, '?')) {
                if (bang || strict) return false;
            } else if (preferLong && strcmp(longPath, path) != 0) {
                logMessage(L"using long path %hs", longPath);
                // path must have room for MAX_PATH_CHARS characters, because the long form is
                // copied over it.
                strcpy(path, longPath);
            }
        }
    }
    return probeDirectoryWritable(path);
}

// Returns the folded length including the terminator, or 0 on failure.
static int foldedLength(const wchar_t* text, wchar_t* folded) {
    return FoldStringW(MAP_PRECOMPOSED, text, -1, folded, MAX_PATH_CHARS - 1);
}

bool isUsableTempDirectoryW(wchar_t* path, bool create, bool strict, bool* refusedForBang) {
    if (refusedForBang) *refusedForBang = false;
    if (!path || !path[0]) return false;
    if (create) CreateDirectoryW(path, nullptr);
    if (hasBangSeparatorW(path)) {
        if (refusedForBang) *refusedForBang = true;
        return false;
    }
    std::wstring folded(MAX_PATH_CHARS, L'\0');
    size_t length = wcslen(path);
    int f = foldedLength(path, folded.data());
    // A precomposed fold that changes the length means the path holds decomposed characters, and
    // it is refused: e followed by a combining accent is 2 characters, but folds to 1.
    if (f <= 0 || static_cast<size_t>(f - 1) != length) {
        logMessage(L"folding error %ls %u %ls %u", folded.c_str(), static_cast<unsigned>(f > 0 ? f - 1 : 0), path,
                   static_cast<unsigned>(length));
        return false;
    }
    // Without strict, only the fold check and the write probe apply. If the long form cannot be
    // had, the given path is still probed.
    if (!strict) return probeDirectoryWritableW(path);
    std::wstring longPath(MAX_PATH_CHARS, L'\0');
    DWORD n = GetLongPathNameW(path, longPath.data(), MAX_PATH_CHARS);
    if (n == 0 || n >= MAX_PATH_CHARS) return probeDirectoryWritableW(path);
    longPath.resize(n);
    bool bang = hasBangSeparatorW(longPath.c_str());
    if (refusedForBang) *refusedForBang = bang;
    if (bang || longPath.find(L'?') != std::wstring::npos) return false;
    f = foldedLength(longPath.c_str(), folded.data());
    // The long form must also fold to its own length; the probe itself runs on the given path.
    if (f > 0 && static_cast<size_t>(f - 1) == longPath.size()) return probeDirectoryWritableW(path);
    logMessage(L"folding error2 %ls %d %ls %d", folded.c_str(), f > 0 ? f - 1 : 0, longPath.c_str(),
               static_cast<int>(longPath.size()));
    return false;
}

bool probeDirectoryWritable(const char* directory) {
    // The test seam can refuse a directory before anything is created in it.
    if (refusedBySeam(fromFileApiText(directory).c_str())) return false;
    seedRandom();
    char probe[MAX_PATH_CHARS + 64];
    snprintf(probe, sizeof probe, "%s\\tbntw%lu%d", directory, GetCurrentProcessId(), rand());
    // A leftover with the same name is removed first; the directory counts as writable only if the
    // probe was created and could then be seen.
    RemoveDirectoryA(probe);
    if (!CreateDirectoryA(probe, nullptr)) return false;
    bool exists = GetFileAttributesA(probe) != INVALID_FILE_ATTRIBUTES;
    RemoveDirectoryA(probe);
    return exists;
}

bool probeDirectoryWritableW(const wchar_t* directory) {
    if (refusedBySeam(directory)) return false;
    seedRandom();
    wchar_t probe[MAX_PATH_CHARS + 64];
    swprintf(probe, MAX_PATH_CHARS + 64, L"%ls\\tbntw%lu%d", directory, GetCurrentProcessId(), rand());
    RemoveDirectoryW(probe);
    if (!CreateDirectoryW(probe, nullptr)) return false;
    bool exists = GetFileAttributesW(probe) != INVALID_FILE_ATTRIBUTES;
    RemoveDirectoryW(probe);
    return exists;
}

bool readEnvironmentPath(char* buffer, const char* name, const char* second, const char* suffix) {
    buffer[0] = 0;
    DWORD n = GetEnvironmentVariableA(name, buffer, MAX_PATH_CHARS);
    if (n == 0 || n >= MAX_PATH_CHARS) {
        buffer[0] = 0;
        return false;
    }
    if (second) {
        // room includes the terminator; GetEnvironmentVariableA returns the needed size, which is
        // at least room when the value does not fit.
        DWORD room = MAX_PATH_CHARS - n;
        DWORD m = GetEnvironmentVariableA(second, buffer + n, room);
        if (m == 0 || m >= room) {
            buffer[0] = 0;
            return false;
        }
    }
    if (!appendFits(buffer, suffix)) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

// Same steps as readEnvironmentPath, with wide names and text.
bool readEnvironmentPathW(wchar_t* buffer, const wchar_t* name, const wchar_t* second, const wchar_t* suffix) {
    buffer[0] = 0;
    DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH_CHARS);
    if (n == 0 || n >= MAX_PATH_CHARS) {
        buffer[0] = 0;
        return false;
    }
    if (second) {
        DWORD room = MAX_PATH_CHARS - n;
        DWORD m = GetEnvironmentVariableW(second, buffer + n, room);
        if (m == 0 || m >= room) {
            buffer[0] = 0;
            return false;
        }
    }
    if (!appendFitsW(buffer, suffix)) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

void bindShellFolderFunctions() {
    if (shellBound) return;
    shellBound = true;
    // LOAD_LIBRARY_SEARCH_SYSTEM32 loads shell32 only from the system directory; if the load
    // fails, both function pointers stay null.
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) return;
    getFolderPathA = lookupFunction<GetFolderA>(shell, "SHGetFolderPathA");
    getFolderPathW = lookupFunction<GetFolderW>(shell, "SHGetFolderPathW");
}
