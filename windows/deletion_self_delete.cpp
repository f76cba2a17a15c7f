/*
 * Builds and starts a hidden command-interpreter process that deletes the helper's executable, and
 * optionally its staging directory, after the helper has ended. buildSelfDeletionCommand does no
 * system calls. It splits the executable path into directory and name, checks both against the
 * name rules, picks the working directory and composes the command line. startSelfDeletion reads
 * the system directory, passes it in, starts the process and does not wait for it.
 */
#include "deletion_self_delete.h"

#include <windows.h>
#include <vector>

#include "deletion_names.h"

namespace {

// Bound on the system directory's length; the buffer in startSelfDeletion is one unit longer for
// the terminator.
constexpr size_t MAX_DELETION_PATH_UNITS = 8191;

// A bare "C:" means the current directory on that drive, so a working directory like that gets a
// backslash to name the root. Example: "C:\helper.exe" gives directory "C:", which becomes "C:\".
bool isBareDrive(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

}  // namespace

std::optional<SelfDeletionCommand> buildSelfDeletionCommand(const std::wstring& executablePath,
                                                            bool removeStagingDirectory,
                                                            const std::wstring& systemDirectory) {
    size_t nameStart = executablePath.rfind(L'\\');
    // A path with no backslash has no directory to work from.
    if (nameStart == std::wstring::npos) return std::nullopt;
    std::wstring directory = executablePath.substr(0, nameStart);
    std::wstring executableName = executablePath.substr(nameStart + 1);
    if (!isHelperExecutableName(executableName)) return std::nullopt;

    // The names go into the command unquoted; the name rules keep them free of
    // blanks and of characters the interpreter would act on.
    std::wstring reference;
    std::wstring stagingName;
    SelfDeletionCommand command;
    // Removing the staging directory needs its parent as the working directory, because a
    // process's current directory cannot be removed. Example: "D:\t\stg\helper.exe" gives the
    // reference "stg\helper.exe" and the working directory "D:\t".
    if (removeStagingDirectory) {
        size_t stagingStart = directory.rfind(L'\\');
        if (stagingStart == std::wstring::npos) return std::nullopt;
        stagingName = directory.substr(stagingStart + 1);
        if (!isStagingDirectoryName(stagingName)) return std::nullopt;
        reference = stagingName + L"\\" + executableName;
        command.workingDirectory = directory.substr(0, stagingStart);
    } else {
        reference = executableName;
        command.workingDirectory = directory;
    }
    if (isBareDrive(command.workingDirectory)) command.workingDirectory += L'\\';

    // An empty or overlong system directory rejects the whole command rather than running an
    // interpreter found some other way.
    if (systemDirectory.empty() || systemDirectory.size() > MAX_DELETION_PATH_UNITS) return std::nullopt;
    command.interpreterPath = systemDirectory + L"\\cmd.exe";
    const std::wstring pausePath = systemDirectory + L"\\timeout.exe";

    // Up to five tries a second apart: the executable can go once this process has
    // ended. "do (" rather than "do @(": "/q" already keeps the body quiet.
    command.commandLine = L"\"" + command.interpreterPath + L"\" /d /q /e:on /v:off /c \"for /l %i in (1,1,5) do (del /f /q " +
                          reference + L" >NUL 2>&1 & if exist " + reference + L" \"" + pausePath +
                          L"\" /t 1 /nobreak >NUL 2>&1)";
    // rmdir without /s removes only an empty directory, and it runs after the loop, once the
    // executable is gone.
    if (removeStagingDirectory) command.commandLine += L" & rmdir " + stagingName + L" >NUL 2>&1";
    command.commandLine += L"\"";
    return command;
}

void startSelfDeletion(const std::wstring& executablePath, bool removeStagingDirectory) {
    wchar_t systemDirectory[MAX_DELETION_PATH_UNITS + 1];
    UINT length = GetSystemDirectoryW(systemDirectory, MAX_DELETION_PATH_UNITS + 1);
    // When the buffer is too small, GetSystemDirectoryW returns the size it needs, so a length
    // over the bound is refused as well as a failure (0).
    if (length == 0 || length > MAX_DELETION_PATH_UNITS) return;
    std::optional<SelfDeletionCommand> command =
        buildSelfDeletionCommand(executablePath, removeStagingDirectory, std::wstring(systemDirectory, length));
    if (!command) return;

    // CreateProcessW may write into its command-line argument, so it gets a writable, terminated
    // copy.
    std::vector<wchar_t> commandLine(command->commandLine.begin(), command->commandLine.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // The interpreter is named as the application, so no search path is used. CREATE_NEW_CONSOLE
    // with SW_HIDE gives it a console of its own that stays hidden.
    if (!CreateProcessW(command->interpreterPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE, nullptr,
                        command->workingDirectory.empty() ? nullptr : command->workingDirectory.c_str(), &startup,
                        &process))
        return;
    // Both handles are closed at once; the helper never waits for the interpreter.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
