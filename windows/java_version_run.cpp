/*
 * Runs a java executable with -version in a hidden child process and returns the version it prints
 * to standard error. The Java options variables are taken out of this process's environment before
 * the child inherits it, and put back once the wait ends. A pipe carries the child's stderr to a
 * reader thread, and one deadline bounds both the wait for the child to exit and the wait for the
 * reader. Cleanup runs before the collected text is handed to parseJavaVersionOutput.
 */
#include "java_version_run.h"

#include <vector>

#include "java_version_output.h"
#include "jvm_version_cache.h"
#include "native_log.h"
#include "pe_machine.h"

std::optional<std::string> takeEnvironmentVariable(const char* name) {
    std::optional<std::string> value;
    // Clearing the last error lets an unset variable (0 with ERROR_ENVVAR_NOT_FOUND) be told apart
    // from other zero results.
    SetLastError(0);
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return value;
    std::vector<char> buffer(size + 1);
    // The first call returned the size including the terminator, so a complete read returns
    // exactly size - 1 characters.
    DWORD length = GetEnvironmentVariableA(name, buffer.data(), size);
    if (size == 0 || length != size - 1) {
        logMessage(L"error reading %hs", name);
    } else {
        value = std::string(buffer.data(), length);
        logMessage(L"%hs is %hs", name, value->c_str());
    }
    // The variable is removed whenever it existed, even when reading failed, but only a value read
    // whole is returned to be restored.
    SetEnvironmentVariableA(name, nullptr);
    return value;
}

namespace {

struct PipeReader {
    HANDLE pipe = nullptr;
    std::string text;
};

// Runs on its own thread so a child writing more than the pipe buffers never blocks. The loop ends
// when ReadFile fails or returns zero bytes, which happens once every write end is closed or the
// read is cancelled.
DWORD WINAPI readPipeUntilClosed(void* parameter) {
    PipeReader* reader = static_cast<PipeReader*>(parameter);
    char chunk[512];
    DWORD read = 0;
    while (ReadFile(reader->pipe, chunk, sizeof chunk, &read, nullptr) && read > 0)
        reader->text.append(chunk, read);
    return 0;
}

// Milliseconds until deadline on the GetTickCount64 clock, or 0 once it has passed.
DWORD millisecondsLeft(ULONGLONG deadline) {
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

const char* const javaOptionsVariables[] = {"_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS"};

} // namespace

bool runJavaVersion(const char* path, const FILETIME& lastWrite, std::string& version, DWORD deadlineMs) {
    std::vector<char> shortPath(5980);
    DWORD shortLength = GetShortPathNameA(path, shortPath.data(), static_cast<DWORD>(shortPath.size()));
    std::string commandLine = "\"";
    // A result of 0, or one not smaller than the buffer, means failure or truncation, and the
    // quoted long path is used instead.
    if (shortLength == 0 || shortLength >= shortPath.size()) {
        logMessage(L"Could not get short path name for %hs", path);
        commandLine += path;
    } else {
        commandLine += shortPath.data();
    }
    commandLine += "\" -version";

    std::optional<std::string> savedOptions[3];
    // Taken before CreateProcessA so the child inherits an environment without them; every return
    // after this point calls restoreOptions.
    for (int i = 0; i < 3; ++i) savedOptions[i] = takeEnvironmentVariable(javaOptionsVariables[i]);
    auto restoreOptions = [&] {
        for (int i = 0; i < 3; ++i)
            if (savedOptions[i]) SetEnvironmentVariableA(javaOptionsVariables[i], savedOptions[i]->c_str());
    };

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        logMessage(L"CreatePipe error (%d)", static_cast<int>(GetLastError()));
        restoreOptions();
        return false;
    }
    // Only the write end may be inherited; a read end inherited by the child would keep the pipe
    // open there.
    if (!SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        logMessage(L"SetHandleInformation error (%d)", static_cast<int>(GetLastError()));
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        restoreOptions();
        return false;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    // Only standard error is redirected, because that is where -version writes.
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::vector<char> mutableCommandLine(commandLine.begin(), commandLine.end());
    mutableCommandLine.push_back(0);
    BOOL started = CreateProcessA(nullptr, mutableCommandLine.data(), nullptr, nullptr, TRUE,
                                  NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process);
    // Read before CloseHandle, which could overwrite the last error.
    DWORD startError = GetLastError();
    // The parent's copy of the write end must be closed, or the reader never sees end of file
    // after the child exits.
    CloseHandle(writeEnd);

    if (!started) {
        restoreOptions();
        logMessage(L"Could not create process %hs (error %d)", commandLine.c_str(), static_cast<int>(startError));
        CloseHandle(readEnd);
        return false;
    }

    // The deadline covers reading too: a java.exe that never exits keeps the pipe open.
    ULONGLONG deadline = GetTickCount64() + deadlineMs;
    PipeReader reader;
    reader.pipe = readEnd;
    HANDLE readerThread = CreateThread(nullptr, 0, readPipeUntilClosed, &reader, 0, nullptr);
    // Without a reader the run cannot be bounded: treat it as hung.
    WaitForSingleObject(process.hProcess, readerThread ? millisecondsLeft(deadline) : 0);
    restoreOptions();

    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    logMessage(L"Exit Code %d", static_cast<int>(exitCode));
    // STILL_ACTIVE means the wait ran out; the child is killed and given up to 5 s to go.
    if (exitCode == STILL_ACTIVE) {
        logMessage(L"Terminating process");
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    } else if (exitCode != 0) {
        writeJvmVersionCache(path, lastWrite, FAILED_VERSION_TEXT, ownMachineType());
    }
    if (readerThread) {
        // A process the runtime started may still hold the pipe: stop waiting for it.
        if (WaitForSingleObject(readerThread, exitCode == STILL_ACTIVE ? 1000 : millisecondsLeft(deadline) + 1000) !=
            WAIT_OBJECT_0) {
            // CancelSynchronousIo only cancels a ReadFile that is already pending, so it is
            // repeated every 100 ms until the thread ends.
            do CancelSynchronousIo(readerThread);
            while (WaitForSingleObject(readerThread, 100) == WAIT_TIMEOUT);
        }
        CloseHandle(readerThread);
    }
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A killed child also lands here, because STILL_ACTIVE is non-zero, but no failure entry is
    // written for it.
    if (exitCode != 0) return false;

    std::string found;
    if (!parseJavaVersionOutput(reader.text, found)) return false;
    // version is left unchanged on every failure path.
    version = found;
    logMessage(L"Java version2: %hs", version.c_str());
    return true;
}
