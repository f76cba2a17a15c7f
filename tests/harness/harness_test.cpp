// Tests of the test harness: the process runner, the registry guard, and the
// application manifest that every executable carries.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "process_runner.h"
#include "test_paths.h"

namespace {

std::wstring childPath() { return buildPath(L"tests/harness/qvl_test_child.exe"); }

// The child echoes each argument as "[argument]" on a line of its own, so an empty argument must
// come back as "[]", and quotes, tabs and backslashes must survive the runner's quoting.
TEST(ProcessRunner, QuotingRoundTripsThroughTheCommandLineRules) {
    const std::vector<std::wstring> arguments = {
        L"plain", L"two words", L"", L"quote\"inside", L"trailing\\", L"back\\\\\"quote", L"tab\there",
    };
    // The lambda puts the verb "args" first and leaves arguments unchanged, because arguments also
    // builds the expected output.
    ProcessResult result = runProcess(childPath(), [&] {
        std::vector<std::wstring> all = {L"args"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }());
    ASSERT_TRUE(result.started) << result.startError;
    std::string expected;
    for (const auto& argument : arguments) {
        expected += '[';
        expected += toUtf8(argument);
        expected += "]\n";
    }
    EXPECT_EQ(expected, result.standardOutput);
}

// Of the two variables set in the parent, the child must see the inherited one but not the removed
// one; it must also get the new value with blanks, and TEMP and TMP set to tempDirectory.
TEST(ProcessRunner, GivesTheChildItsOwnEnvironment) {
    SetEnvironmentVariableW(L"QVL_HARNESS_INHERITED", L"from-parent");
    SetEnvironmentVariableW(L"QVL_HARNESS_REMOVED", L"should-vanish");
    std::wstring temp = makeScratchDirectory(L"env");
    ProcessOptions options;
    options.tempDirectory = temp;
    options.environment[L"QVL_HARNESS_SET"] = L"value with blanks";
    options.environment[L"qvl_harness_removed"] = std::nullopt;   // names compare without case
    ProcessResult result = runProcess(
        childPath(), {L"env", L"TEMP", L"TMP", L"QVL_HARNESS_SET", L"QVL_HARNESS_REMOVED", L"QVL_HARNESS_INHERITED"},
        options);
    ASSERT_TRUE(result.started);
    std::string tempUtf8 = toUtf8(temp);
    // The lines follow the order in which the names were passed to the child.
    EXPECT_EQ("TEMP=" + tempUtf8 + "\nTMP=" + tempUtf8 +
                  "\nQVL_HARNESS_SET=value with blanks\nQVL_HARNESS_REMOVED unset\nQVL_HARNESS_INHERITED=from-parent\n",
              result.standardOutput);
    EXPECT_TRUE(removeTree(temp));
}

TEST(ProcessRunner, ReportsExitCodesAndBothStreams) {
    // 300 checks that exit codes above 255 come back whole.
    for (DWORD code : {0u, 1u, 5u, 83u, 300u}) {
        ProcessResult result = runProcess(childPath(), {L"exit", std::to_wstring(code)});
        ASSERT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(code, result.exitCode);
    }
    ProcessResult err = runProcess(childPath(), {L"stderr", L"to standard error"});
    EXPECT_EQ("to standard error", err.standardError);
    EXPECT_EQ("", err.standardOutput);

    ProcessOptions options;
    // The input is much larger than the child's 4096-byte read buffer, and the trailing "end"
    // shows that the last chunk arrived.
    options.standardInput = std::string(200000, 'x') + "end";
    ProcessResult echo = runProcess(childPath(), {L"echo-stdin"}, options);
    EXPECT_EQ(options.standardInput, echo.standardOutput);
}

TEST(ProcessRunner, KillsAChildAtTheDeadline) {
    ProcessOptions options;
    options.timeoutMs = 500;
    ULONGLONG started = GetTickCount64();
    ProcessResult result = runProcess(childPath(), {L"sleep", L"60000"}, options);
    ULONGLONG elapsed = GetTickCount64() - started;
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_NE(0u, result.exitCode);
    // The child would sleep for 60 s, so finishing within 15 s shows the runner did not wait for
    // it.
    EXPECT_LT(elapsed, 15000u);
    // If the process can still be opened, it must already be signalled, that is, exited.
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, result.processId);
    if (child) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, 0)) << "the child still runs after the deadline";
        CloseHandle(child);
    }
}

TEST(ProcessRunner, ReportsAProgramThatCannotStart) {
    // A path that does not exist must give started false and a nonzero startError.
    ProcessResult result = runProcess(buildPath(L"does-not-exist.exe"), {});
    EXPECT_FALSE(result.started);
    EXPECT_NE(0u, result.startError);
}

TEST(Manifest, ReportsTheRealWindowsVersion) {
    // Without supportedOS entries Windows 10 and 11 report 6.2.
    OSVERSIONINFOW version{};
    // GetVersionExW needs the structure size set before the call.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_TRUE(GetVersionExW(&version));
#pragma GCC diagnostic pop
    // Both Windows 10 and Windows 11 must report 10.0.
    EXPECT_EQ(10u, version.dwMajorVersion);
    EXPECT_EQ(0u, version.dwMinorVersion);
}

TEST(Manifest, TaskDialogsResolveFromCommonControls) {
    // comctl32 is loaded only from the system directory, and the test passes when that module
    // exports TaskDialogIndirect.
    HMODULE comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(nullptr, comctl);
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")));
}

// Loads the executable as data without running it and returns its manifest (resource type 24, id
// 1); a missing resource gives an empty string, and a load failure gives a "cannot load" text that
// the checks then print.
std::string manifestOf(const std::wstring& path) {
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) return "cannot load " + toUtf8(path);
    std::string text;
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (resource) {
        HGLOBAL loaded = LoadResource(image, resource);
        text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, resource));
    }
    FreeLibrary(image);
    return text;
}

TEST(Manifest, EveryExecutableCarriesOurs) {
    std::vector<std::wstring> executables = {L"windows/temp.exe", L"windows/service-launcher.exe"};
    // The two extra launchers are checked only in x86 builds.
    if (std::wstring(QVL_ARCH_NAME) == L"x86") {
        executables.push_back(L"windows/app-launcher.exe");
        executables.push_back(L"windows/delhelper.exe");
    }
    for (const auto& executable : executables) {
        SCOPED_TRACE(toUtf8(executable));
        std::string manifest = manifestOf(buildPath(executable));
        EXPECT_NE(std::string::npos, manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")) << manifest;  // 10/11
        EXPECT_NE(std::string::npos, manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"));  // Vista
        EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\""));
        EXPECT_NE(std::string::npos, manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
        // None of the manifests may declare dpiAware.
        EXPECT_EQ(std::string::npos, manifest.find("dpiAware"));
    }
}

}  // namespace
