// Process hardening and the start-up every launcher shares.
#include "process_setup.h"

#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "config_store.h"
#include "errors.h"
#include "extraction_dirs.h"
#include "launcher_context.h"
#include "native_log.h"
#include "paths.h"
#include "pending_parts.h"

namespace {

// Looks up a kernel32 export at run time, so callers get null and can carry on where the running
// Windows lacks that function.
template <class Function>
Function kernel32Function(const char* name) {
    return lookupFunction<Function>(GetModuleHandleW(L"kernel32.dll"), name);
}

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

// CP_ACP while the 8-bit file functions use the ANSI code page, CP_OEMCP after a switch to OEM.
// Every conversion in this file follows it, so 8-bit paths match what those functions expect.
UINT fileApiCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

// Works in two passes. The first measures the size including the terminator (length -1 counts it),
// and the second converts into a buffer of exactly that size. WC_NO_BEST_FIT_CHARS with a "?"
// default makes an unmappable character show up in lost instead of silently becoming a look-alike.
char* toFileApiText(const wchar_t* text, bool* lossOut) {
    UINT codePage = fileApiCodePage();
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, "?", &lost);
    bool withFlags = true;
    // A code page that rejects these flags fails with ERROR_INVALID_FLAGS. The retry converts
    // without them and cannot detect loss, so *lossOut is then left as the caller set it.
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        withFlags = false;
        n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    }
    // Even on failure the caller gets an empty string it can free, with the loss flagged.
    if (n <= 0) {
        if (lossOut) *lossOut = true;
        return static_cast<char*>(calloc(1, 1));
    }
    char* out = static_cast<char*>(malloc(static_cast<size_t>(n)));
    if (withFlags) {
        lost = FALSE;
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, -1, out, n, "?", &lost);
        if (lossOut) *lossOut = lost != FALSE;
    } else {
        WideCharToMultiByte(codePage, 0, text, -1, out, n, nullptr, nullptr);
    }
    return out;
}

bool toFileApiString(const wchar_t* text, std::string& out) {
    // Starts false because the flagless conversion path never writes the loss flag.
    bool lost = false;
    char* converted = toFileApiText(text, &lost);
    out = converted;
    free(converted);
    return !lost;
}

// A null or empty input returns at once. The count includes the terminator, so the string is sized
// n for the conversion and then shrunk by one: "abc" gives n = 4 and a 3-character result.
std::wstring fromFileApiText(const char* text) {
    if (!text || !*text) return L"";
    UINT codePage = fileApiCodePage();
    int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0) return L"";
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Limits LoadLibrary's default search to the system directory plus directories added through
// AddDllDirectory, which is how addDllSearchDirectory makes native library folders reachable.
void restrictDllDirectories() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Version 6.0 returns here and keeps the default search order. GetVersionExW is deprecated,
    // hence the suppressed warning around it.
    if (GetVersionExW(&version) && version.dwMajorVersion == 6 && version.dwMinorVersion == 0) return;
#pragma GCC diagnostic pop
    using SetDefault = BOOL(WINAPI*)(DWORD);
    // The search stays unrestricted when this export is missing.
    auto setDefault = kernel32Function<SetDefault>("SetDefaultDllDirectories");
    if (!setDefault) return;
    setDefault(LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32);
    logMessage(L"restrict DLL directories");
}

// Reuses comctl32 if it is already loaded, otherwise loads it from the system directory only.
// Calling InitCommonControls registers the common control classes, such as the progress bar,
// before any dialog uses them.
void loadCommonControls() {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!comctl) return;
    using Init = void(WINAPI*)();
    auto init = lookupFunction<Init>(comctl, "InitCommonControls");
    if (init) init();
}

// Splits text at unquoted blanks and tabs and appends each argument to list. Quotes toggle quoting
// and are dropped. Runs of blanks between arguments are skipped. A leading blank yields an empty
// first argument, because the inner loop stops at once.
void splitCommandLine(const wchar_t* text, ArgumentList& list, bool backslashRules) {
    if (!text) return;
    const size_t n = wcslen(text);
    if (n == 0) return;
    size_t i = 0;
    for (;;) {
        std::wstring argument;
        bool quoted = false;
        while (i < n) {
            wchar_t c = text[i];
            if (!quoted && isBlank(c)) break;
            // Only with backslashRules. A run of backslashes is kept literally unless a quote
            // follows it.
            if (backslashRules && c == L'\\') {
                size_t count = 0;
                while (i < n && text[i] == L'\\') {
                    ++count;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote, and that
                // quote is consumed. Two backslashes and a quote give one backslash, and the quote
                // then toggles quoting.
                if (i < n && text[i] == L'"') {
                    argument.append(count / 2, L'\\');
                    if (count % 2) {
                        argument += L'"';
                        ++i;
                    }
                } else {
                    argument.append(count, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (quoted && i + 1 < n && text[i + 1] == L'"') {
                    argument += L'"';   // "" right after a quoted section: a quote, still quoted
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        list.push_back(argument);
        while (i < n && isBlank(text[i])) ++i;
        // Trailing blanks end the loop without adding an empty argument.
        if (i >= n) break;
    }
}

// Only element 1 is checked, and element 0 is never touched. The four spellings are matched
// case-sensitively.
bool takeLogSwitch(ArgumentList& arguments) {
    if (arguments.size() < 2) return false;
    const std::wstring& first = arguments[1];
    if (first != L"-create-qvl-log" && first != L"-create-tbn-log" && first != L"/create-qvl-log" &&
        first != L"/create-tbn-log")
        return false;
    arguments.erase(arguments.begin() + 1);
    return true;
}

// C:\Windows with C:\x\log.txt gives "C:\Windows\explorer.exe" /select,"C:\x\log.txt".
std::wstring explorerCommandLine(const std::wstring& windowsDirectory, const std::wstring& file) {
    // Both paths quoted: either may hold blanks.
    return L"\"" + windowsDirectory + L"\\explorer.exe\" /select,\"" + file + L"\"";
}

// Shows the log file's path and, on Yes, starts Explorer with that file selected. The 8.3 short
// form is used when it exists. Otherwise the long path is copied and cut to MAX_PATH characters.
static void offerExplorerForLog() {
    std::wstring logPath = handOverLogFile();
    std::wstring prompt = L"The following log file will be created:\n\n" + logPath +
                          L"\n\nDo you want to open an Explorer window?";
    if (MessageBoxW(nullptr, prompt.c_str(), launcherContext.productNameW.c_str(), MB_YESNO) != IDYES) return;
    wchar_t shortPath[MAX_PATH + 1];
    DWORD n = GetShortPathNameW(logPath.c_str(), shortPath, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) {
        wcsncpy(shortPath, logPath.c_str(), MAX_PATH);
        shortPath[MAX_PATH] = 0;
    }
    wchar_t windows[MAX_PATH + 1];
    UINT w = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (w == 0 || w > MAX_PATH) windows[0] = 0;
    std::wstring command = explorerCommandLine(windows, shortPath);
    logMessage(L"calling %ls", command.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The command buffer is passed writable, as CreateProcessW requires. Both returned handles are
    // closed at once, since nothing waits for Explorer.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        logMessage(L"could not open explorer window %d", static_cast<int>(GetLastError()));
    }
}

// Removes the log switch before anything else reads the arguments. In setup mode, a temp directory
// comes from the command line, or failing that from the configured application arguments. Then the
// product mode, PATH reduction, Java option variables and working directory are set up, and the
// log prompt is offered last.
void initLauncher(HINSTANCE instance, ArgumentList* arguments, bool setup) {
    launcherContext.extractionDirectory.clear();
    if (arguments && takeLogSwitch(*arguments)) launcherContext.createLogRequested = true;
    if (setup && arguments) applyManualTempDirectory(*arguments);
    loadMessages(arguments);
    if (setup && launcherContext.manualTempDirectoryW.empty()) {
        std::wstring appArguments;
        appendConfigStringW(CFG_APP_ARGUMENTS, appArguments);
        // A plain substring test comes first. Only on a hit are variables expanded and the text
        // split, without backslash escapes, into a list that applyManualTempDirectory reads like a
        // command line.
        if (appArguments.find(L"-temp") != std::wstring::npos || appArguments.find(L"/temp") != std::wstring::npos) {
            expandVariablesW(appArguments, false);
            ArgumentList list;
            splitCommandLine(appArguments.c_str(), list, false);
            applyManualTempDirectory(list);
        }
    }
    launcherContext.ownerInstance = instance;
    // Only the first character of the configured mode is kept, plus its terminator. 'e' selects
    // one product name, and anything else, including an empty value, selects the other.
    char mode[2] = {0, 0};
    getConfigString(CFG_PRODUCT_MODE, mode, sizeof mode);
    launcherContext.productMode = mode[0];
    launcherContext.productName = mode[0] == 'e' ? "tobrin" : "quarvel";
    launcherContext.productNameW = mode[0] == 'e' ? L"tobrin" : L"quarvel";
    reducePath();
    if (getConfigInt(CFG_IGNORE_JAVA_OPTIONS_ENV) != 0) {
        logMessage(L"ignoring java options environment variables");
        clearJavaOptionsVariables();
    }
    // Runs on a normal start, and on a language restart only when the restart files are missing.
    if (!launcherContext.languageRestart || launcherContext.restartFilesMissing) {
        std::wstring workingDirectory;
        appendConfigStringW(CFG_WORKING_DIR, workingDirectory);
        if (!workingDirectory.empty()) {
            expandVariablesW(workingDirectory, false);
            std::wstring canonical;
            // Expanded and made canonical with case kept before it becomes the current directory,
            // so later relative paths resolve against it.
            getCanonicalPathW(canonical, workingDirectory.c_str(), false, true);
            SetCurrentDirectoryW(canonical.c_str());
            logMessage(L"change working directory to %ls", canonical.c_str());
        } else {
            logMessage(L"working directory unchanged");
        }
    }
    if (launcherContext.createLogRequested) offerExplorerForLog();
}

// Converts the 8-bit path through the file-API code page into a MAX_PATH_CHARS buffer. A failed
// conversion, such as a path too long for that buffer, returns null. A system without
// AddDllDirectory also returns null. removeDllSearchDirectory takes the cookie later.
DLL_DIRECTORY_COOKIE addDllSearchDirectory(const char* path) {
    using Add = DLL_DIRECTORY_COOKIE(WINAPI*)(PCWSTR);
    auto add = kernel32Function<Add>("AddDllDirectory");
    if (!add) return nullptr;
    wchar_t wide[MAX_PATH_CHARS];
    if (MultiByteToWideChar(fileApiCodePage(), 0, path, -1, wide, MAX_PATH_CHARS) == 0) return nullptr;
    logMessage(L"Adding DLL directory %hs", path);
    return add(wide);
}

void removeDllSearchDirectory(DLL_DIRECTORY_COOKIE cookie) {
    // Null cookies, from a failed add, are ignored.
    if (!cookie) return;
    using Remove = BOOL(WINAPI*)(DLL_DIRECTORY_COOKIE);
    auto remove = kernel32Function<Remove>("RemoveDllDirectory");
    if (!remove) return;
    logMessage(L"Removing DLL directory");
    remove(cookie);
}

// Sets PATH to the configured native library directories, made absolute, followed by the old PATH.
// Each non-empty directory is also added with AddDllDirectory, so the restricted DLL search finds
// it too.
void setNativeLibraryPath() {
    std::string directories;
    appendConfigString(CFG_NATIVE_LIBRARY_DIRS, directories);
    logMessage(L"native lib dir is %hs", directories.c_str());
    expandVariables(directories);
    std::string value;
    makeAbsolutePathList(value, directories.c_str(), [](const char* entry) {
        if (*entry) addDllSearchDirectory(entry);
    });
    // A separator is added only when something comes before the old PATH: "C:\a" becomes "C:\a;",
    // then "C:\a;" plus the old value.
    if (!value.empty() && value.back() != ';') value += ';';
    std::string path(32767, '\0');
    DWORD n = GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size()));
    // PATH holds at most 32767 characters. A missing variable returns 0, and a buffer too small
    // returns the needed size, which is at least the buffer size. In both cases the old value is
    // dropped.
    path.resize(n < path.size() ? n : 0);
    value += path;
    if (SetEnvironmentVariableA("PATH", value.c_str()))
        logMessage(L"Setting PATH (native libs) %hs", value.c_str());
    else
        logMessage(L"Setting PATH (native libs) %hs failed with error %d", value.c_str(), static_cast<int>(GetLastError()));
    // The C runtime keeps its own copy of the environment, so that copy is updated as well.
    _putenv(("PATH=" + value).c_str());
}

// Keeps, in order, the entries that start with windowsDirectory in any case, joined by ';'. Empty
// entries are dropped. With C:\Windows, "C:\Windows\system32;D:\tools;;c:\windows" gives
// "C:\Windows\system32;c:\windows".
std::wstring reducePathEntries(const std::wstring& path, const std::wstring& windowsDirectory) {
    std::wstring reduced;
    size_t start = 0;
    // The <= makes sure the text after the last ';' is visited. Once end + 1 passes the size, the
    // loop ends.
    while (start <= path.size()) {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring entry = path.substr(start, end - start);
        if (!entry.empty() && entry.size() >= windowsDirectory.size() &&
            _wcsnicmp(entry.c_str(), windowsDirectory.c_str(), windowsDirectory.size()) == 0) {
            if (!reduced.empty()) reduced += L';';
            reduced += entry;
        }
        start = end + 1;
    }
    return reduced;
}

void reducePath() {
    if (getConfigInt(CFG_REDUCE_PATH) == 0) return;
    std::wstring path(32767, L'\0');
    DWORD n = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    // A missing or empty PATH, or one that does not fit the buffer, is left untouched.
    if (n == 0 || n >= path.size()) return;
    path.resize(n);
    wchar_t windows[MAX_PATH + 1];
    UINT w = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (w == 0 || w > MAX_PATH) return;
    logMessage(L"reducing PATH %d %d %ls", static_cast<int>(w), static_cast<int>(n), path.c_str());
    std::wstring reduced = reducePathEntries(path, windows);
    logMessage(L"reduced PATH %u to %ls", static_cast<unsigned>(reduced.size()), reduced.c_str());
    // An empty result is not applied, so PATH never ends up empty.
    if (!reduced.empty() && !SetEnvironmentVariableW(L"PATH", reduced.c_str())) logMessage(L"ERROR setting path");
}

// Removes the three Java option variables from the process environment and from the C runtime
// copies, so a Java runtime started from this process does not read them.
void clearJavaOptionsVariables() {
    static const char* const names[] = {"_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS"};
    for (const char* name : names) SetEnvironmentVariableA(name, nullptr);
    // _putenv_s with an empty value removes the variable from this runtime's environment.
    for (const char* name : names) _putenv_s(name, "");
#ifndef QVL_ARCH_X86
    // A Java runtime built on the universal runtime reads that library's own copy.
    HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll");
    using PutEnvS = int(__cdecl*)(const char*, const char*);
    // When ucrtbase.dll is not loaded, the module handle is null and lookupFunction returns null,
    // so this step is skipped.
    auto ucrtPutEnv = lookupFunction<PutEnvS>(ucrt, "_putenv_s");
    if (ucrtPutEnv) {
        logMessage(L"using _putenv_s in ucrtbase.dll %p %p", reinterpret_cast<void*>(ucrtPutEnv),
                   reinterpret_cast<void*>(&_putenv_s));
        for (const char* name : names) ucrtPutEnv(name, "");
    }
#endif
}

// Prefers the parent's console. ERROR_ACCESS_DENIED means a console is already attached, which
// also counts as available. Otherwise, or without the export, a new console is allocated.
// printToConsole reads the stored result.
bool attachOrAllocConsole() {
    using Attach = BOOL(WINAPI*)(DWORD);
    auto attach = kernel32Function<Attach>("AttachConsole");
    bool available = false;
    if (attach && (attach(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED)) available = true;
    else available = AllocConsole() != FALSE;
    launcherContext.consoleAvailable = available;
    return available;
}

void printToConsole(const char* text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // With a console, the bytes go straight to the standard output handle. Otherwise they go
    // through stdio.
    if (launcherContext.consoleAvailable && output && output != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(output, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        FlushFileBuffers(output);
    } else {
        fputs(text, stdout);
        fflush(stdout);
    }
}

// Waits five seconds, enables the shutdown privilege in the process token, and requests a reboot
// only if that privilege was really granted.
void rebootSystem() {
    Sleep(5000);
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges can succeed without assigning the privilege and report
    // ERROR_NOT_ALL_ASSIGNED through GetLastError, hence the check for ERROR_SUCCESS.
    bool ok = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    if (ok) ExitWindowsEx(EWX_REBOOT, 0);
}
