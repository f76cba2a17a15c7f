// Starts a program with an environment of its own, a hard timeout and captured
// standard output and error.
#pragma once
#include <windows.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProcessOptions {
    // Changes to the current environment: a value sets, nullopt removes. Names are
    // compared without case, as Windows does.
    std::map<std::wstring, std::optional<std::wstring>> environment;
    // When set, TEMP and TMP both point here (each test gives the launcher its own).
    std::wstring tempDirectory;
    std::wstring workingDirectory;
    std::string standardInput;     // written, then the pipe is closed
    DWORD timeoutMs = 60000;
    bool captureOutput = true;     // false: the child inherits no pipes
};

struct ProcessResult {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;         // killed at the deadline (with everything it started)
    DWORD exitCode = 0;
    DWORD processId = 0;
    std::string standardOutput;
    std::string standardError;
};

// Quotes one argument so that the Windows command-line rules give it back unchanged.
std::wstring quoteArgument(const std::wstring& argument);
std::wstring buildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Builds the environment block: the current environment with the options' changes.
std::wstring buildEnvironmentBlock(const ProcessOptions& options);

ProcessResult runProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const ProcessOptions& options = {});
// The same with a command line given verbatim (its first element names the program).
ProcessResult runCommandLine(const std::wstring& program, const std::wstring& commandLine,
                             const ProcessOptions& options = {});
