/*
 * Prepares and runs the setup launcher for the dialog tests. installerSpec gives a block with a
 * GUI launcher type and every text the tests compare against, and writeInstaller joins a launcher
 * and a block into a setup.exe in its own scratch directory. startInstaller starts that file
 * suspended, places it in a job, then resumes it with a fresh temp directory and native logging
 * on. InstallerRun's destructor ends the job and the process and removes both directories.
 * nativeLogIn, entriesBesideLogs and waitForExit read what a run leaves behind: its log, its files
 * and its exit code.
 */
#include "test_installer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config_ids.h"
#include "message_ids.h"
#include "process_runner.h"
#include "test_paths.h"

MediaBlockSpec installerSpec() {
    MediaBlockSpec spec;
    addConfig(spec, CFG_EXECUTABLE_TYPE, 1);   // a GUI launcher: errors in boxes
    addMessage(spec, MSG_SETUP_CAPTION, texts::caption);
    addMessage(spec, MSG_PREPARING_TEXT, texts::preparing);
    addMessage(spec, MSG_CANCEL_BUTTON, texts::cancel);
    addMessage(spec, MSG_DATA_CORRUPT, texts::corrupt);
    addMessage(spec, MSG_INTERNAL_ERROR, texts::internalError);
    addMessage(spec, MSG_LOCATE_JRE_BUTTON, texts::locate);
    addMessage(spec, MSG_SELECT_JRE_TITLE, texts::selectTitle);
    addMessage(spec, MSG_ERROR_CAPTION, texts::errorCaption);
    return spec;
}

std::wstring setupLauncher() { return buildPath(L"windows/temp.exe"); }

std::wstring fileChoiceLauncher() { return buildPath(L"tests/windows/dialogs/temp_file_choice.exe"); }

std::wstring writeInstaller(const MediaBlockSpec& spec, const std::wstring& launcher) {
    std::wstring installer = makeScratchDirectory(L"installer") + L"\\setup.exe";
    std::string error;
    // The failure is recorded but the path is still returned. Starting a file that was never
    // written then fails in the caller.
    if (!writeLauncherWithBlock(launcher, installer, spec, error)) ADD_FAILURE() << error;
    return installer;
}

InstallerRun::~InstallerRun() {
    if (job) {
        // Ending the job first also ends every process the installer started, not just the
        // installer itself.
        TerminateJobObject(job, 0xDEAD);
        CloseHandle(job);
    }
    if (process) {
        TerminateProcess(process, 0xDEAD);
        // Waiting for the exit releases the run's open files before the directories are removed.
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
    // Installers are large: nothing of a run stays behind.
    if (!tempDirectory.empty()) removeTree(tempDirectory);
    if (!installerDirectory.empty()) removeTree(installerDirectory);
}

bool startInstaller(InstallerRun& run, const std::wstring& installer, const std::vector<std::wstring>& arguments,
                    const std::map<std::wstring, std::optional<std::wstring>>& environment) {
    ProcessOptions options;
    options.tempDirectory = makeScratchDirectory(L"temp");
    options.environment = environment;
    // Turns on the native log that nativeLogIn, and through it every log check in the tests,
    // depends on.
    options.environment[L"QUARVEL_LOG"] = L"yes";
    run.tempDirectory = options.tempDirectory;
    // The installer's parent directory, the scratch directory that writeInstaller made, is removed
    // with the run.
    run.installerDirectory = installer.substr(0, installer.find_last_of(L'\\'));
    std::wstring block = buildEnvironmentBlock(options);
    std::wstring line = buildCommandLine(installer, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The job holds whatever the installer starts, so that a failed test ends it all.
    run.job = CreateJobObjectW(nullptr, nullptr);
    // Started suspended so that it joins the job before it can start anything of its own.
    if (!CreateProcessW(installer.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), nullptr, &startup, &info))
        return false;
    if (run.job) AssignProcessToJobObject(run.job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    run.process = info.hProcess;
    run.processId = info.dwProcessId;
    return true;
}

std::optional<DWORD> waitForExit(InstallerRun& run, DWORD timeoutMs) {
    // A timeout or a failed wait both give nullopt, so a timeout of 0 just polls whether the run
    // has ended.
    if (WaitForSingleObject(run.process, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(run.process, &code);
    return code;
}

std::string nativeLogIn(const std::wstring& tempDirectory) {
    std::string log;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((tempDirectory + L"\\qvl_nlog_*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return log;
    do {
        // All matching logs are joined in the order the search returns them.
        log += readFileBytes(tempDirectory + L"\\" + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Removing '\r' lets the tests match lines that end in "\n".
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
    return log;
}

std::vector<std::wstring> entriesBesideLogs(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        // Skips the directory entries themselves and any log file, so an empty result means only
        // logs are left.
        if (name == L"." || name == L".." || name.rfind(L"qvl_nlog_", 0) == 0) continue;
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool directoryExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool entryExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
