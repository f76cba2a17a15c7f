// The wait for the Java side's first window, with the launcher's own progress dialog
// ("-q -splash": quiet, so a timeout is reported on standard error, not in a box) and
// with an MSI wrapper's window. temp_short_wait gives up after 30 passes, not 2400.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config_ids.h"
#include "message_ids.h"
#include "registry_guard.h"
#include "setup_installer.h"
#include "test_paths.h"

namespace {

struct WaitCase {
    const char* name;
    std::vector<std::vector<std::string>> mainSteps;
    bool noTimeoutMessage;
    DWORD exitCode;
    bool windowSeen;   // "Java window visible" logged
    bool timedOut;     // "timeout" logged
};

// A window titled Installer, or a per-process value of 2, ends the wait, and the run exits 0. A
// main that sleeps 20 s runs into the timeout: exit 1, "timeout" logged and the message on
// standard error. With the message switched off, or with a value of 0, no timeout is logged and
// the run exits 0.
TEST(JavaWindowWait, EndsOnAWindowOnValue2OrAfterThePasses) {
    RegistryGuard registry;
    const WaitCase cases[] = {
        {"a Java window ends the wait", {{"window", "Installer"}, {"sleep", "1500"}}, false, 0, true, false},
        {"per-process value 2 ends the wait", {{"install_started", "2"}, {"sleep", "1500"}}, false, 0, true, false},
        {"no window: timeout after the passes", {{"sleep", "20000"}}, false, 1, false, true},
        {"timeout message switched off", {{"sleep", "6000"}}, true, 0, false, false},
        {"per-process value 0: the wait goes on", {{"install_started", "0"}, {"sleep", "6000"}}, false, 0, false, false},
    };
    int index = 0;
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Installer installer = makeInstaller(L"wait");
        MediaBlockSpec spec = installerSpec();
        // The text the timeout row later looks for on standard error.
        addMessage(spec, MSG_START_TIMEOUT, u"The installer did not start.");
        if (c.noTimeoutMessage) addConfig(spec, CFG_NO_START_TIMEOUT_MESSAGE, 1LL);
        ASSERT_TRUE(installer.write(spec, L"setup.exe", L"tests/windows/setup_e2e/temp_short_wait.exe"));
        std::vector<std::string> jvmConfig;
        // Each step becomes a line whose first field is "main", followed by the step's own fields.
        for (const auto& step : c.mainSteps) {
            std::vector<std::string> fields{"main"};
            fields.insert(fields.end(), step.begin(), step.end());
            jvmConfig.push_back(standinLine(fields));
        }
        // A fresh home per row (home0, home1, …), so each row reads only its own record.
        FakeJavaHome home = makeHome(installer.directory + L"\\home" + std::to_wstring(index++), jvmConfig);

        // 90000 ms bounds the whole process; every row must end before it, whatever its own wait
        // does.
        SetupRun run = installer.run({L"-q", L"-splash", L"-J-jvm=" + home.home}, &home, L"", 90000);
        ASSERT_FALSE(run.process.timedOut) << run.log;
        EXPECT_EQ(run.process.exitCode, c.exitCode) << run.log;
        EXPECT_EQ(run.logHas("Java window visible"), c.windowSeen) << run.log;
        // The trailing CRLF makes only a log line that ends in "timeout" match, not other text
        // containing the word.
        EXPECT_EQ(run.logHas("] timeout\r\n"), c.timedOut) << run.log;
        if (c.timedOut) {
            EXPECT_NE(run.process.standardError.find("The installer did not start."), std::string::npos)
                << run.process.standardError;
        }
        if (c.exitCode == 0) {
            EXPECT_TRUE(run.logHas("main returned")) << run.log;
        }
        // The per-process value name is "InstallStarted_" plus the launcher's process id; once the
        // window ended the wait it must be gone.
        const std::string perProcess = "InstallStarted_" + std::to_string(run.process.processId);
        if (c.windowSeen) {
            EXPECT_EQ(installStartedValue(perProcess), std::nullopt);
        }
        EXPECT_EQ(standinProblems(run.events), std::vector<std::string>{});
    }
}

// A window like the MSI wrapper's: a progress bar 1001 and a Cancel button 2, owned
// by this process, whose thread keeps pumping while the launcher drives it.
struct WrapperWindow {
    HWND window = nullptr, progress = nullptr, cancel = nullptr;
    // InitCommonControlsEx registers the progress class; without it the progress child could not
    // be created. The children take ids 1001 and 2 through their HMENU argument.
    WrapperWindow() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        window = CreateWindowExW(0, L"STATIC", L"wrapper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 120, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        progress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, window,
                                   reinterpret_cast<HMENU>(1001), GetModuleHandleW(nullptr), nullptr);
        cancel = CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE, 10, 40, 80, 24, window,
                                 reinterpret_cast<HMENU>(2), GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying the top-level window also destroys its two children.
    ~WrapperWindow() {
        if (window) DestroyWindow(window);
    }
};

// The window's handle goes in decimal right after "__qvl_msi". The launcher runs on a second
// thread while this one pumps messages. The window belongs to this thread, so messages another
// process sends to it are handled only while this thread retrieves messages.
TEST(JavaWindowWait, MsiWrapperWindowIsDrivenDisabledAndHidden) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"msi");
    ASSERT_TRUE(installer.write(installerSpec()));
    FakeJavaHome home = makeHome(installer.directory + L"\\home", {standinLine({"main", "window", "Installer"}),
                                                                   standinLine({"main", "sleep", "1500"})});
    WrapperWindow wrapper;
    ASSERT_TRUE(wrapper.window && wrapper.progress && wrapper.cancel);
    const std::wstring tail = L"__qvl_msi" + std::to_wstring(reinterpret_cast<uintptr_t>(wrapper.window)) + L" " +
                              quoteArgument(L"-J-jvm=" + home.home);
    std::atomic<bool> done{false};
    SetupRun run;
    std::thread launcher([&] {
        run = installer.runTail(tail, &home, L"", 90000);
        done = true;
        PostThreadMessageW(0, WM_NULL, 0, 0);
    });
    // Drains the queue, then waits at most 50 ms for new input before checking done again.
    while (!done) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // With no handles this is a sleep that ends early when input arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    launcher.join();
    ASSERT_FALSE(run.process.timedOut) << run.log;
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_TRUE(run.logHas("msi wrapper ")) << run.log;
    EXPECT_TRUE(run.logHas("Java window visible")) << run.log;
    // After the run, the launcher has left the bar at range 0–400 and a position between 100 and
    // 390.
    PBRANGE range{};
    SendMessageW(wrapper.progress, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 400);
    const int position = static_cast<int>(SendMessageW(wrapper.progress, PBM_GETPOS, 0, 0));
    EXPECT_GE(position, 100) << "past the check and the extraction";
    EXPECT_LE(position, 390);
    EXPECT_FALSE(IsWindowEnabled(wrapper.cancel)) << "no cancel once the JVM starts";
    EXPECT_FALSE(IsWindowVisible(wrapper.window)) << "hidden when the Java window came";
    // main ran exactly once.
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u);
}

// Cancel in the progress dialog while the worker still checks the runtime (its
// java.exe takes 8 s): the entry waits at most 5 s for the worker, then cleans up
// and ends with 5.
TEST(ProgressDialog, CancelEndsWithCode5AndRemovesTheExtraction) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"cancel");
    MediaBlockSpec spec = installerSpec();
    // The caption ends in one digit of the process id, so FindWindowW is less likely to find
    // another run's dialog.
    const std::u16string caption = u"Setup cancel " + std::u16string(1, u'0' + static_cast<char16_t>(GetCurrentProcessId() % 10));
    addMessage(spec, MSG_SETUP_CAPTION, caption);
    ASSERT_TRUE(installer.write(spec));
    FakeJavaHomeOptions options;
    options.javaExeConfig = {standinLine({"delay", "8000"})};
    FakeJavaHome home = buildFakeJavaHome(installer.directory + L"\\home", options);
    ASSERT_TRUE(home.ok);

    std::atomic<bool> done{false};
    SetupRun run;
    std::thread launcher([&] {
        run = installer.run({L"-J-jvm=" + home.home}, &home, L"", 90000);
        done = true;
    });
    const std::wstring title(caption.begin(), caption.end());
    HWND dialog = nullptr;
    // Polls up to 600 times 100 ms, that is 60 s, and stops early if the launcher has already
    // ended.
    for (int i = 0; i < 600 && !done && !dialog; ++i) {
        dialog = FindWindowW(nullptr, title.c_str());
        if (!dialog) Sleep(100);
    }
    ASSERT_TRUE(dialog) << "no progress dialog";
    Sleep(1500);   // the worker is inside the runtime check now
    // Timing starts at the cancel, so took measures only the shutdown.
    ULONGLONG cancelledAt = GetTickCount64();
    // Posts IDCANCEL as the Cancel button would, without waiting for the dialog to handle it.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    launcher.join();
    const ULONGLONG took = GetTickCount64() - cancelledAt;
    ASSERT_FALSE(run.process.timedOut) << run.log;
    EXPECT_EQ(run.process.exitCode, 5u) << run.log;
    EXPECT_TRUE(run.logHas("Canceled installer")) << run.log;
    EXPECT_TRUE(run.logHas("Cleaning up cancel ")) << run.log;
    EXPECT_LT(took, 20000u) << "waits for the worker about 5 s at most";
    // Cancelled before the runtime check ended, so no JVM was created.
    EXPECT_TRUE(eventsNamed(run.events, "create_vm").empty());
    const std::string extraction = logValue(run.log, "Current working dir: ");
    ASSERT_FALSE(extraction.empty()) << run.log;
    EXPECT_EQ(GetFileAttributesA((extraction + "\\qvlruntime.jar").c_str()), INVALID_FILE_ATTRIBUTES);
    // A cancelled run leaves no InstallStarted value behind.
    EXPECT_EQ(installStartedValue("InstallStarted"), std::nullopt);
}

}  // namespace
