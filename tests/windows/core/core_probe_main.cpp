// Test-only program built from the launcher core with the test seams. Each verb runs one
// piece of the core the way a launcher does and reports "key=value" lines (UTF-8) on
// standard output; errors go to standard error (no dialogs).
//   log N | log-threads T N | log-safe DIR | log-delhelper | error TEXT | fatal TEXT
//   message TEXT DETAIL | cleanup CODE HOLD [restart|race] | __qvl_windel PARAMS | launcher-path [nocmd]
//   temp-base [REFUSED...] | manual-temp ARGS... | extraction-dir | staging BASE [collide]
//   fileapi TEXT | init ARGS... (needs an appended block)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config_store.h"
#include "errors.h"
#include "extraction_dirs.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "messages.h"
#include "native_log.h"
#include "paths.h"
#include "process_setup.h"
#include "test_seams.h"

namespace {

// The first call measures the UTF-8 byte count and the second fills a buffer of exactly that size;
// empty input gives an empty string.
std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Each line is flushed at once, so the reader already has it even if the process later ends
// without returning from wmain.
void put(const std::wstring& key, const std::wstring& value) {
    std::string line = utf8(key) + "=" + utf8(value) + "\n";
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

// Each byte becomes two uppercase hex digits, so the bytes of narrow paths can be compared
// exactly; the four-character buffer holds two digits and the terminator.
std::wstring hex(const std::string& bytes) {
    std::wstring out;
    wchar_t digits[4];
    for (unsigned char c : bytes) {
        swprintf(digits, 4, L"%02X", c);
        out += digits;
    }
    return out;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates an existing file, and with no sharing any other open fails while the
    // file is being written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Success means every byte was written; a failed WriteFile leaves written at 0.
    return written == bytes.size();
}

std::string readFile(const std::wstring& path) {
    // Read, write and delete sharing let this open files that another process still holds open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::wstring tempDirectory() {
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW ends the path with a backslash, so callers append file names directly.
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, n);
}

// Filled from the temp-base arguments. refuse is installed as testSeams.refuseDirectory: it drops
// the queried path's trailing backslashes and compares case-insensitively, so "C:\Temp\" matches a
// listed "c:\temp".
std::vector<std::wstring> refusedDirectories;
bool refuse(const wchar_t* directory) {
    std::wstring text = directory;
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    for (const auto& refused : refusedDirectories)
        if (_wcsicmp(refused.c_str(), text.c_str()) == 0) return true;
    return false;
}

int guidCalls = 0;
HRESULT collidingGuid(GUID* guid) {
    // The first two names are the same, so the second attempt collides.
    static const GUID fixed = {0x01234567, 0x89AB, 0x4CDE, {0x8F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
    *guid = fixed;
    // Every call after the first replaces Data1 with 0x76543210 plus the updated count, so the
    // second call gives 0x76543212; the staging verb reports guidCalls.
    if (guidCalls++ >= 1) guid->Data1 = 0x76543210u + static_cast<unsigned long>(guidCalls);
    return S_OK;
}

// Stands in for the short-path lookup through a command interpreter and returns a fixed narrow
// path allocated with _strdup.
char* fakeCmd(const wchar_t*) { return _strdup("C:\\VIA~1\\CMD.EXE"); }

int runLogThreads(int threads, int lines) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, lines] {
            for (int i = 0; i < lines; ++i)
                logMessage(L"thread %d line %d %ls", t, i, L"abcdefghijklmnopqrstuvwxyz0123456789");
        });
    for (auto& worker : workers) worker.join();
    return 0;
}

// Builds an extraction directory with files nested down to jre\bin and then hands over to
// cleanupAndExit with the given code.
int runCleanup(int code, bool holdOpen, const std::wstring& mode) {
    testSeams.skipStagingOwnerCheck = true;
    launcherContext.semaphoreName = "qvl_probe_semaphore";
    createExtractionDirectory();
    std::string directory = launcherContext.extractionDirectory;
    // The path is printed before cleanup, so the caller can check afterwards whether the directory
    // is gone.
    put(L"extraction", fromFileApiText(directory.c_str()));
    CreateDirectoryA((directory + "\\sub").c_str(), nullptr);
    CreateDirectoryA((directory + "\\jre").c_str(), nullptr);
    CreateDirectoryA((directory + "\\jre\\bin").c_str(), nullptr);
    writeFile(fromFileApiText((directory + "\\a.txt").c_str()), "a");
    writeFile(fromFileApiText((directory + "\\sub\\b.txt").c_str()), "b");
    writeFile(fromFileApiText((directory + "\\jre\\bin\\c.dll").c_str()), "c");
    if (holdOpen) {
        // Open without sharing: neither this process nor the helper's wait can delete it.
        HANDLE held = CreateFileA((directory + "\\jre\\bin\\held.dll").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        put(L"held", held != INVALID_HANDLE_VALUE ? L"yes" : L"no");
    }
    // Setting languageRestart before cleanup lets the caller see how cleanup behaves during a
    // language restart.
    if (mode == L"restart") launcherContext.languageRestart = true;
    if (mode == L"race") {
        // A cancel and a fatal error at once: one cleans up, the other waits for the exit.
        std::thread other([] { cleanupAndExit(5); });
        cleanupAndExit(code);
    }
    cleanupAndExit(code);
}

// Runs as "__qvl_windel PARAMS". It copies its command line and the parameters file into the temp
// directory, then deletes the parameters file.
int runWindel(const std::wstring& parameters) {
    // Records what the launcher handed over, then lets the launcher go on.
    std::wstring record = tempDirectory();
    std::wstring commandLine = GetCommandLineW();
    writeFile(record + L"windel-commandline.txt", utf8(commandLine));
    writeFile(record + L"windel-parameters.bin", readFile(parameters));
    // FILE_APPEND_DATA with OPEN_ALWAYS adds one "start" line per run, so the number of lines
    // counts how many times the helper was started.
    HANDLE starts = CreateFileW((record + L"windel-starts.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(starts, "start\n", 6, &written, nullptr);
    CloseHandle(starts);
    DeleteFileW(parameters.c_str());
    return 0;
}

int runInit(ArgumentList& list) {
    // The configuration is loaded before initLauncher, which then receives the list and may change
    // it; the list is printed as initLauncher left it.
    loadConfig();
    initLauncher(GetModuleHandleW(nullptr), &list, true);
    for (size_t i = 0; i < list.size(); ++i) put(L"arg" + std::to_wstring(i), list[i]);
    put(L"createLog", launcherContext.createLogRequested ? L"1" : L"0");
    put(L"manualTemp", launcherContext.manualTempDirectoryW);
    put(L"productName", launcherContext.productNameW);
    // 32767 characters is the Windows limit for an environment variable value, and the same buffer
    // also takes the current directory.
    wchar_t buffer[32767];
    GetCurrentDirectoryW(32767, buffer);
    put(L"cwd", buffer);
    DWORD n = GetEnvironmentVariableW(L"PATH", buffer, 32767);
    // An unset PATH is printed as empty.
    put(L"PATH", n ? buffer : L"");
    // The Java option variables as a child process sees them.
    wchar_t child[MAX_PATH_CHARS];
    if (GetEnvironmentVariableW(L"QVL_TEST_CHILD", child, MAX_PATH_CHARS)) {
        std::wstring command = L"\"" + std::wstring(child) + L"\" env _JAVA_OPTIONS JDK_JAVA_OPTIONS JAVA_TOOL_OPTIONS";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // Handles are inherited, so the child's "env" output goes to this process's standard
        // output; the wait is capped at 30 seconds.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            WaitForSingleObject(process.hProcess, 30000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    return 0;
}

}  // namespace

int wmain() {
    // Binary mode keeps "\n" from turning into "\r\n", so the output bytes are exactly the UTF-8
    // lines.
    _setmode(_fileno(stdout), _O_BINARY);
    ArgumentList all;
    splitCommandLine(GetCommandLineW(), all, true);
    // all[0] is the program and all[1] the verb; with no verb the exit code is 2, the same as for
    // an unknown verb.
    if (all.size() < 2) return 2;
    const std::wstring verb = all[1];
    ArgumentList rest(all.begin() + 2, all.end());
    // _wtoi turns both a missing argument and non-numeric text into 0.
    auto number = [&](size_t i) { return i < rest.size() ? _wtoi(rest[i].c_str()) : 0; };

    if (verb == L"__qvl_windel" && !rest.empty()) return runWindel(rest[0]);
    if (verb == L"init") {
        ArgumentList list = all;
        // With the verb removed, the list reads like the launcher's own command line, with the
        // program still first.
        list.erase(list.begin() + 1);   // the verb; element 0 stays
        return runInit(list);
    }
    disableErrorDialogs();
    if (verb == L"log") {
        for (int i = 0; i < number(0); ++i) logMessage(L"line %d", i);
        return 0;
    }
    if (verb == L"log-threads") return runLogThreads(number(0), number(1));
    if (verb == L"log-safe" && !rest.empty()) {
        logMessage(L"first");
        writeFile(rest[0] + L"\\ready", "");
        // "ready" is written after the first line, then the probe polls for a "go" file every 10
        // ms, up to 2000 times or about 20 seconds, before logging the second line.
        for (int i = 0; i < 2000 && GetFileAttributesW((rest[0] + L"\\go").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(10);
        logMessage(L"second");
        return 0;
    }
    if (verb == L"log-delhelper") {
        // The same log call is made in deletion-helper mode.
        launcherContext.deletionHelperMode = true;
        logMessage(L"helper line");
        return 0;
    }
    if (verb == L"error" && !rest.empty()) {
        logMessage(L"before the error");
        showError(rest[0].c_str());
        return 0;
    }
    if (verb == L"fatal" && !rest.empty()) {
        logMessage(L"before the error");
        fatalError(rest[0].c_str());
    }
    if (verb == L"message" && rest.size() >= 2) {
        setMessageTable({{MSG_INTERNAL_ERROR, rest[0]}});
        // A detail of "-" passes nullptr, so the message is shown without any detail.
        showErrorMessageW(MSG_INTERNAL_ERROR, rest[1] == L"-" ? nullptr : rest[1].c_str());
        logMessage(L"after the message");   // a log begun after the error was named to nobody
        return 0;
    }
    if (verb == L"cleanup") return runCleanup(number(0), number(1) != 0, rest.size() > 2 ? rest[2] : L"");
    if (verb == L"launcher-path") {
        if (!rest.empty() && rest[0] == L"nocmd") {
            // nocmd turns off short names and routes the short-path lookup through fakeCmd.
            testSeams.noShortNames = true;
            testSeams.shortPathViaCmd = fakeCmd;
        }
        std::string path8 = getLauncherPath();
        put(L"path8", fromFileApiText(path8.c_str()));
        put(L"path8hex", hex(path8));
        put(L"pathW", getLauncherPathW());
        return 0;
    }
    if (verb == L"temp-base") {
        refusedDirectories = rest;
        testSeams.refuseDirectory = refuse;
        char temp[MAX_PATH_CHARS];
        wchar_t tempW[MAX_PATH_CHARS];
        getTempDirectoryW(tempW, false);
        put(L"tempW", tempW);
        // The narrow directory is asked for only when the wide one is non-empty.
        if (tempW[0]) {
            getTempDirectory(temp);
            put(L"temp", fromFileApiText(temp));
        }
        put(L"fallback", isTempBaseFallback() ? L"1" : L"0");
        return 0;
    }
    if (verb == L"manual-temp") {
        applyManualTempDirectory(rest);
        for (size_t i = 0; i < rest.size(); ++i) put(L"arg" + std::to_wstring(i), rest[i]);
        put(L"manualW", launcherContext.manualTempDirectoryW);
        put(L"manual", fromFileApiText(launcherContext.manualTempDirectory.c_str()));
        put(L"manualHex", hex(launcherContext.manualTempDirectory));
        return 0;
    }
    if (verb == L"extraction-dir") {
        createExtractionDirectory();
        put(L"extraction", fromFileApiText(launcherContext.extractionDirectory.c_str()));
        return 0;
    }
    if (verb == L"staging" && !rest.empty()) {
        testSeams.skipStagingOwnerCheck = true;
        // "collide" installs collidingGuid in place of the real GUID source.
        if (rest.size() > 1 && rest[1] == L"collide") testSeams.createGuid = collidingGuid;
        wchar_t path[MAX_PATH_CHARS];
        HANDLE handle = INVALID_HANDLE_VALUE;
        bool ok = createStagingDirectory(rest[0].c_str(), path, &handle);
        put(L"ok", ok ? L"1" : L"0");
        put(L"path", path);
        put(L"handle", handle != INVALID_HANDLE_VALUE ? L"valid" : L"invalid");
        put(L"guids", std::to_wstring(guidCalls));
        if (ok) {
            // The creator can use what it made while it holds the handle.
            FILE* file = _wfopen((std::wstring(path) + L"\\parameters").c_str(), L"wb");
            // On failure this prints "0", then errno, then GetLastError.
            put(L"writable", file ? L"1" : L"0 " + std::to_wstring(errno) + L" " + std::to_wstring(GetLastError()));
            if (file) fclose(file);
        }
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return 0;
    }
    if (verb == L"fileapi" && !rest.empty()) {
        bool lost = false;
        // Converts to ANSI code page text, reports the active code page, and sets lost when a
        // character could not be represented; the result is released with free.
        char* text = toFileApiText(rest[0].c_str(), &lost);
        put(L"acp", std::to_wstring(GetACP()));
        put(L"hex", hex(text));
        put(L"lost", lost ? L"1" : L"0");
        free(text);
        return 0;
    }
    // An unknown verb, or one missing its arguments, exits with 2.
    return 2;
}
