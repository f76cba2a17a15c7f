// Scenario steps of the stand-in JVM that reach outside its process: the visible
// window that ends a launcher's Java-window wait, and the InstallStarted value.
#include <gtest/gtest.h>
#include <windows.h>

#include "fake_java_home.h"
#include "process_runner.h"
#include "registry_guard.h"
#include "standin_record_reader.h"
#include "test_paths.h"

namespace {

// Carries the jvm.dll path into the probe thread and the probe's ProcessResult back out. The test
// reads result only after joining the thread at the end.
struct ProbeRun {
    std::wstring jvmDll;
    ProcessResult result;
};

// Runs the probe in "main" mode on a thread of its own. The test thread stays free to poll the
// record and search for the window while the child is still in its three-second sleep step.
DWORD WINAPI runProbe(void* parameter) {
    auto* run = static_cast<ProbeRun*>(parameter);
    run->result = runProcess(standinBinary(L"standin_probe.exe"), {run->jvmDll, L"main"});
    return 0;
}

struct WindowSearch {
    DWORD processId;
    std::wstring title;
    bool found;
};

// EnumWindows callback that sets found when a window belongs to the given process, is visible and
// has exactly the wanted title. It returns TRUE every time, so enumeration visits every top-level
// window even after a match. GetWindowTextW cuts titles to 255 characters.
BOOL CALLBACK findVisibleWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (pid == search->processId && IsWindowVisible(window) && search->title == title) search->found = true;
    return TRUE;
}

// Reads the DWORD named after the process id, so each probe process has a value of its own. A
// missing value, or one that is not a DWORD, reads as 0, and the expectation on it then fails.
DWORD readInstallStarted(DWORD processId) {
    DWORD value = 0, size = sizeof value;
    std::wstring name = L"InstallStarted_" + std::to_wstring(processId);
    if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\veltrane\\tobrin", name.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

TEST(JavaVmStandinScenario, ShowsAVisibleWindowAndWritesInstallStarted) {
    RegistryGuard guard;
    FakeJavaHomeOptions options;
    // The sleep step keeps the child alive after its window step, so the window is still there and
    // still visible when EnumWindows runs.
    options.jvmConfig = {standinLine({"main", "install_started"}), standinLine({"main", "window", "Stand-in window"}),
                         standinLine({"main", "sleep", "3000"})};
    FakeJavaHome home = buildFakeJavaHome(makeScratchDirectory(L"jh") + L"\\h", options);
    ASSERT_TRUE(home.ok) << toUtf8(home.error);
    ProbeRun run{home.jvmDll, {}};
    HANDLE thread = CreateThread(nullptr, 0, runProbe, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);

    std::vector<StandinEvent> windows;
    // Polls every 100 ms, up to 150 times (about 15 seconds), until the record holds a window
    // event. A slow child therefore fails at the size check below, not by hanging.
    for (int i = 0; i < 150 && windows.empty(); ++i) {
        Sleep(100);
        windows = eventsNamed(readStandinRecord(home.record), "window");
    }
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].field(1).find("failed"), std::string::npos) << windows[0].field(1);
    // The window is searched in the process that wrote the event, the probe child, not in this
    // test process.
    DWORD probe = windows[0].processId;
    WindowSearch search{probe, L"Stand-in window", false};
    EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&search));
    EXPECT_TRUE(search.found);
    EXPECT_EQ(readInstallStarted(probe), 2u);

    // Joining the thread first makes sure run.result has been written before its exit code is
    // read.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(run.result.exitCode, 0u);
    EXPECT_TRUE(standinProblems(readStandinRecord(home.record)).empty());
}

}  // namespace
