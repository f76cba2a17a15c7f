// The setup launcher's dialogs on a display, driven from outside as a user would:
// the progress dialog while a run advances and when it is cancelled, the runtime
// dialog and its file choice, and the data-error box of a quiet run.
//
// Most runs load the stand-in runtime named on the command line and hold in the
// unpack200 run over their one packed file (held_unpack200.exe) until the test
// releases them: the progress dialog is then up, the files are extracted and the
// Cancel button is still enabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <set>

#include "config_ids.h"
#include "dialog_driver.h"
#include "fake_java_home.h"
#include "java_registry_sources.h"
#include "jvm_version_cache.h"
#include "message_ids.h"
#include "registry_guard.h"
#include "standin_record_reader.h"
#include "test_installer.h"
#include "test_paths.h"

namespace {

// Upper bound for every wait in this file on a dialog, a log line, a marker file or the process
// exit, in milliseconds.
constexpr DWORD kWaitMs = 30000;

// Copies one char16_t to one wchar_t at a time. On Windows both are 16-bit UTF-16 units, so
// surrogate pairs pass through unchanged.
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// "$" stands for "%" in the builder's texts below, so that no wide literal of this
// file holds a printf conversion.
std::u16string builderText(const char16_t* text) {
    // Example: u"No $S-bit ... 100 $$ sure." becomes u"No %S-bit ... 100 %% sure." Every "$" is
    // replaced, not just the first.
    std::u16string out = text;
    std::replace(out.begin(), out.end(), u'$', u'%');
    return out;
}

// A stand-in runtime whose launcher main runs these steps ("sleep 500" etc.), with
// the holding unpack200.exe.
FakeJavaHome heldJavaHome(const std::vector<std::vector<std::string>>& mainSteps) {
    FakeJavaHomeOptions options;
    options.unpack200Program = buildPath(L"tests/windows/dialogs/held_unpack200.exe");
    for (const std::vector<std::string>& step : mainSteps) {
        std::vector<std::string> fields = {"main"};
        fields.insert(fields.end(), step.begin(), step.end());
        options.jvmConfig.push_back(standinLine(fields));
    }
    // Each call gets a fresh scratch directory, so the loop cases never share the started and
    // release marker files of an earlier runtime.
    FakeJavaHome home = buildFakeJavaHome(makeScratchDirectory(L"jh") + L"\\jdk", options);
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The
    // caller still gets the failed home and goes on.
    EXPECT_TRUE(home.ok) << toUtf8(home.error);
    return home;
}

MediaBlockSpec heldSpec() {
    MediaBlockSpec spec = installerSpec();
    addConfig(spec, CFG_ALLOW_J_OPTIONS, 1);
    // readme.txt is the file the cancel test looks for in the extraction directory.
    spec.includedFiles.push_back({"readme.txt", "hello", std::nullopt});
    spec.includedFiles.push_back({"app.jar.pack", "packed", std::nullopt});
    spec.installerData = std::string(4 * 1024 * 1024, 'd');
    return spec;
}

// The default spec is built anew on each call. The arguments are taken by value, so the runtime
// option is appended after the caller's own arguments without changing the caller's vector.
bool startHeld(InstallerRun& run, const FakeJavaHome& home, const MediaBlockSpec& spec = heldSpec(),
               std::vector<std::wstring> arguments = {}) {
    arguments.push_back(L"-J-jvm=" + home.home);
    return startInstaller(run, writeInstaller(spec), arguments);
}

// The held unpack200.exe creates this marker once it runs, and it is still waiting at that point.
bool held(const FakeJavaHome& home) { return entryExists(home.binDirectory + L"\\unpack200-started.txt"); }

// An empty release file is enough: only its existence lets the held unpack200.exe finish.
void release(const FakeJavaHome& home) { writeFileBytes(home.binDirectory + L"\\unpack200-release", ""); }

HWND progressDialogOf(const InstallerRun& run) {
    // The progress dialog is told apart by its own window class within the run's process.
    return waitForProcessDialog(run.processId, L"MyDialogClass", kWaitMs);
}

HWND noJreDialogOf(const InstallerRun& run) {
    // The runtime dialog is a standard dialog (#32770) that has a control 1005. That control is
    // what separates it from a message box of the same class.
    return waitForProcessDialog(run.processId, L"#32770", kWaitMs,
                                [](HWND dialog) { return GetDlgItem(dialog, 1005) != nullptr; });
}

// A message box of the run: a standard dialog without the browse button.
HWND messageBoxOf(const InstallerRun& run) {
    return waitForProcessDialog(run.processId, L"#32770", kWaitMs,
                                [](HWND dialog) { return GetDlgItem(dialog, 1005) == nullptr; });
}

// Presses the first child of class Button in window order, which is the only one in an OK-only
// box. Returns false when the box has no button.
bool pressOnlyButton(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (_wcsicmp(className(child).c_str(), L"Button") == 0) return pressButton(box, GetDlgCtrlID(child));
    return false;
}

bool logHas(const InstallerRun& run, const std::string& text) {
    // Re-reads every log file on each call, so a waitUntil loop that polls this function sees
    // lines written since the last call.
    return nativeLogIn(run.tempDirectory).find(text) != std::string::npos;
}

std::string extractionDirectoryOf(const InstallerRun& run) {
    std::string log = nativeLogIn(run.tempDirectory);
    size_t at = log.find("Temp dir3: ");
    if (at == std::string::npos) return "";
    // 11 is the length of "Temp dir3: ", so at now points at the first character of the path.
    at += 11;
    // The path runs up to the next newline; nativeLogIn already removed the '\r'. Example: "Temp
    // dir3: C:\t\x7\n" yields "C:\t\x7". With no newline, find gives npos and the rest of the log
    // is taken.
    return log.substr(at, log.find('\n', at) - at);
}

// After the exit the extraction directory is gone, or empty and handed over to the
// deletion helper (it is the run's working directory, which the system will not
// remove while the process lives).
void expectExtractionRemoved(const InstallerRun& run, const std::string& directory) {
    const std::wstring path = fromUtf8(directory);
    // A directory that no longer exists is enough on its own.
    if (!entryExists(path)) return;
    // Only the run's log files may remain in it.
    EXPECT_TRUE(entriesBesideLogs(path).empty()) << directory;
    EXPECT_TRUE(logHas(run, "schedule deletion 0 1")) << nativeLogIn(run.tempDirectory);
}

// True only when a DWORD value of that name exists under the launcher's per-user key. A missing
// value or one of another type both give false.
bool installStartedExists(const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\veltrane\\tobrin", name, RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS;
}

struct TemplateControl {
    int id;
    const wchar_t* windowClass;
    // An id of -1 matches a control without its own ID. expectLayout requires exactly one such
    // control per dialog.
    int x, y, width, height;   // dialog units; a width of 0: the position only
};

// The controls sit where the template puts them: pixel rectangles scaled from the
// template's dialog units by the client area, which is the template's 233x79.
void expectLayout(HWND dialog, const std::vector<TemplateControl>& controls) {
    RECT client{};
    GetClientRect(dialog, &client);
    // Example: a client area of 384x130 pixels gives scaleX 1.648 and scaleY 1.646. The control at
    // x 46 is then expected at about 75.8 pixels, give or take 2.
    double scaleX = client.right / 233.0, scaleY = client.bottom / 79.0;
    // These bounds catch a wrong client area, which would otherwise scale every expected rectangle
    // along with it.
    EXPECT_GT(scaleX, 1.2);   // "MS Shell Dlg" 8 pt at 96 DPI: about 1.5 to 1.75 pixels
    EXPECT_LT(scaleX, 2.5);
    EXPECT_GT(scaleY, 1.2);
    EXPECT_LT(scaleY, 2.5);
    for (const TemplateControl& c : controls) {
        SCOPED_TRACE(testing::Message() << "control " << c.id);
        std::vector<HWND> found = controlsWithId(dialog, c.id);
        // ASSERT here ends only this helper, and with it the checks of the controls still to come.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(_wcsicmp(className(found[0]).c_str(), c.windowClass), 0) << toUtf8(className(found[0]));
        RECT r = controlRectInClient(dialog, found[0]);
        EXPECT_NEAR(r.left, c.x * scaleX, 2.0);
        EXPECT_NEAR(r.top, c.y * scaleY, 2.0);
        if (c.width) {
            EXPECT_NEAR(r.right - r.left, c.width * scaleX, 2.0);
            EXPECT_NEAR(r.bottom - r.top, c.height * scaleY, 2.0);
        }
    }
}

void expectCentredOn(HWND dialog, HWND parent) {
    RECT own{}, outer{};
    GetWindowRect(dialog, &own);
    GetWindowRect(parent, &outer);
    // Integer halving of the size difference. Example: a 1920-pixel parent and a 400-pixel dialog
    // need a left offset of 760, within 1 pixel for rounding.
    EXPECT_NEAR(own.left - outer.left, ((outer.right - outer.left) - (own.right - own.left)) / 2, 1);
    EXPECT_NEAR(own.top - outer.top, ((outer.bottom - outer.top) - (own.bottom - own.top)) / 2, 1);
}

TEST(ProgressDialog, TextsLayoutAndPositionsAsTheRunAdvances) {
    RegistryGuard guard;
    // The runtime's main sleeps 5 s, shows a window titled "Testapp installer", then sleeps 300
    // ms. That window is what ends the Java-window wait measured below.
    FakeJavaHome home = heldJavaHome({{"sleep", "5000"}, {"window", "Testapp installer"}, {"sleep", "300"}});
    InstallerRun run;
    ASSERT_TRUE(startHeld(run, home));
    HWND dialog = progressDialogOf(run);
    ASSERT_NE(dialog, nullptr);
    std::vector<ProgressState> beforeHold;
    // Samples the bar every 5 ms until the hold, so the loop below can check that it only climbs
    // and never passes 100 before the hold.
    ASSERT_TRUE(waitUntil([&] {
        beforeHold.push_back(progressOf(dialog));
        return held(home);
    }, kWaitMs, 5));

    EXPECT_EQ(windowText(dialog), wide(texts::caption));
    EXPECT_EQ(controlText(dialog, 1003), wide(texts::preparing));
    EXPECT_EQ(controlText(dialog, 2), wide(texts::cancel));
    EXPECT_TRUE(controlEnabled(dialog, 2));
    // The check fills the first quarter: the bar stands at 100 of 0..400.
    ProgressState atHold = progressOf(dialog);
    ASSERT_TRUE(atHold.present);
    EXPECT_EQ(atHold.low, 0);
    EXPECT_EQ(atHold.high, 400);
    EXPECT_EQ(atHold.position, 100);
    for (size_t i = 0; i < beforeHold.size(); ++i) {
        EXPECT_LE(beforeHold[i].position, 100);
        if (i) {
            EXPECT_GE(beforeHold[i].position, beforeHold[i - 1].position);
        }
    }
    // The template is 233x79 dialog units. The unnamed static at 13,10 is checked by position
    // only.
    expectLayout(dialog, {{1003, L"Static", 46, 6, 176, 34},
                          {1001, L"msctls_progress32", 6, 61, 162, 10},
                          {2, L"Button", 173, 59, 50, 14},
                          {-1, L"Static", 13, 10, 0, 0}});
    // The progress dialog has no owner to centre on, so it is centred on the whole desktop.
    expectCentredOn(dialog, GetDesktopWindow());
    // WS_EX_APPWINDOW gives the dialog its own taskbar button.
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(saveScreenshot(dialog, buildPath(L"tests/windows/dialogs/progress-dialog.png")));

    // Released: the Cancel button goes grey and the Java-window wait moves the bar by
    // quarters of what is left above 100, up to 390, until the Java window shows.
    release(home);
    // Cancel is disabled once the held step ends, before the Java wait starts.
    EXPECT_TRUE(waitUntil([&] { return !controlEnabled(dialog, 2); }, kWaitMs));
    std::vector<int> positions;
    // Only changes of position are recorded, polled every 10 ms. The result of the wait is not
    // asserted, because the final position checked below shows whether the Java window was
    // reached.
    waitUntil([&] {
        ProgressState state = progressOf(dialog);
        if (state.present && (positions.empty() || positions.back() != state.position))
            positions.push_back(state.position);
        return logHas(run, "Java window visible");
    }, kWaitMs, 10);
    ASSERT_FALSE(positions.empty());
    // The remaining range is 400 - 100 = 300, and a quarter of it is 75, which gives 175, 250 and
    // 325; 390 is the cap. Any step may be skipped between two polls, but none may repeat or go
    // back.
    const std::set<int> steps = {100, 175, 250, 325, 390};
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_TRUE(steps.count(positions[i])) << positions[i];
        if (i) {
            EXPECT_GT(positions[i], positions[i - 1]);
        }
    }
    EXPECT_EQ(positions.back(), 390);
    EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(0));
}

TEST(ProgressDialog, WithoutTheCheckTheBarStartsEmptyInTheUpperRange) {
    RegistryGuard guard;
    struct Case {
        const char* name;
        int32_t verifyFlag;
        std::vector<std::wstring> arguments;
    } cases[] = {{"verify flag 0", 0, {}}, {"-nocheck", 1, {L"-nocheck"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJavaHome home = heldJavaHome({});
        MediaBlockSpec spec = heldSpec();
        spec.verifyFlag = c.verifyFlag;
        // A CRC that cannot match. The run still exits with 0 below, so neither setting let it be
        // checked.
        spec.crc = 0xBADBADu;   // not looked at
        InstallerRun run;
        ASSERT_TRUE(startHeld(run, home, spec, c.arguments));
        HWND dialog = progressDialogOf(run);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return held(home); }, kWaitMs));
        ProgressState state = progressOf(dialog);
        // With no check phase, the bar's range starts at 100 instead of 0, and the bar sits one
        // step into that range.
        EXPECT_EQ(state.low, 100);
        EXPECT_EQ(state.high, 400);
        EXPECT_EQ(state.position, 101);
        release(home);
        EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(0));
    }
}

// Each way of cancelling must end the run with exit code 5, remove the extraction, clear the
// registry markers and never create a JVM.
TEST(ProgressDialog, CancelEndsWithFiveAndRemovesTheExtraction) {
    RegistryGuard guard;
    struct Case {
        const char* name;
        void (*act)(HWND dialog);
    } cases[] = {
        {"Cancel button", [](HWND d) { EXPECT_TRUE(pressButton(d, 2)); }},
        {"Escape", [](HWND d) { pressKey(d, VK_ESCAPE); }},
        {"Enter", [](HWND d) { pressKey(d, VK_RETURN); }},
        {"close box", [](HWND d) { closeFromSystemMenu(d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJavaHome home = heldJavaHome({});
        InstallerRun run;
        ASSERT_TRUE(startHeld(run, home));
        HWND dialog = progressDialogOf(run);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return held(home); }, kWaitMs));
        // Read while the worker is held, so the files are already unpacked and the directory is
        // still in use.
        const std::string extraction = extractionDirectoryOf(run);
        ASSERT_FALSE(extraction.empty());
        EXPECT_TRUE(entryExists(fromUtf8(extraction) + L"\\readme.txt"));   // extracted where the run works
        EXPECT_TRUE(logHas(run, "Current working dir: " + extraction + "\n"));
        // The marker exists while the run is going; the checks after the cancel show that it is
        // cleared.
        EXPECT_TRUE(installStartedExists(L"InstallStarted"));

        c.act(dialog);
        // The cancel is logged while the worker is still held, before it can notice the cancel.
        EXPECT_TRUE(waitUntil([&] { return logHas(run, "Canceled installer"); }, kWaitMs));
        release(home);   // the worker then finds the cancel and returns
        EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(5));
        expectExtractionRemoved(run, extraction);
        EXPECT_FALSE(installStartedExists(L"InstallStarted"));
        // The per-process marker, named with the run's process ID, must be gone as well.
        EXPECT_FALSE(installStartedExists((L"InstallStarted_" + std::to_wstring(run.processId)).c_str()));
        EXPECT_FALSE(logHas(run, "JNI_CreateJavaVM"));
    }
}

TEST(ProgressDialog, OnceCancelIsDisabledNoKeyOrCloseCancels) {
    RegistryGuard guard;
    // The 4-second sleep keeps the run alive after the release, which leaves time for every
    // attempt below.
    FakeJavaHome home = heldJavaHome({{"sleep", "4000"}});
    InstallerRun run;
    ASSERT_TRUE(startHeld(run, home));
    HWND dialog = progressDialogOf(run);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return held(home); }, kWaitMs));
    release(home);
    ASSERT_TRUE(waitUntil([&] { return !controlEnabled(dialog, 2); }, kWaitMs));

    // pressButton reports false for a button that is disabled.
    EXPECT_FALSE(pressButton(dialog, 2));
    pressKey(dialog, VK_ESCAPE);
    pressKey(dialog, VK_RETURN);
    closeFromSystemMenu(dialog);
    // Posts WM_CLOSE straight to the dialog, bypassing the system menu.
    postClose(dialog);
    // One second gives any cancel that got through time to end the run before the checks.
    Sleep(1000);
    EXPECT_FALSE(waitForExit(run, 0).has_value());
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(logHas(run, "Canceled installer"));
    // The Java side's main ends normally; so does the run.
    EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(0));
    EXPECT_FALSE(logHas(run, "Canceled installer"));
}

struct NoJreCase {
    const char* name;
    const char* minVersion;
    const char* maxVersion;
    // Example: "No <bits>-bit Java was found. 100 $ sure." becomes "No 64-bit Java was found. 100
    // % sure." in a 64-bit build.
    const char16_t* expected;   // "$" for "%"; <bits> for the build's bitness
};

std::u16string withBits(const char16_t* text) {
#ifdef QVL_ARCH_X86
    const std::u16string bits = u"32";
#else
    const std::u16string bits = u"64";
#endif
    std::u16string out = builderText(text);
    size_t at = out.find(u"<bits>");
    // Only the first "<bits>" is replaced; 6 is its length.
    if (at != std::u16string::npos) out.replace(at, 6, bits);
    return out;
}

TEST(NoJreDialog, TextsLayoutAndCancel) {
    RegistryGuard guard;
    const NoJreCase cases[] = {
        {"neither", "", "", u"No <bits>-bit Java was found. 100 $ sure."},
        {"minimum only", "11", "", u"No <bits>-bit Java was found. 100 $ sure. (at least 11)"},
        {"maximum only", "", "21.0.2", u"No <bits>-bit Java was found. 100 $ sure. (at most 21.0.2)"},
        {"both", "11", "21.0.2", u"No <bits>-bit Java was found. 100 $ sure. (at least 11, at most 21.0.2)"},
    };
    bool first = true;
    for (const NoJreCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediaBlockSpec spec = installerSpec();
        // After the launcher formats it, "%S" becomes the bitness and "%%" a single "%". The
        // version limits are added as a suffix in parentheses, as the expected texts show.
        addMessage(spec, MSG_NO_JRE_TEXT, builderText(u"No $S-bit Java was found. 100 $$ sure."));
        addMessage(spec, MSG_MIN_VERSION_LABEL, u"at least");
        addMessage(spec, MSG_MAX_VERSION_LABEL, u"at most");
        // An empty version string leaves that setting out of the block.
        if (*c.minVersion) addConfig(spec, CFG_MIN_JAVA_VERSION, std::string(c.minVersion));
        if (*c.maxVersion) addConfig(spec, CFG_MAX_JAVA_VERSION, std::string(c.maxVersion));
        InstallerRun run;
        ASSERT_TRUE(startInstaller(run, writeInstaller(spec), {L"-manual"}));
        // Looked up first, because the runtime dialog must be owned by it.
        HWND progress = progressDialogOf(run);
        HWND dialog = noJreDialogOf(run);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(controlText(dialog, 1003), wide(withBits(c.expected)));
        EXPECT_EQ(windowText(dialog), wide(texts::caption));
        EXPECT_EQ(controlText(dialog, 1005), wide(texts::locate));
        EXPECT_EQ(controlText(dialog, 2), wide(texts::cancel));
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), progress);
        // The layout, the default button and the screenshot are checked in the first case only,
        // since the cases differ only in the text.
        if (first) {
            expectLayout(dialog, {{1005, L"Button", 117, 59, 50, 14},
                                  {2, L"Button", 173, 59, 50, 14},
                                  {1003, L"Static", 46, 6, 176, 45},
                                  {-1, L"Static", 13, 10, 0, 0}});
            // The low four style bits hold the button type. BS_DEFPUSHBUTTON here is what makes
            // Enter browse in the next test.
            EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, 1005), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
            expectCentredOn(dialog, progress);
            EXPECT_TRUE(saveScreenshot(dialog, buildPath(L"tests/windows/dialogs/no-jre-dialog.png")));
            first = false;
        }
        const std::string extraction = extractionDirectoryOf(run);
        ASSERT_FALSE(extraction.empty());
        EXPECT_TRUE(installStartedExists(L"InstallStarted"));
        EXPECT_TRUE(pressButton(dialog, 2));
        // Cancelling this dialog exits with 1, unlike the 5 from the progress dialog.
        EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(1));
        expectExtractionRemoved(run, extraction);
        EXPECT_FALSE(installStartedExists(L"InstallStarted"));
    }
}

// Enter presses the default button, which browses; a cancelled choice and a java.exe
// that cannot be loaded keep the dialog open, a good one goes on with that runtime.
TEST(NoJreDialog, EnterBrowsesUntilALoadableJavaIsChosen) {
    RegistryGuard guard;
    FakeJavaHome good = heldJavaHome({});
    FakeJavaHomeOptions brokenOptions;
    brokenOptions.jvmDll = FakeJvmDll::None;
    // A runtime without jvm.dll: its java.exe can be chosen but cannot be loaded.
    FakeJavaHome broken = buildFakeJavaHome(makeScratchDirectory(L"jh") + L"\\broken", brokenOptions);
    ASSERT_TRUE(broken.ok && good.ok);
    MediaBlockSpec spec = installerSpec();
    addMessage(spec, MSG_NO_JRE_TEXT, u"No Java.");
    addConfig(spec, CFG_ALLOW_JRE_DIALOG, 1);
    InstallerRun run;
    // The leading "|" makes the first answer empty, which is a cancelled choice. The broken
    // runtime is answered second and the good one third.
    ASSERT_TRUE(startInstaller(run, writeInstaller(spec, fileChoiceLauncher()), {L"-manual"},
                               {{L"QVL_TEST_CHOSEN_FILES", L"|" + broken.javaExe + L"|" + good.javaExe}}));
    HWND dialog = noJreDialogOf(run);
    ASSERT_NE(dialog, nullptr);

    pressKey(dialog, VK_RETURN);   // the choice is cancelled
    ASSERT_TRUE(waitUntil([&] { return logHas(run, "file choice 1:"); }, kWaitMs));
    // Half a second gives the dialog time to close if the cancelled choice wrongly ended it.
    Sleep(500);
    EXPECT_TRUE(IsWindowVisible(dialog));
    const std::string log = nativeLogIn(run.tempDirectory);
    // Checks the request the launcher made: the title, a single java.exe filter, a 6000-character
    // buffer, the flags, and the runtime dialog as owner.
    EXPECT_NE(log.find("file choice 1: title [" + toUtf8(wide(texts::selectTitle)) +
                       "] filter [Java EXE|java.exe] buffer 6000 flags 0x1000 owner #32770 with 1005 answer []"),
              std::string::npos)
        << log;

    pressKey(dialog, VK_RETURN);   // a runtime without jvm.dll: its error, then the dialog again
    HWND box = messageBoxOf(run);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(windowText(box), wide(texts::errorCaption));
    // The error box must be dismissed before the runtime dialog takes input again.
    EXPECT_TRUE(pressOnlyButton(box));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); }, kWaitMs));
    Sleep(500);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(waitForExit(run, 0).has_value());

    pressKey(dialog, VK_RETURN);   // the stand-in runtime: chosen, recorded and started
    EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(0)) << nativeLogIn(run.tempDirectory);
    EXPECT_TRUE(logHas(run, "file choice 3:"));
    EXPECT_FALSE(eventsNamed(readStandinRecord(good.record), "create_vm").empty());
    std::string key = makeJvmRegistryKeyPath(toUtf8(good.javaExe).c_str(), LOCATED_JVMS_KEY);
    HKEY opened = nullptr;
    // The chosen runtime is accepted as recorded under either the machine or the user hive.
    bool recorded = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS ||
                    RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS;
    if (opened) RegCloseKey(opened);
    EXPECT_TRUE(recorded) << key;
}

// A quiet run shows no dialog of its own, but a damaged block still gets its box.
TEST(QuietRun, ADataErrorStillShowsItsBox) {
    MediaBlockSpec spec = installerSpec();
    // 4096 bytes of data give the flip below a position inside the block's payload.
    spec.installerData = std::string(4096, 'x');
    // Flips one byte 10 bytes before the end of the block as built without any flip, so the
    // position always lies inside the block.
    spec.flipAt.push_back(buildMediaBlock(spec).size() - 10);
    InstallerRun run;
    ASSERT_TRUE(startInstaller(run, writeInstaller(spec), {L"-q"}));
    HWND box = messageBoxOf(run);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(windowText(box), wide(texts::caption));
    std::vector<std::wstring> shown = childTexts(box);
    EXPECT_NE(std::find(shown.begin(), shown.end(), wide(texts::corrupt)), shown.end());
    // No progress dialog appears in a quiet run, even while the error box is up.
    EXPECT_EQ(findProcessDialog(run.processId, L"MyDialogClass"), nullptr);
    // The run stays alive, waiting for the box to be answered.
    EXPECT_FALSE(waitForExit(run, 500).has_value());   // waits for the user
    EXPECT_TRUE(pressOnlyButton(box));
    EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(1));
}

// Sets a text value of the Windows version key for the guard's lifetime (Wine takes
// the build number for new processes from it).
struct VersionValueGuard {
    const wchar_t* name;
    std::wstring previous;
    VersionValueGuard(const wchar_t* name, const std::wstring& value) : name(name) {
        // If the value is missing or too long, the read fails, old stays empty, and an empty
        // string is what the destructor writes back.
        wchar_t old[64] = {};
        DWORD size = sizeof old;
        // RRF_SUBKEY_WOW6464KEY reads the 64-bit registry view, even from a 32-bit test.
        RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, old,
                     &size);
        previous = old;
        set(value);
    }
    ~VersionValueGuard() { set(previous); }
    void set(const std::wstring& value) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    static constexpr const wchar_t* kVersionKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
};

COLORREF screenPixel(HWND window, int x, int y) {
    POINT point{x, y};
    // The client point is mapped to screen coordinates. The pixel read is whatever is on top
    // there, so the dialog must be visible and uncovered.
    ClientToScreen(window, &point);
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// Dark dialogs only on Windows 11 (build 22000 and up), in mode 2, or in mode 0 when
// the user's apps theme is dark; then both dialogs paint the dark background.
TEST(DarkMode, FollowsTheSettingOnlyOnWindows11) {
    RegistryGuard guard;
    struct Case {
        const char* name;
        const wchar_t* build;
        long mode;
        int appsUseLightTheme;   // -1: no value
        bool dark;
    } cases[] = {
        {"Windows 11, always dark", L"22000", 2, -1, true},
        {"Windows 11, follows a dark system", L"22631", 0, 0, true},
        {"Windows 11, follows a light system", L"22000", 0, 1, false},
        {"Windows 11, light", L"22000", 1, 0, false},
        {"Windows 10, always dark", L"19045", 2, 0, false},
    };
    const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the build number values are set, and both are restored when the case ends.
        VersionValueGuard build(L"CurrentBuildNumber", c.build), build2(L"CurrentBuild", c.build);
        // Cleared before each case, so -1 really means that no value exists.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
        if (c.appsUseLightTheme >= 0) {
            DWORD value = static_cast<DWORD>(c.appsUseLightTheme);
            ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &value,
                                      sizeof value), ERROR_SUCCESS);
        }
        MediaBlockSpec spec = installerSpec();
        addMessage(spec, MSG_NO_JRE_TEXT, u"No Java.");
        addConfig(spec, CFG_DARK_MODE, static_cast<long long>(c.mode));
        InstallerRun run;
        ASSERT_TRUE(startInstaller(run, writeInstaller(spec), {L"-manual"}));
        HWND progress = progressDialogOf(run);
        HWND dialog = noJreDialogOf(run);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(progress, nullptr);
        Sleep(300);   // painted
        // A string comparison is sound here because every build in the table has five digits. For
        // example, "19045" sorts before "22000".
        EXPECT_EQ(logHas(run, "Checking dark mode on Windows 11"), std::wcscmp(c.build, L"22000") >= 0);
        EXPECT_TRUE(logHas(run, c.dark ? "Dark mode: 1 1" : "Dark mode: 0 0")) << nativeLogIn(run.tempDirectory);
        // The dark background colour that both dialogs are expected to paint at client point 3,3.
        const COLORREF dark = RGB(0x38, 0x38, 0x38);
        EXPECT_EQ(screenPixel(dialog, 3, 3) == dark, c.dark) << std::hex << screenPixel(dialog, 3, 3);
        EXPECT_EQ(screenPixel(progress, 3, 3) == dark, c.dark) << std::hex << screenPixel(progress, 3, 3);
        // The screenshot is taken only in the always-dark case.
        if (c.dark && c.mode == 2) {
            EXPECT_TRUE(saveScreenshot(dialog, buildPath(L"tests/windows/dialogs/no-jre-dialog-dark.png")));
        }
        EXPECT_TRUE(pressButton(dialog, 2));
        EXPECT_EQ(waitForExit(run, kWaitMs), std::optional<DWORD>(1));
    }
    // Removes the last case's value, so no theme setting outlives the test.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
}

}  // namespace
