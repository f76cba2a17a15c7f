// Window counting in this process and activation of another process's window.
// Runs on the Xvfb display.
#include <gtest/gtest.h>
#include <windows.h>
#include "probe_support.h"
#include "registry_guard.h"
#include "test_paths.h"
#include "window_activation.h"

namespace {

using namespace std::chrono_literals;

// The window class is registered once, on the first call, through the static initialiser, and
// later calls reuse its ATOM as the class name. If registration failed the ATOM is 0,
// CreateWindowW returns null, and callers that check the handle with ASSERT_NE stop there.
HWND createTestWindow(HWND parent, DWORD style) {
    static ATOM windowClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"QvlWindowCountTest";
        return RegisterClassW(&description);
    }();
    return CreateWindowW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass)), L"count test", style, 0, 0,
                         200, 100, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Handles every message already queued on this thread without blocking, so messages from creating,
// showing and hiding windows are processed before the next count is read.
void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

struct TopLevelSearch {
    DWORD processId;
    HWND found;
};

// EnumWindows callback. Returning FALSE ends the enumeration at the first visible window owned by
// the searched process, and TRUE moves on to the next window.
BOOL CALLBACK findTopLevelCallback(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<TopLevelSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The probe's window, given a moment to reach the window list.
HWND findVisibleTopLevelWindow(DWORD processId) {
    // Tries up to 100 times, 50 ms apart, which is about five seconds, and stops as soon as a
    // window is found; returns nullptr if none appears.
    TopLevelSearch search{processId, nullptr};
    for (int i = 0; i < 100 && search.found == nullptr; ++i) {
        if (i > 0) Sleep(50);
        EnumWindows(findTopLevelCallback, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

TEST(WindowCount, CountsVisibleTopLevelWindowsOfOneProcess) {
    DWORD self = GetCurrentProcessId();
    // The test process has no visible top-level window yet, so every count below is exact.
    EXPECT_EQ(countVisibleProcessWindows(self), 0);

    HWND first = createTestWindow(nullptr, WS_OVERLAPPEDWINDOW);
    ASSERT_NE(first, nullptr);
    HWND second = createTestWindow(nullptr, WS_OVERLAPPEDWINDOW);
    pumpMessages();
    // Both windows are created without WS_VISIBLE, so neither is counted.
    EXPECT_EQ(countVisibleProcessWindows(self), 0) << "created hidden";

    ShowWindow(first, SW_SHOW);
    // A child window is no top-level window.
    HWND child = createTestWindow(first, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(child, nullptr);
    pumpMessages();
    // Only first counts: the child is visible but not top-level, and second is still hidden.
    EXPECT_EQ(countVisibleProcessWindows(self), 1);

    ShowWindow(second, SW_SHOWMINNOACTIVE);
    pumpMessages();
    EXPECT_EQ(countVisibleProcessWindows(self), 2) << "a minimised window is still visible";

    ShowWindow(first, SW_HIDE);
    pumpMessages();
    // Hiding first leaves only the minimised second.
    EXPECT_EQ(countVisibleProcessWindows(self), 1);
    EXPECT_TRUE(isWindowOfTargetProcess(second, self));
    // Any process id other than this one must not match the window.
    EXPECT_FALSE(isWindowOfTargetProcess(second, self + 4));

    DestroyWindow(second);
    DestroyWindow(first);
    // Destroyed windows leave the count at once, with no message pumping.
    EXPECT_EQ(countVisibleProcessWindows(self), 0);
}

TEST(WindowCount, WindowsOfAnotherProcessAreTheirs) {
    std::wstring work = makeScratchDirectory(L"count");
    std::wstring probe = installProbe(work, L"count.exe");
    ProbeRun other = startProbe(probe, L"local,window", work, L"w");
    DWORD pid = readyPid(waitForReady(other, 30s));
    ASSERT_NE(pid, 0u);
    // Waiting for the window first keeps the count from racing the probe's window creation.
    ASSERT_NE(findVisibleTopLevelWindow(pid), nullptr);
    EXPECT_EQ(countVisibleProcessWindows(pid), 1);
    EXPECT_EQ(countVisibleProcessWindows(GetCurrentProcessId()), 0);
    stopProbe(other);
    // Once the probe is stopped, its id owns no visible windows.
    EXPECT_EQ(countVisibleProcessWindows(pid), 0);
    removeTree(work);
}

TEST(WindowActivation, SecondStartRestoresAndRaisesTheFirstInstance) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"activate");
    std::wstring probe = installProbe(work, L"Activate Me.exe");
    ProbeRun first = startProbe(probe, L"single,activate,local,minimized", work, L"first");
    DWORD pid = readyPid(waitForReady(first, 30s));
    ASSERT_NE(pid, 0u);
    HWND window = findVisibleTopLevelWindow(pid);
    ASSERT_NE(window, nullptr);
    // The first instance must start minimised so that the test can see the second start restore
    // it.
    ASSERT_TRUE(IsIconic(window));

    // A shown foreground window of this process takes the foreground away from the probe, so
    // raising the probe's window is a visible change.
    HWND mine = createTestWindow(nullptr, WS_OVERLAPPEDWINDOW);
    ShowWindow(mine, SW_SHOW);
    SetForegroundWindow(mine);
    pumpMessages();

    ProcessResult second = runProcess(probe, {L"ignored"}, probeOptions(L"single,activate,local", work, L"second"));
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_EQ(second.standardOutput, "");
    // Waits up to 100 × 20 ms, two seconds in all, for the restore, and stops early once the
    // window is no longer iconic.
    for (int i = 0; i < 100 && IsIconic(window); ++i) Sleep(20);
    EXPECT_FALSE(IsIconic(window)) << "restored";
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(mine);
    stopProbe(first);
    removeTree(work);
}

TEST(WindowActivation, WithoutTheActivateSwitchTheWindowStaysMinimised) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"noactivate");
    std::wstring probe = installProbe(work, L"quiet.exe");
    ProbeRun first = startProbe(probe, L"single,local,minimized", work, L"first");
    DWORD pid = readyPid(waitForReady(first, 30s));
    HWND window = findVisibleTopLevelWindow(pid);
    ASSERT_NE(window, nullptr);
    // The same second start without "activate". The fixed 300 ms wait gives any restore time to
    // happen before the test checks that it did not.
    ProcessResult second = runProcess(probe, {}, probeOptions(L"single,local", work, L"second"));
    EXPECT_EQ(second.exitCode, 0u);
    Sleep(300);
    EXPECT_TRUE(IsIconic(window));
    stopProbe(first);
    removeTree(work);
}

}  // namespace
