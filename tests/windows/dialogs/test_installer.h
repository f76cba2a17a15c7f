// Test installers: a setup launcher with a block appended, run with a temporary
// directory of its own and a kept native log, either to its end or in the background
// so that a test can drive its dialogs meanwhile.
#pragma once
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media_block_writer.h"

// The texts the setup dialogs and the integrity check show, as plain test texts.
namespace texts {
inline const std::u16string caption = u"Setup of Testapp";
inline const std::u16string preparing = u"Preparing the installation of Testapp";
inline const std::u16string cancel = u"Stop";
inline const std::u16string corrupt = u"The installer data is damaged.";
inline const std::u16string internalError = u"Internal problem number {0}";
inline const std::u16string locate = u"Find Java...";
inline const std::u16string selectTitle = u"Where is java.exe?";
inline const std::u16string errorCaption = u"Testapp problem";
}  // namespace texts

// A block with the texts above (the no-JRE text and labels are the test's own).
MediaBlockSpec installerSpec();
// The stripped setup launcher of this build, or its test-only variant whose file
// choice is taken from QVL_TEST_CHOSEN_FILES ("|" between successive answers).
std::wstring setupLauncher();
std::wstring fileChoiceLauncher();
// Writes launcher + block into a new scratch directory; fails the test on error.
std::wstring writeInstaller(const MediaBlockSpec& spec, const std::wstring& launcher = setupLauncher());

struct InstallerRun {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    DWORD processId = 0;
    std::wstring tempDirectory;   // the run's TEMP and TMP
    std::wstring installerDirectory;
    InstallerRun() = default;
    InstallerRun(const InstallerRun&) = delete;
    InstallerRun& operator=(const InstallerRun&) = delete;
    ~InstallerRun();              // ends what is still running, removes both directories
};

// Starts the installer with QUARVEL_LOG=yes and a new TEMP; false when it could not start.
bool startInstaller(InstallerRun& run, const std::wstring& installer, const std::vector<std::wstring>& arguments,
                    const std::map<std::wstring, std::optional<std::wstring>>& environment = {});
// The exit code, or nullopt when the process is still running after the timeout.
std::optional<DWORD> waitForExit(InstallerRun& run, DWORD timeoutMs);

// The native logs written into a temporary directory, joined (UTF-8, "\n" line ends).
std::string nativeLogIn(const std::wstring& tempDirectory);
// Names in a directory other than "." and ".." and the native logs.
std::vector<std::wstring> entriesBesideLogs(const std::wstring& directory);
bool directoryExists(const std::wstring& path);
bool entryExists(const std::wstring& path);
