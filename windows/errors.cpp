// Error output, the cancel flag, Java exception reports, and the exit with clean-up.
#include "errors.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config_store.h"
#include "extraction_dirs.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "messages.h"
#include "native_log.h"
#include "paths.h"
#include "splash_screen.h"
#include "single_instance.h"
#include "process_setup.h"

namespace {

// Console when standard output is one; false when the text could not be written there.
bool writeToConsole(const std::wstring& text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // A null or invalid handle, or output redirected to a file or pipe, makes GetConsoleMode fail,
    // and the caller then falls back to standard error.
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return false;
    DWORD written = 0;
    if (!WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return false;
    FlushFileBuffers(output);
    return true;
}

void writeToStandardError(const std::wstring& text) {
    // Byte for byte, as the configuration texts are widened; units above 0xFF become
    // '?' rather than cutting the text short.
    std::string bytes;
    bytes.reserve(text.size() + 1);
    // Example: L"Ä€" becomes the bytes 0xC4 '?' followed by a newline.
    for (wchar_t c : text) bytes += c > 0xFF ? '?' : static_cast<char>(c);
    bytes += '\n';
    fwrite(bytes.data(), 1, bytes.size(), stderr);
    fflush(stderr);
}

std::wstring fileApiWide(const std::string& text) { return fromFileApiText(text.c_str()); }

// Writes each unit as UTF-16 little-endian and ends the line with CR LF. Example: "ab" becomes 61
// 00 62 00 0D 00 0A 00. Returns false on a short write.
bool writeLine(FILE* file, const std::wstring& line) {
    static const wchar_t crlf[2] = {L'\r', L'\n'};
    std::vector<unsigned char> bytes;
    bytes.reserve((line.size() + 2) * 2);
    auto put = [&](wchar_t c) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
    };
    for (wchar_t c : line) put(c);
    put(crlf[0]);
    put(crlf[1]);
    return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

std::wstring replaceFirstPlaceholder(const std::wstring& text, const wchar_t* detail) {
    if (!detail) return text;
    size_t at = text.find(L"{0}");
    if (at == std::wstring::npos) return text;
    std::wstring out = text;
    out.replace(at, 3, detail);
    return out;
}

// Layout: the semaphore name (empty line when there is none), two flag lines, an empty line,
// "EOSMARKER", an empty line, "EOSMARKER", the files, an empty separator, then the directories.
std::vector<std::wstring> deletionParameterLines(const char* semaphoreName, const std::vector<std::string>& files,
                                                 const std::vector<std::string>& directories) {
    std::vector<std::wstring> lines;
    lines.push_back(semaphoreName ? fileApiWide(semaphoreName) : std::wstring());
    lines.push_back(L"cleanup_staging_directory");
    lines.push_back(L"no_reboot_deletion");
    lines.push_back(L"");
    lines.push_back(L"EOSMARKER");
    lines.push_back(L"");
    lines.push_back(L"EOSMARKER");
    for (const auto& file : files) lines.push_back(fileApiWide(file));
    lines.push_back(L"");
    for (const auto& directory : directories) lines.push_back(fileApiWide(directory));
    return lines;
}

int showError(const wchar_t* text) {
    showSplashScreen(0);
    std::wstring message = text ? text : L"";
    std::wstring logPath = handOverLogFile();
    // GetLongPathNameW expands short path names; on failure, or when the result does not fit, the
    // path is kept as it was.
    if (!logPath.empty()) {
        std::wstring longPath(MAX_PATH_CHARS, L'\0');
        DWORD n = GetLongPathNameW(logPath.c_str(), longPath.data(), MAX_PATH_CHARS);
        if (n == 0 || n >= MAX_PATH_CHARS) longPath = logPath;
        else longPath.resize(n);
        message += L"\n\nLog: " + longPath;
    }
    // With dialogs, returns the message box result; otherwise writes to the console or standard
    // error and returns 0.
    if (launcherContext.errorDialogs) {
        std::wstring caption(MAX_PATH_CHARS, L'\0');
        // The caption buffer is cut to the length getMessageOrConfigText reports.
        caption.resize(getMessageOrConfigText(MSG_ERROR_CAPTION, caption.data()));
        return MessageBoxW(launcherContext.ownerWindow, message.c_str(), caption.c_str(), MB_ICONERROR);
    }
    if (!writeToConsole(message)) writeToStandardError(message);
    return 0;
}

int showErrorMessageW(int id, const wchar_t* detail) {
    std::wstring text(MAX_PATH_CHARS, L'\0');
    text.resize(getMessageOrConfigText(id, text.data()));
    return showError(replaceFirstPlaceholder(text, detail).c_str());
}

int showErrorMessage(int id, const char* detail) {
    if (!detail) return showErrorMessageW(id, nullptr);
    std::wstring wide = widenToSharedBuffer(detail);   // copied: the buffer is reused
    return showErrorMessageW(id, wide.c_str());
}

void fatalError(const wchar_t* text) {
    showError(text);
    cleanupAndExit(1);
}

void fatalErrorMessage(int id, const char* detail) {
    showErrorMessage(id, detail);
    cleanupAndExit(1);
}

void fatalErrorMessageW(int id, const wchar_t* detail) {
    showErrorMessageW(id, detail);
    cleanupAndExit(1);
}

void fatalMessage(int id) {
    std::wstring text(MAX_PATH_CHARS, L'\0');
    text.resize(getMessageText(id, text.data()));
    showError(text.c_str());
    cleanupAndExit(1);
}

void disableErrorDialogs() { launcherContext.errorDialogs = false; }

// isCancelled tests for exactly 1, and fetch_or only ever sets that bit.
void setCancelled() { launcherContext.cancelFlag.fetch_or(1); }

bool isCancelled() { return launcherContext.cancelFlag.load() == 1; }

void setOwnerWindow(HWND window) { launcherContext.ownerWindow = window; }


void cleanupAndExit(int exitCode) {
    // A cancel and a fatal error may meet here: the first caller cleans up and exits,
    // a second one waits for that exit; a nested call on the same thread exits at once.
    static volatile LONG owner = 0;
    LONG self = static_cast<LONG>(GetCurrentThreadId());
    // Thread IDs are never 0, so 0 means no thread has started the exit yet; only the first caller
    // stores its ID.
    LONG previous = InterlockedCompareExchange(&owner, self, 0);
    if (previous == self) ExitProcess(static_cast<UINT>(exitCode));
    if (previous != 0) {
        // The thread sleeps until the owning thread's ExitProcess ends the whole process.
        for (;;) Sleep(INFINITE);
    }

    const std::string extraction = launcherContext.extractionDirectory;
    // A language restart skips the clean-up.
    if (!launcherContext.languageRestart && !extraction.empty()) {
        // The run works inside the extraction directory; a process's working directory
        // cannot be removed, so step out of it first.
        size_t slash = extraction.find_last_of('\\');
        if (slash != std::string::npos && slash > 0) SetCurrentDirectoryA(extraction.substr(0, slash).c_str());
        std::vector<std::string> files, directories;
        std::string jre = extraction + "\\jre";
        if (fileExists(jre.c_str())) {
            logMessage(L"deleting bundled jre %hs", jre.c_str());
            emptyDirectory(jre.c_str(), &files, &directories, 5);
        }
        emptyDirectory(extraction.c_str(), &files, &directories, 1);
        // The extraction directory itself joins the leftovers when it cannot be removed.
        if (!RemoveDirectoryA(extraction.c_str())) directories.push_back(extraction);
        // The helper is started only when something is left.
        if (!files.empty() || !directories.empty()) {
            logMessage(L"schedule deletion %d %d", static_cast<int>(files.size()), static_cast<int>(directories.size()));
            handOverLeftovers(files, directories);
        }
    }
    ExitProcess(static_cast<UINT>(exitCode));
}

void handOverLeftovers(const std::vector<std::string>& files, const std::vector<std::string>& directories) {
    std::wstring executable(MAX_PATH_CHARS, L'\0');
    int length = getResolvedModulePathW(nullptr, executable.data(), MAX_PATH_CHARS);
    // On any failure here the leftovers are simply not handed over.
    if (length <= 0 || length >= MAX_PATH_CHARS) return;
    executable.resize(static_cast<size_t>(length));
    wchar_t temp[MAX_PATH_CHARS];
    getTempDirectoryW(temp, false);
    if (!temp[0]) return;

    std::wstring staging(MAX_PATH_CHARS, L'\0');
    HANDLE stagingHandle = INVALID_HANDLE_VALUE;
    // The staging directory's handle stays open until the end of this function.
    if (!createStagingDirectory(temp, staging.data(), &stagingHandle)) return;
    staging.resize(wcslen(staging.c_str()));

    std::wstring parameters = staging + L"\\parameters";
    logMessage(L"deletion file name %ls", parameters.c_str());
    FILE* file = _wfopen(parameters.c_str(), L"wb");
    if (file) {
        bool written = true;
        for (const auto& line : deletionParameterLines(getSemaphoreName(), files, directories)) {
            if (!writeLine(file, line)) {
                written = false;
                break;
            }
        }
        if (fclose(file) != 0) written = false;
        if (written) {
            // Both paths are quoted, because either may contain blanks.
            std::wstring commandLine = L"\"" + executable + L"\" __qvl_windel \"" + parameters + L"\"";
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
            PROCESS_INFORMATION process{};
            if (CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                               nullptr, nullptr, &startup, &process)) {
                // Polls for up to 500 × 20 ms = 10 s until the parameters file no longer exists.
                for (int i = 0; i < 500 && GetFileAttributesW(parameters.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
                    Sleep(20);
                CloseHandle(process.hProcess);
                CloseHandle(process.hThread);
            } else {
                logMessage(L"could not create windel process");
                // The helper never started, so its parameters file is removed.
                DeleteFileW(parameters.c_str());
            }
        }
    }
    CloseHandle(stagingHandle);
    // Whatever happened above, no parameters file is left behind. RemoveDirectoryW then removes
    // the staging directory only if it is empty.
    if (GetFileAttributesW(parameters.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(parameters.c_str());
    RemoveDirectoryW(staging.c_str());
}
