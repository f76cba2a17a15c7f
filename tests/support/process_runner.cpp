/*
 * Starts a child process from a quoted command line and an edited copy of the environment, then
 * waits for it under a deadline, optionally capturing its output and feeding its standard input.
 * runCommandLine creates overlapped named pipes for stdout and stderr and an anonymous pipe for
 * stdin. It starts the child suspended inside a job, then loops: it pumps both PipeReaders and
 * waits on the process and their events. A separate thread writes stdin. On timeout the whole job
 * is terminated with exit code 0xDEAD.
 */
#include "process_runner.h"

#include <algorithm>
#include <cwctype>
#include <utility>

// Backslashes are literal unless a quote follows them. So a run of them before a quote is doubled
// plus one to escape the quote, and a run at the end is doubled because the closing quote follows.
// For example, a\"b becomes "a\\\"b". An empty argument becomes "" so that it is not dropped.
std::wstring quoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring buildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line = quoteArgument(program);
    for (const auto& argument : arguments) line += L" " + quoteArgument(argument);
    return line;
}

// Upper-casing gives case-insensitive keys, matching how Windows compares variable names.
static std::wstring upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

std::wstring buildEnvironmentBlock(const ProcessOptions& options) {
    // Keyed by the upper-cased name; keeps the original spelling with the value.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> entries;
    std::vector<std::wstring> hidden;   // "=C:" style entries keep their place in front
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        // Searching from index 1 skips the leading '=' of entries such as "=C:=C:\dir". Those
        // entries, and any without '=', are kept verbatim ahead of the sorted ones.
        size_t eq = entry.find(L'=', 1);
        if (entry[0] == L'=' || eq == std::wstring::npos) {
            hidden.push_back(entry);
            continue;
        }
        // Names that differ only in case collapse into one entry; the later one wins.
        entries[upper(entry.substr(0, eq))] = {entry.substr(0, eq), entry.substr(eq + 1)};
    }
    FreeEnvironmentStringsW(block);
    auto apply = [&](const std::wstring& name, const std::optional<std::wstring>& value) {
        // apply(L"Path", v) replaces an existing "PATH" entry, and the block then spells it
        // "Path". A null value removes the variable.
        if (value) entries[upper(name)] = {name, *value};
        else entries.erase(upper(name));
    };
    if (!options.tempDirectory.empty()) {
        apply(L"TEMP", options.tempDirectory);
        apply(L"TMP", options.tempDirectory);
    }
    // These are applied after TEMP and TMP, so an explicit entry in options.environment overrides
    // tempDirectory.
    for (const auto& [name, value] : options.environment) apply(name, value);
    std::wstring out;
    for (const auto& entry : hidden) out += entry + L'\0';
    for (const auto& [key, nameValue] : entries) out += nameValue.first + L"=" + nameValue.second + L'\0';
    // Each entry ends in a NUL, and this extra NUL ends the block as CREATE_UNICODE_ENVIRONMENT
    // expects.
    out += L'\0';
    return out;
}

namespace {

// One overlapped pipe read end; the child gets the other end. Overlapped reads let the
// runner stop at its deadline even when a grandchild still holds the write end.
struct PipeReader {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    char buffer[8192];
    bool pending = false;
    bool open = false;
    std::string* into = nullptr;
};

// A named pipe is used because anonymous pipes do not support overlapped reads. The process id
// plus a serial makes the name unique, and FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if
// the name already exists. The child's end is an inheritable, synchronous write handle.
bool createOutputPipe(PipeReader& reader, HANDLE* childEnd, std::string* into) {
    static LONG serial = 0;
    wchar_t name[128];
    swprintf(name, 128, L"\\\\.\\pipe\\qvl-test-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&serial));
    reader.pipe = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
    if (reader.pipe == INVALID_HANDLE_VALUE) return false;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    *childEnd = CreateFileW(name, GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (*childEnd == INVALID_HANDLE_VALUE) return false;
    reader.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader.open = true;
    reader.into = into;
    return true;
}

// Collects what is ready and starts the next read; false once the pipe is closed.
void pump(PipeReader& reader) {
    // Appends each completed read and starts the next one, and keeps looping while reads finish at
    // once. It returns as soon as a read is pending. Any other failure, such as a broken pipe once
    // every write end is closed, marks the reader closed.
    while (reader.open) {
        DWORD got = 0;
        if (reader.pending) {
            if (!GetOverlappedResult(reader.pipe, &reader.overlapped, &got, FALSE)) {
                if (GetLastError() == ERROR_IO_INCOMPLETE) return;
                reader.open = false;
                return;
            }
            reader.pending = false;
            reader.into->append(reader.buffer, got);
        }
        // The event is reset before each read so that it signals only that read's completion to
        // the wait loop.
        ResetEvent(reader.overlapped.hEvent);
        if (ReadFile(reader.pipe, reader.buffer, sizeof reader.buffer, &got, &reader.overlapped)) {
            reader.into->append(reader.buffer, got);
            continue;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            reader.pending = true;
            return;
        }
        reader.open = false;
    }
}

// Writes the child's standard input, then closes it.
DWORD WINAPI feedInput(void* parameter) {
    // The thread owns the pair. Closing the write end gives the child end-of-file; with empty
    // input it only closes it.
    auto* feed = static_cast<std::pair<HANDLE, std::string>*>(parameter);
    DWORD written = 0;
    if (!feed->second.empty())
        WriteFile(feed->first, feed->second.data(), static_cast<DWORD>(feed->second.size()), &written, nullptr);
    CloseHandle(feed->first);
    delete feed;
    return 0;
}

void closeReader(PipeReader& reader) {
    if (reader.pipe == INVALID_HANDLE_VALUE) return;
    // A pending read is cancelled and waited for before closing, because the system could
    // otherwise still write into buffer and overlapped after the reader is gone.
    if (reader.pending) {
        CancelIo(reader.pipe);
        DWORD got = 0;
        GetOverlappedResult(reader.pipe, &reader.overlapped, &got, TRUE);
    }
    CloseHandle(reader.pipe);
    if (reader.overlapped.hEvent) CloseHandle(reader.overlapped.hEvent);
}

}  // namespace

ProcessResult runCommandLine(const std::wstring& program, const std::wstring& commandLine,
                             const ProcessOptions& options) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    PipeReader outReader, errReader;
    HANDLE outWrite = INVALID_HANDLE_VALUE, errWrite = INVALID_HANDLE_VALUE;
    HANDLE inRead = nullptr, inWrite = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (options.captureOutput) {
        if (!createOutputPipe(outReader, &outWrite, &result.standardOutput) ||
            !createOutputPipe(errReader, &errWrite, &result.standardError) ||
            !CreatePipe(&inRead, &inWrite, &inherit, 0)) {
            result.startError = GetLastError();
            return result;
        }
        // The parent's end of stdin is made non-inheritable. Otherwise the child would hold its
        // own input open and never see end-of-file.
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
    }
    std::wstring environment = buildEnvironmentBlock(options);
    std::wstring line = commandLine;
    PROCESS_INFORMATION info{};
    // A job holds the child and whatever it starts, so that a timeout ends them all.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    // Handles are inherited only when output is captured. CREATE_SUSPENDED lets the child join the
    // job before it can start anything.
    BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, options.captureOutput,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(),
                             options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                             &startup, &info);
    if (!ok) result.startError = GetLastError();
    if (options.captureOutput) {
        // The parent drops its copies of the child's ends; otherwise the pipes would never report
        // closed after the child exits.
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        CloseHandle(inRead);
    }
    if (ok) {
        result.started = true;
        result.processId = info.dwProcessId;
        if (job) AssignProcessToJobObject(job, info.hProcess);
        ResumeThread(info.hThread);
        CloseHandle(info.hThread);
        HANDLE feeder = nullptr;
        if (options.captureOutput) {
            // Fed from a thread of its own: a child that answers while it reads would
            // otherwise block on a full output pipe while we block on its input.
            auto* feed = new std::pair<HANDLE, std::string>(inWrite, options.standardInput);
            // Nulling inWrite hands the handle over to the feeder thread, so the cleanup below
            // does not close it twice.
            inWrite = nullptr;
            feeder = CreateThread(nullptr, 0, feedInput, feed, 0, nullptr);
        }
        ULONGLONG deadline = GetTickCount64() + options.timeoutMs;
        ULONGLONG drainDeadline = 0;   // set once the process has ended
        for (;;) {
            pump(outReader);
            pump(errReader);
            bool exited = WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
            ULONGLONG now = GetTickCount64();
            if (exited) {
                // Output still in the pipes is read; a grandchild holding them is not waited for.
                if (!outReader.open && !errReader.open) break;
                // After the child exits, output is drained for at most 2000 ms more.
                if (!drainDeadline) drainDeadline = now + 2000;
                if (now >= drainDeadline) break;
            } else if (now >= deadline) {
                result.timedOut = true;
                if (job) TerminateJobObject(job, 0xDEAD);
                // TerminateProcess also runs on its own in case creating or assigning the job
                // failed.
                TerminateProcess(info.hProcess, 0xDEAD);
                WaitForSingleObject(info.hProcess, 5000);
                break;
            }
            HANDLE waits[3];
            DWORD count = 0;
            if (!exited) waits[count++] = info.hProcess;
            if (outReader.open) waits[count++] = outReader.overlapped.hEvent;
            if (errReader.open) waits[count++] = errReader.overlapped.hEvent;
            ULONGLONG until = exited ? drainDeadline : deadline;
            // Waits for the earliest of the process ending, a read completing, or min(remaining
            // time, 100 ms). For example, 40 ms left gives a 40 ms wait.
            WaitForMultipleObjects(count, waits, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(until - now, 100)));
        }
        GetExitCodeProcess(info.hProcess, &result.exitCode);
        CloseHandle(info.hProcess);
        if (feeder) {
            // The child is gone, so the pipe's read end is closed and the write returns.
            WaitForSingleObject(feeder, 5000);
            CloseHandle(feeder);
        }
    }
    // inWrite is still set here only when the child did not start.
    if (inWrite) CloseHandle(inWrite);
    closeReader(outReader);
    closeReader(errReader);
    if (job) CloseHandle(job);
    return result;
}

ProcessResult runProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const ProcessOptions& options) {
    // The program name serves both as the application path and as the quoted first token of the
    // command line.
    return runCommandLine(program, buildCommandLine(program, arguments), options);
}
