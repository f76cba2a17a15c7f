// The native log: one UTF-8 file (with BOM, CRLF line ends) in the temporary
// directory, written line by line under one critical section.
#include "native_log.h"

#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "launcher_context.h"
#include "launcher_path.h"
#include "paths.h"

namespace {

// Process-wide log state, changed under logLock by the functions below.
struct NativeLog {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path;            // empty: no log (none chosen, or deleted)
    // The one-time decision, per process, about whether and where to create a log; it is made in
    // lockAndOpenLog.
    bool setUp = false;
    // Set when no log variable asked for a log. The file is still written, but closeAndDeleteLog
    // removes it unless handOverLogFile kept it.
    bool deleteLogAtExit = false;
    bool logKept = false;
    bool safeLogMode = false;
    // Millisecond time at which the header was written; each line's prefix shows the time elapsed
    // since then.
    int64_t timeBase = 0;
};

NativeLog nativeLog;

CRITICAL_SECTION& logLock() {
    // A function-local static is initialised once on first use, and C++11 makes that
    // initialisation thread-safe, so the section exists before any thread enters it.
    static CRITICAL_SECTION section = [] {
        CRITICAL_SECTION s;
        InitializeCriticalSection(&s);
        return s;
    }();
    return section;
}

void writeBytes(const std::string& bytes) {
    if (nativeLog.file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(nativeLog.file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// UTF-8 with every LF written as CR LF.
std::string toLogBytes(const wchar_t* text, size_t length) {
    std::wstring crlf;
    crlf.reserve(length + 8);
    for (size_t i = 0; i < length; ++i) {
        // A LF already preceded by CR is left alone. For example, "a\nb\r\nc" becomes
        // "a\r\nb\r\nc".
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) crlf += L'\r';
        crlf += text[i];
    }
    // The first call only measures the output and the second converts. A result of 0, from empty
    // or failing input, yields an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, crlf.data(), static_cast<int>(crlf.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, crlf.data(), static_cast<int>(crlf.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// In append mode the handle continues an existing file or creates one; otherwise the file is
// truncated.
HANDLE openLogFile(const std::wstring& path, bool append) {
    // Others may read (and delete) the log while it is open.
    return CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void closeFile() {
    if (nativeLog.file != INVALID_HANDLE_VALUE) {
        CloseHandle(nativeLog.file);
        nativeLog.file = INVALID_HANDLE_VALUE;
    }
}

void atExitCloseAndDeleteLog() { closeAndDeleteLog(); }

// The JNI implementation of NativeLogger.cleanup0, bound by registerNativeLoggerCleanup.
void JNICALL nativeLoggerCleanup(JNIEnv*, jclass) { closeAndDeleteLog(); }

// Creates the first free "qvl_nlog_<n>.log" (n = 1000 is taken even when it exists).
// CREATE_NEW, so that two launchers starting together never share a file.
HANDLE createLogFile(std::wstring& pathOut) {
    wchar_t temp[MAX_PATH_CHARS];
    getTempDirectoryW(temp, false);
    std::wstring directory = temp;
    if (directory.empty()) directory = L"c:\\";
    else if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
    // Names 1 to 999 use CREATE_NEW; 1000 uses CREATE_ALWAYS and truncates. Any error other than
    // "exists", such as an unwritable directory, leaves the loop for the fallback below.
    for (int n = 1; n <= 1000; ++n) {
        wchar_t name[64];
        swprintf(name, 64, L"qvl_nlog_%d.log", n);
        pathOut = directory + name;
        HANDLE file = CreateFileW(pathOut.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, n == 1000 ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    // The fallback truncates c:\qvl_nlog and may fail as well; lockAndOpenLog checks for
    // INVALID_HANDLE_VALUE.
    pathOut = L"c:\\qvl_nlog";
    return openLogFile(pathOut, false);
}

void writeHeader() {
    wchar_t launcher[MAX_PATH_CHARS];
    if (getResolvedModulePathW(nullptr, launcher, MAX_PATH_CHARS) <= 0) launcher[0] = 0;
    time_t now = time(nullptr);
    const char* when = ctime(&now);
    std::wstring line(MAX_PATH_CHARS + 200, L'\0');
    int n = swprintf(line.data(), line.size(), L"Started executable %ls (%d) at %hs\n", launcher,
                     nativeLog.deleteLogAtExit ? 1 : 0, when ? when : "\n");
    if (n < 0) n = 0;
    // The BOM is written only here, and the header is written only to a newly created file, so
    // appended lines never repeat it.
    writeBytes("\xEF\xBB\xBF" + toLogBytes(line.data(), static_cast<size_t>(n)));
    FlushFileBuffers(nativeLog.file);
}

// Enters the lock (the caller leaves it) and makes sure a file is open when there is a log.
void lockAndOpenLog() {
    EnterCriticalSection(&logLock());
    // Reopens in append mode after safe mode or handOverLogFile closed the file. An empty path,
    // meaning no log or a deleted one, is never reopened.
    if (!nativeLog.path.empty() && nativeLog.file == INVALID_HANDLE_VALUE)
        nativeLog.file = openLogFile(nativeLog.path, true);
    if (nativeLog.setUp) return;
    nativeLog.setUp = true;
    // Both variables are always read, so the value "safe" in either of them turns on safe mode.
    bool requested = isLogRequested("TOBRIN_LOG");
    requested = isLogRequested("QUARVEL_LOG") || requested;
    // In deletion-helper mode no file is created, and setUp stays true, so none is created later
    // either.
    if (!requested && !launcherContext.createLogRequested) {
        if (launcherContext.deletionHelperMode) return;
        nativeLog.deleteLogAtExit = true;
        atexit(atExitCloseAndDeleteLog);
    }
    std::wstring path;
    HANDLE file = createLogFile(path);
    // On failure the path stays empty, so every later line is dropped.
    if (file == INVALID_HANDLE_VALUE) return;
    nativeLog.file = file;
    nativeLog.path = path;
    writeHeader();
    nativeLog.timeBase = currentTimeMillis();
}

void writeLine(bool error, const wchar_t* format, va_list arguments) {
    lockAndOpenLog();
    if (nativeLog.file != INVALID_HANDLE_VALUE) {
        int64_t elapsed = currentTimeMillis() - nativeLog.timeBase;
        wchar_t prefix[64];
        // Milliseconds are not zero-padded. For example, 61234 ms gives "[61:234] " and 61005 ms
        // gives "[61:5] ".
        swprintf(prefix, 64, L"[%d:%d] %ls", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000),
                 error ? L"ERROR: " : L"");
        std::wstring line = prefix;
        // Grow until the whole text fits (vswprintf fails on truncation).
        std::wstring text(1024, L'\0');
        for (;;) {
            va_list copy;
            // Each attempt needs a fresh copy because vswprintf consumes the list it is given.
            va_copy(copy, arguments);
            int n = vswprintf(text.data(), text.size(), format, copy);
            va_end(copy);
            if (n >= 0) {
                text.resize(static_cast<size_t>(n));
                break;
            }
            // The buffer sizes tried are 1024, 4096 and so on up to 4194304 chars, at which point
            // the placeholder is used. Any other vswprintf failure ends the same way.
            if (text.size() >= (1u << 22)) {
                text = L"(log line too long)";
                break;
            }
            text.resize(text.size() * 4);
        }
        line += text;
        line += L'\n';
        writeBytes(toLogBytes(line.data(), line.size()));
        // In safe mode no handle stays open between lines; the next line reopens the file in
        // append mode.
        if (nativeLog.safeLogMode) closeFile();
        else FlushFileBuffers(nativeLog.file);
    }
    LeaveCriticalSection(&logLock());
}

}  // namespace

void logMessage(const wchar_t* format, ...) {
    DWORD lastError = GetLastError();   // logging must not disturb the caller's error code
    va_list arguments;
    va_start(arguments, format);
    writeLine(false, format, arguments);
    va_end(arguments);
    SetLastError(lastError);
}

// Works like logMessage, with the error prefix added.
void logError(const wchar_t* format, ...) {
    DWORD lastError = GetLastError();
    va_list arguments;
    va_start(arguments, format);
    writeLine(true, format, arguments);
    va_end(arguments);
    SetLastError(lastError);
}

// True only for exactly "yes" or "safe". An unset variable, or a value too long for the buffer,
// gives false.
bool isLogRequested(const char* variableName) {
    char value[MAX_PATH_CHARS];
    DWORD n = GetEnvironmentVariableA(variableName, value, MAX_PATH_CHARS);
    if (n == 0 || n >= MAX_PATH_CHARS) return false;
    if (strcmp(value, "safe") == 0) {
        nativeLog.safeLogMode = true;
        return true;
    }
    return strcmp(value, "yes") == 0;
}

std::wstring handOverLogFile() {
    EnterCriticalSection(&logLock());
    closeFile();
    // Only a log that exists is kept: one that a later line starts was named to nobody.
    if (!nativeLog.path.empty()) nativeLog.logKept = true;
    std::wstring path = nativeLog.path;
    LeaveCriticalSection(&logLock());
    return path;
}

// Closing now means the next line reopens the file and, in safe mode, closes it again.
void enterSafeLogMode() {
    EnterCriticalSection(&logLock());
    nativeLog.safeLogMode = true;
    closeFile();
    LeaveCriticalSection(&logLock());
}

void closeAndDeleteLog() {
    EnterCriticalSection(&logLock());
    closeFile();
    // Only a log that was created without a request and was not handed over is deleted. This runs
    // from atexit or from cleanup0, and a second call finds the path empty and does nothing.
    if (nativeLog.deleteLogAtExit && !nativeLog.logKept && !nativeLog.path.empty()) {
        DeleteFileW(nativeLog.path.c_str());
        // Forgotten, so that a later line cannot create the file again.
        nativeLog.path.clear();
    }
    LeaveCriticalSection(&logLock());
}

void registerNativeLoggerCleanup(JNIEnv* env) {
    jclass loggerClass = env->FindClass("com/quarvel/runtime/installer/helper/NativeLogger");
    if (!loggerClass) {
        // A failed FindClass leaves an exception pending, which must be cleared before more JNI
        // calls.
        env->ExceptionClear();
        logMessage(L"did not find NativeLogger class");
        return;
    }
    JNINativeMethod method{const_cast<char*>("cleanup0"), const_cast<char*>("()V"),
                           reinterpret_cast<void*>(nativeLoggerCleanup)};
    // RegisterNatives returns 0 on success. Any pending exception is cleared either way.
    jint result = env->RegisterNatives(loggerClass, &method, 1);
    env->ExceptionClear();
    if (result != 0) logMessage(L"could not register NativeLogger class %d", static_cast<int>(result));
    env->DeleteLocalRef(loggerClass);
}

int64_t currentTimeMillis() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns intervals since 1601, so dividing by 10000 gives milliseconds since
    // then. Only differences of this value are used here.
    return static_cast<int64_t>(value.QuadPart / 10000);
}
