#include "unpack200.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "errors.h"
#include "message_ids.h"
#include "native_log.h"
#include "paths.h"
#include "process_setup.h"

namespace {

constexpr char PACK_SUFFIX[] = ".pack";
// sizeof counts the terminating NUL, hence minus one: the suffix is 5 characters.
constexpr size_t PACK_SUFFIX_LENGTH = sizeof PACK_SUFFIX - 1;

// Runs the tool and waits for it; its exit code, or -1 when it cannot be read.
long runUnpack200(const std::string& tool, std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable command line, so commandLine is a by-value copy passed
    // through data().
    if (!CreateProcessA(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &process)) {
        logMessage(L"could not create unpack process");
        fatalErrorMessageW(MSG_UNPACK200_START_FAILED, nullptr);
    }
    CloseHandle(process.hThread);
    logMessage(L"waiting for unpack200 to finish");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    // -1 marks an unreadable exit code; the caller treats it like any nonzero code and keeps the
    // packed file.
    long result = GetExitCodeProcess(process.hProcess, &exitCode) ? static_cast<long>(exitCode) : -1;
    CloseHandle(process.hProcess);
    logMessage(L"unpack done");
    return result;
}

}  // namespace

void unpackPackFile(const char* javaHome, const char* packPath) {
    size_t length = std::strlen(packPath);
    // Example: "rt.jar.pack" has length 11; its last 5 characters are compared with ".pack", and
    // the jar path becomes "rt.jar".
    if (length < PACK_SUFFIX_LENGTH || std::strcmp(packPath + length - PACK_SUFFIX_LENGTH, PACK_SUFFIX) != 0) {
        logMessage(L"invalid pack path");
        return;
    }
    std::string jar(packPath, length - PACK_SUFFIX_LENGTH);
    if (!fileExists(packPath)) {
        logMessage(L"pack path doesn't exists");
        return;
    }
    std::string tool = std::string(javaHome) + "\\bin\\unpack200.exe";
    // Each path is quoted so that spaces in javaHome or the pack path stay within one argument.
    std::string commandLine = "\"" + tool + "\" -r \"" + packPath + "\" \"" + jar + "\"";
    logMessage(L"%hs", tool.c_str());
    logMessage(L"%hs", commandLine.c_str());
    long exitCode = runUnpack200(tool, commandLine);

    // Without its jar the packed file is the only copy: a runtime found on the
    // machine would lose the jar for good.
    if (exitCode != 0 || !fileExists(jar.c_str())) {
        logMessage(L"unpack200 did not restore %hs (exit code %d), keeping the packed file", jar.c_str(),
                   static_cast<int>(exitCode));
        return;
    }
    if (!DeleteFileA(packPath)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)   // the tool removes it itself with -r
            logMessage(L"could not delete packed file (error %d)", static_cast<int>(error));
    }
}

void unpackPackedJarsIn(const char* javaHome, const char* subDirectory, bool& started) {
    std::string directory = std::string(javaHome) + "\\" + subDirectory;
    std::string pattern = directory + "\\*.jar.pack";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Cancellation stops the scan between files, and FindClose still runs after the loop.
        if (isCancelled()) break;
        std::string name = found.cFileName;
        // Strips ".pack" from the found name, e.g. "tools.jar.pack" becomes "tools.jar".
        if (name.size() >= PACK_SUFFIX_LENGTH) name.resize(name.size() - PACK_SUFFIX_LENGTH);
        std::string jar = directory + "\\" + name;
        logMessage(L"checking %hs", jar.c_str());
        // An existing jar needs no unpacking; its packed file is left untouched.
        if (fileExists(jar.c_str())) continue;
        if (!started) {
            logMessage(L"Unpacking JRE");
            printToConsole("Preparing JRE ...\n");
            started = true;
        }
        unpackPackFile(javaHome, (jar + PACK_SUFFIX).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void unpackJreJars(const char* javaHome) {
    bool started = false;
    unpackPackedJarsIn(javaHome, "lib", started);
    unpackPackedJarsIn(javaHome, "lib\\ext", started);
    if (started) logMessage(L"Unpacking JRE done");
}
