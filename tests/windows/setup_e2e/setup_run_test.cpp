// The setup launcher run from start to end: an installer made from the stripped
// temp.exe, started with its own TEMP against a Java home of stand-ins.
#include <gtest/gtest.h>

#include "config_ids.h"
#include "registry_guard.h"
#include "setup_installer.h"
#include "test_paths.h"

namespace {

// The launcher's Java entry class in JNI form. It is matched in main_args events and removed, or
// has its main removed, in the exit-code rows.
const char* const kMainClass = "com/quarvel/runtime/launcher/WinLauncher";

// The position of the first event at or after "from" whose name and leading fields
// match, or -1.
long findEvent(const std::vector<StandinEvent>& events, size_t from, const std::vector<std::string>& match) {
    for (size_t i = from; i < events.size(); ++i) {
        // match must hold at least the event name, because match[0] is read without a check.
        if (events[i].name != match[0]) continue;
        bool all = true;
        // match[f] is compared with field f-1, since match[0] is the name, and the first mismatch
        // stops the loop.
        for (size_t f = 1; f < match.size() && all; ++f) all = events[i].field(f - 1) == match[f];
        if (all) return static_cast<long>(i);
    }
    return -1;
}

// One quiet run, checked for what the JVM receives: the leading -D options and their values, the
// configured and -J VM options, the order of the hook-ups, the registered natives, main's
// arguments and the registry values left behind. Non-ASCII text and a surrogate pair check that
// arguments reach main unchanged as UTF-8.
TEST(SetupRun, QuietRunHandsTheJavaSideItsPropertiesOptionsHookUpsAndArguments) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"quiet");
    MediaBlockSpec spec = installerSpec();
    addConfig(spec, CFG_VM_OPTIONS, "-Xmx64m -Xss512k");
    ASSERT_TRUE(installer.write(spec));
    FakeJavaHome home = makeHome(installer.directory + L"\\home");

    const std::wstring nonAscii = L"gr\u00FC\u00DFe \u0436", surrogate = L"smile \U0001F600";
    // -J-Xss8m comes after the configured -Xss512k, so it is the one that counts.
    SetupRun run = installer.run({L"-q", L"-J-Xss8m", L"-J-jvm=" + home.home, nonAscii, surrogate}, &home);
    ASSERT_TRUE(run.process.started);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_EQ(standinProblems(run.events), std::vector<std::string>{});

    // System properties open the options, in their order; the last -Xss wins.
    const std::string launcher = toUtf8(installer.path);
    const std::string extraction = logValue(run.log, "Current working dir: ");
    ASSERT_FALSE(extraction.empty()) << run.log;
    std::vector<std::string> options = recordedVmOptions(run.events);
    std::vector<std::string> keys;
    for (const std::string& option : options) {
        // Collects keys only from the leading run of -D options; the first other option ends it.
        if (option.rfind("-D", 0) != 0) break;
        // The key is the text between "-D" and the first '='.
        keys.push_back(option.substr(2, option.find('=') - 2));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"tobrin.semaphoreName", "tobrin.isQuarvel", "tobrin.moduleName",
                                              "sun.java.command", "tobrin.tempDir", "tobrin.unextractedPosition",
                                              "java.library.path", "tobrin.consoleCodepage"}));
    EXPECT_EQ(run.property("tobrin.isQuarvel"), "true");
    EXPECT_EQ(run.property("tobrin.moduleName"), launcher);
    EXPECT_EQ(run.property("sun.java.command"), launcher);
    EXPECT_EQ(run.property("tobrin.tempDir"), extraction);
    // Example: a 300000-byte setup.exe with the 24 bytes of installer data gives "299976".
    EXPECT_EQ(run.property("tobrin.unextractedPosition"),
              std::to_string(installer.size - spec.installerData.size()));
    // Only the "cp" start is checked; the number depends on the machine's console.
    EXPECT_EQ(run.property("tobrin.consoleCodepage").value_or("").rfind("cp", 0), 0u);
    // Index of the first option equal to the argument, or -1.
    auto at = [&](const std::string& option) {
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i] == option) return static_cast<long>(i);
        return -1L;
    };
    // The configured options come after every -D entry, the code page being the last of those.
    EXPECT_GT(at("-Xmx64m"), at("-Dtobrin.consoleCodepage=" + run.property("tobrin.consoleCodepage").value_or("")));
    EXPECT_LT(at("-Xss512k"), at("-Xss8m"));
    EXPECT_GE(at("-Xss512k"), 0);
    // The -J-jvm= switch is used by the launcher and never reaches the VM.
    EXPECT_EQ(at("-J-jvm=" + toUtf8(home.home)), -1);
    auto create = eventsNamed(run.events, "create_vm");
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].field(3), std::to_string(8u << 20)) << "the JVM thread's stack reservation";
    EXPECT_TRUE(run.logHas("used stack size 8388608")) << run.log;

    // The hook-ups, in their order, each one reached although the one before found
    // nothing to do (the natives of the installer runtime are not in temp yet).
    EXPECT_TRUE(run.logHas("ERROR: did not find register natives in helper dll")) << run.log;
    // Each step must come after the one before it, with other events allowed between them.
    const std::vector<std::vector<std::string>> sequence = {
        {"create_vm_result", "0"},
        {"register_natives", "com/quarvel/runtime/installer/helper/NativeLogger"},
        {"register_natives", "com/tobrin/runtime/util/WinDel", "2"},
        {"set_static_field", "com/tobrin/runtime/util/WinDel", "externalExecutable"},
        {"set_static_field", "com/quarvel/runtime/installer/platform/win32/LauncherState", "pidValueName"},
        {"call", "java/lang/System", "setProperty"},
        {"main_args", kMainClass},
        {"destroy_vm", "called"},
    };
    size_t from = 0;
    for (const auto& step : sequence) {
        long found = findEvent(run.events, from, step);
        EXPECT_GE(found, 0) << "missing in order: " << step[0] << " " << step[1];
        // A missing step leaves the search start where it was, so later steps are still checked.
        if (found >= 0) from = static_cast<size_t>(found) + 1;
    }
    // Exactly these three natives are registered, in this order.
    EXPECT_EQ(recordedNatives(run.events),
              (std::vector<std::string>{"com/quarvel/runtime/installer/helper/NativeLogger.cleanup0()V",
                                        "com/tobrin/runtime/util/WinDel.createSecureStagingDirectory0()Ljava/lang/String;",
                                        "com/tobrin/runtime/util/WinDel.releaseSecureStagingDirectory0()V"}));

    // main gets the builder's five values, the launcher, then the user's arguments
    // (the -J options stay with the VM) exactly as typed.
    EXPECT_EQ(recordedMainArguments(run.events),
              (std::vector<std::string>{"false", "com.example.Main", "", "", "false", launcher, "-q", toUtf8(nonAscii),
                                        toUtf8(surrogate)}));

    // After a run "InstallStarted" stays 1; the per-process value was never left behind.
    EXPECT_EQ(installStartedValue("InstallStarted"), 1u);
    EXPECT_EQ(installStartedValue("InstallStarted_" + std::to_string(run.process.processId)), std::nullopt);
}

struct ExitCase {
    const char* name;
    std::vector<std::string> jvmConfig;
    DWORD exitCode;
    std::vector<std::string> logLines;
};

// Failures map to 1: main throwing, a missing class or method, and JNI_CreateJavaVM failing. A
// Java-side exit with 7 ends the process with 7.
TEST(SetupRun, ExitCodesOfTheJvmStart) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"exits");
    ASSERT_TRUE(installer.write(installerSpec()));
    const ExitCase cases[] = {
        {"main returns", {}, 0, {"dest JVM", "launch done"}},
        {"main throws", {standinLine({"main", "throw", "java/lang/IllegalStateException", "broken setup"})}, 1,
         {"broken setup", "ERROR: could not call main", "ERROR: Could not start JVM"}},
        {"launcher class missing", {standinLine({"remove_class", kMainClass})}, 1, {"ERROR: could not find main class"}},
        {"main missing", {standinLine({"remove_member", kMainClass, "main"})}, 1,
         {"ERROR: could not find main method"}},
        {"JNI_CreateJavaVM fails", {standinLine({"create_result", "-6"})}, 1,
         {"ERROR: could not initialize JVM", "ERROR: Could not start JVM"}},
        {"Java ends the process", {standinLine({"main", "exit", "7"})}, 7, {"calling main"}},
    };
    int index = 0;
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJavaHome home = makeHome(installer.directory + L"\\home" + std::to_wstring(index++), c.jvmConfig);
        // Deletes the previous row's log so the log readLog finds belongs to this run.
        DeleteFileW((installer.temp + L"\\qvl_nlog_1.log").c_str());
        SetupRun run = installer.run({L"-q", L"-J-jvm=" + home.home}, &home);
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(run.process.exitCode, c.exitCode) << run.log;
        for (const std::string& line : c.logLines) EXPECT_TRUE(run.logHas(line)) << line << "\n" << run.log;
        EXPECT_EQ(standinProblems(run.events), std::vector<std::string>{});
    }
}

TEST(SetupRun, QuietRunWithoutARuntimeExits83AndKeepsItsDirectory) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"nojre");
    MediaBlockSpec spec = installerSpec();
    FakeJavaHome included = makeHome(installer.directory + L"\\included");
    spec.includedFiles.push_back({"jre.tar.gz", tarGzOfDirectory(included.home), std::nullopt});
    ASSERT_TRUE(installer.write(spec));

    // "-manual" sets the included runtime aside and searches nothing.
    SetupRun run = installer.run({L"-manual", L"-q"}, &included);
    // -manual sets the included runtime aside, and no -J-jvm is given, so no runtime is found.
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 83u) << run.log;
    // Without a console the text goes through the C runtime's text-mode stdout.
    EXPECT_EQ(run.process.standardOutput, "No JRE found. Aborting.\r\n");
    EXPECT_TRUE(run.logHas("Included JRE not used because of manual switch")) << run.log;
    EXPECT_TRUE(run.logHas("ERROR: No JRE found")) << run.log;
    EXPECT_TRUE(run.events.empty()) << "nothing of the included runtime was loaded";
    // No clean-up: the extraction directory stays, and nothing was started to delete it.
    const std::string extraction = logValue(run.log, "Current working dir: ");
    ASSERT_FALSE(extraction.empty());
    EXPECT_NE(GetFileAttributesA((extraction + "\\qvlruntime.jar").c_str()), INVALID_FILE_ATTRIBUTES);
    // A run that found no runtime writes neither registry value.
    EXPECT_EQ(installStartedValue("InstallStarted"), std::nullopt);
    EXPECT_EQ(installStartedValue("InstallStarted_" + std::to_string(run.process.processId)), std::nullopt);
}

// The included archive is unpacked into jre under the extraction directory, loaded and then
// deleted. In a second run a -J-jvm override wins and nothing is extracted.
TEST(SetupRun, IncludedRuntimeIsUnpackedLoadedOrSetAsideByAnOverride) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"included");
    MediaBlockSpec spec = installerSpec();
    FakeJavaHome included = makeHome(installer.directory + L"\\included");
    spec.includedFiles.push_back({"jre.tar.gz", tarGzOfDirectory(included.home), std::nullopt});
    ASSERT_TRUE(installer.write(spec));

    SetupRun run = installer.run({L"-q"}, &included);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_TRUE(run.logHas("JRE included")) << run.log;
    EXPECT_TRUE(run.logHas("extracting JRE")) << run.log;
    const std::string extraction = logValue(run.log, "Current working dir: ");
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u);
    EXPECT_EQ(GetFileAttributesA((extraction + "\\jre.tar.gz").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the archive goes once unpacked";
    EXPECT_NE(GetFileAttributesA((extraction + "\\jre\\bin\\server\\jvm.dll").c_str()), INVALID_FILE_ATTRIBUTES);

    // An override on the command line wins over the included runtime.
    DeleteFileW(included.record.c_str());
    DeleteFileW((installer.temp + L"\\qvl_nlog_1.log").c_str());
    FakeJavaHome other = makeHome(installer.directory + L"\\other");
    SetupRun overridden = installer.run({L"-q", L"-J-jvm=" + other.home}, &other);
    EXPECT_EQ(overridden.process.exitCode, 0u) << overridden.log;
    EXPECT_TRUE(overridden.logHas("Included JRE not used because of command line override " + toUtf8(other.home)))
        << overridden.log;
    EXPECT_FALSE(overridden.logHas("extracting JRE"));
    EXPECT_EQ(eventsNamed(overridden.events, "main_args").size(), 1u);
    EXPECT_TRUE(readStandinRecord(included.record).empty());
}

TEST(SetupRun, ExtractAndExitLeavesTheDirectoryAndThePosition) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"extract");
    MediaBlockSpec spec = installerSpec();
    ASSERT_TRUE(installer.write(spec));
    FakeJavaHome home = makeHome(installer.directory + L"\\home");

    SetupRun run = installer.runTail(L"__qvl_extract_and_exit -q " + quoteArgument(L"-J-jvm=" + home.home), &home);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_TRUE(run.logHas("extract and exit mode")) << run.log;
    // In this mode the files go to the launcher path plus ".test".
    const std::wstring directory = installer.path + L".test";
    EXPECT_EQ(readFileBytes(directory + L"\\qvlruntime.jar"), "runtime jar of this build");
    // unextracted.txt holds the same position the property carries in a normal run: file size
    // minus installer data.
    EXPECT_EQ(readFileBytes(directory + L"\\unextracted.txt"),
              std::to_string(installer.size - spec.installerData.size()));
    EXPECT_TRUE(eventsNamed(run.events, "create_vm").empty()) << "no JVM in this mode";
}

TEST(SetupRun, DeletionMarkerWithoutParametersFileRunsANormalSetup) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"windel");
    MediaBlockSpec spec = installerSpec();
    // Switches off the launcher's own dialog, since this tail has no -q.
    addConfig(spec, CFG_NO_PROGRESS_DIALOG, 1LL);
    FakeJavaHome included = makeHome(installer.directory + L"\\included");
    spec.includedFiles.push_back({"jre.tar.gz", tarGzOfDirectory(included.home), std::nullopt});
    ASSERT_TRUE(installer.write(spec));

    // The marker alone, with no parameters file, still ends in a normal run with main called once.
    SetupRun run = installer.runTail(L"__qvl_windel", &included);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u) << run.log;
}

// Both switch sets include -manual, so no runtime is used and each run ends with 83.
TEST(SetupRun, ConsoleSwitches) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"console");
    ASSERT_TRUE(installer.write(installerSpec()));
    for (const auto& arguments : std::vector<std::vector<std::wstring>>{{L"-console", L"-c", L"-manual"},
                                                                       {L"-c", L"-manual"}}) {
        SCOPED_TRACE(toUtf8(arguments[0]));
        // A null record leaves events empty; only the exit code and output are checked.
        SetupRun run = installer.run(arguments, nullptr);
        ASSERT_FALSE(run.process.timedOut);
        // "-c" is quiet: no dialog, the abort text on the console, exit 83.
        EXPECT_EQ(run.process.exitCode, 83u) << run.log;
        EXPECT_NE(run.process.standardOutput.find("No JRE found. Aborting."), std::string::npos)
            << run.process.standardOutput;
    }
}

TEST(SetupRun, PidValueNameIsTheRegistryNameOfAnAnsiLauncherPath) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"pidname");
    const std::wstring name = L"setup\u20AC.exe";
    BOOL lossy = FALSE;
    char narrow[64];
    // WC_NO_BEST_FIT_CHARS sets lossy when any character has no exact mapping in the ANSI code
    // page.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, narrow, sizeof narrow, nullptr, &lossy);
    if (lossy) GTEST_SKIP() << "the ANSI code page has no euro sign";
    ASSERT_TRUE(installer.write(installerSpec(), name));
    FakeJavaHome home = makeHome(installer.directory + L"\\home");
    SetupRun run = installer.run({L"-q", L"-J-jvm=" + home.home}, &home);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    std::wstring expected = installer.path;
    // The expected value is the launcher path lowercased and then wrapped in double quotes.
    CharLowerW(expected.data());
    long at = findEvent(run.events, 0, {"set_static_field", "com/quarvel/runtime/installer/platform/win32/LauncherState",
                                        "pidValueName"});
    ASSERT_GE(at, 0);
    std::string quoted = toUtf8(expected);
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    // Field 3 of the set_static_field event holds the value the field was set to.
    EXPECT_EQ(run.events[at].field(3), quoted);
}

// A language restart runs in the directory of the run before it.
struct Restart {
    // Members initialize in declaration order, so installer exists before directory reads its
    // directory.
    Installer installer = makeInstaller(L"restart");
    std::wstring directory = installer.directory + L"\\previous run";
    MediaBlockSpec spec = installerSpec();
    FakeJavaHome home;

    // Lays out the previous run's directory: its own jar, the parameters file when asked, and a
    // home in jre. write's result is not checked here.
    explicit Restart(bool withParameters) {
        CreateDirectoryW(directory.c_str(), nullptr);
        writeFileBytes(directory + L"\\qvlruntime.jar", "jar of the previous run");
        if (withParameters) writeFileBytes(directory + L"\\qvlparams.conf", "parameters");
        home = makeHome(directory + L"\\jre");
        spec.crc = 0x0BADC0DE;   // a check of the appended data would fail
        installer.write(spec);
    }
};

// With the parameters file present the restart reuses the directory. Nothing is verified or
// extracted, the runtime comes from directory\jre, the position is -1 and no registry value is
// written.
TEST(SetupRun, LanguageRestartReusesThePreviousRunsFiles) {
    RegistryGuard registry;
    Restart restart(true);
    // The previous run's directory is passed as the working directory.
    SetupRun run = restart.installer.runTail(L"__qvl_lang_restart", &restart.home, restart.directory);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_TRUE(run.logHas("language restart")) << run.log;
    EXPECT_FALSE(run.logHas("verifying integrity")) << run.log;
    EXPECT_FALSE(run.logHas("extracting files")) << run.log;
    EXPECT_TRUE(run.logHas("Checking extracted JRE: " + toUtf8(restart.directory) + "\\jre")) << run.log;
    EXPECT_EQ(readFileBytes(restart.directory + L"\\qvlruntime.jar"), "jar of the previous run");
    EXPECT_EQ(run.property("tobrin.tempDir"), toUtf8(restart.directory));
    EXPECT_EQ(run.property("tobrin.unextractedPosition"), "-1");
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u);
    EXPECT_EQ(installStartedValue("InstallStarted"), std::nullopt) << "a restart leaves the values alone";
}

// Without qvlparams.conf the run extracts afresh into a different directory. The override home is
// used, so the old jre's record stays empty.
TEST(SetupRun, LanguageRestartWithAFileMissingExtractsAgain) {
    RegistryGuard registry;
    Restart restart(false);
    FakeJavaHome other = makeHome(restart.installer.directory + L"\\other");
    SetupRun run = restart.installer.runTail(L"__qvl_lang_restart " + quoteArgument(L"-J-jvm=" + other.home), &other,
                                             restart.directory);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_TRUE(run.logHas("could not find qvlparams.conf")) << run.log;
    const std::string extraction = run.property("tobrin.tempDir").value_or("");
    EXPECT_NE(extraction, toUtf8(restart.directory));
    EXPECT_EQ(readFileBytes(fromUtf8(extraction) + L"\\qvlruntime.jar"), "runtime jar of this build");
    EXPECT_EQ(run.property("tobrin.unextractedPosition"),
              std::to_string(restart.installer.size - restart.spec.installerData.size()));
    EXPECT_TRUE(readStandinRecord(restart.home.record).empty()) << "the previous run's jre is not used";
}

// A reservation the process cannot give (x86 address space) runs the JVM on the
// calling thread instead.
TEST(SetupRun, HugeStackReservation) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"stack");
    ASSERT_TRUE(installer.write(installerSpec()));
    FakeJavaHome home = makeHome(installer.directory + L"\\home");
    SetupRun run = installer.run({L"-q", L"-J-Xss1900m", L"-J-jvm=" + home.home}, &home);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    // 1900m is 1900 * 1048576 = 1992294400.
    EXPECT_TRUE(run.logHas("used stack size 1992294400")) << run.log;
    auto create = eventsNamed(run.events, "create_vm");
    ASSERT_EQ(create.size(), 1u);
#ifdef QVL_ARCH_X86
    // In 32 bits the JVM is created on a thread without that reservation.
    EXPECT_NE(create[0].field(3), "1992294400") << "no such thread in 32 bits";
#else
    EXPECT_EQ(create[0].field(3), "1992294400");
#endif
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u);
}

// Without a desktop the progress dialog cannot open: the run goes on without it
// instead of ending with 0 having done nothing.
TEST(SetupRun, AProgressDialogThatCannotOpenLeavesTheRunToGoOnWithoutIt) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"nodialog");
    ASSERT_TRUE(installer.write(installerSpec()));
    FakeJavaHome home = makeHome(installer.directory + L"\\home");
    // No -q, so the launcher tries to open its progress dialog.
    SetupRun run = installer.run({L"-J-jvm=" + home.home}, &home);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    EXPECT_TRUE(run.logHas("could not open the progress dialog")) << run.log;
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u) << run.log;
}

// "__qvl_msi" without a window: no dialog of its own, no progress, no wait thread.
TEST(SetupRun, MsiMarkerWithoutWindowRunsOnTheMainThread) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"msi-nowindow");
    ASSERT_TRUE(installer.write(installerSpec()));
    FakeJavaHome home = makeHome(installer.directory + L"\\home");
    SetupRun run = installer.runTail(L"__qvl_msi " + quoteArgument(L"-J-jvm=" + home.home), &home);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    // The window handle logged is 0 because no digits follow the marker.
    EXPECT_TRUE(run.logHas("msi wrapper 0")) << run.log;
    EXPECT_FALSE(run.logHas("Java window visible")) << run.log;
    // InstallStarted is still set to 1, as in a normal run.
    EXPECT_EQ(installStartedValue("InstallStarted"), 1u);
    EXPECT_EQ(installStartedValue("InstallStarted_" + std::to_string(run.process.processId)), std::nullopt);
    EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u);
}

// Every hook-up runs as if it were alone: one that finds nothing or whose call throws
// is logged and cleared, and the next still finds its class on a VM that refuses
// lookups while an exception is pending.
TEST(SetupRun, FailingHookUpsAreLoggedAndTheLaunchGoesOn) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"hookups");
    MediaBlockSpec spec = installerSpec();
    // Turns on the splash so that its hook-up is attempted and can fail.
    addConfig(spec, CFG_SPLASH_ENABLED, 1LL);
    ASSERT_TRUE(installer.write(spec));
    const std::string winDel = "com/tobrin/runtime/util/WinDel";
    struct Case {
        const char* name;
        std::vector<std::string> jvmConfig;
        std::vector<std::string> logLines;
    } cases[] = {
        {"each hook-up fails in the middle",
         {standinLine({"remove_member", "com/tobrin/runtime/WinLauncher", "initAwtSplashConfig"}),
          standinLine({"remove_member", winDel, "createSecureStagingDirectory0"}),
          standinLine({"remove_member", winDel, "externalExecutable"}),
          standinLine({"fail_call", "java/lang/System", "setProperty", "java/lang/IllegalStateException", "no"})},
         {"ERROR: could not find method for splash properties", "ERROR: could not register WinDel staging methods",
          "ERROR: did not find WinDel field", "ERROR: setting tobrin.moduleName raised an exception"}},
        {"classes missing and a throwing call",
         {standinLine({"fail_call", "com/tobrin/runtime/WinLauncher", "initAwtSplashConfig",
                       "java/lang/IllegalStateException", "no splash"}),
          standinLine({"remove_class", winDel})},
         {"ERROR: splash properties call raised an exception", "ERROR: did not find WinDel class"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJavaHome home = makeHome(installer.directory + L"\\home" + std::to_wstring(index++), c.jvmConfig);
        DeleteFileW((installer.temp + L"\\qvl_nlog_1.log").c_str());
        // Every row still exits 0, sets the pidValueName field, calls setProperty and calls main
        // once.
        SetupRun run = installer.run({L"-q", L"-J-jvm=" + home.home}, &home);
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(run.process.exitCode, 0u) << run.log;
        for (const std::string& line : c.logLines) EXPECT_TRUE(run.logHas(line)) << line << "\n" << run.log;
        EXPECT_GE(findEvent(run.events, 0,
                            {"set_static_field", "com/quarvel/runtime/installer/platform/win32/LauncherState",
                             "pidValueName"}),
                  0);
        EXPECT_GE(findEvent(run.events, 0, {"call", "java/lang/System", "setProperty"}), 0);
        EXPECT_EQ(eventsNamed(run.events, "main_args").size(), 1u);
        EXPECT_EQ(standinProblems(run.events), std::vector<std::string>{});
    }
}

// The staging natives that temp registers on WinDel, called by the Java side: one
// staging directory per process until it is released; the directory stays. (The
// launcher of the core's test seams: under Wine a new directory has no owner.)
TEST(SetupRun, StagingNativesHandOutOneDirectoryAtATime) {
    RegistryGuard registry;
    Installer installer = makeInstaller(L"staging");
    ASSERT_TRUE(installer.write(installerSpec(), L"setup.exe", L"tests/windows/setup_e2e/temp_seams.exe"));
    const std::string winDel = "com/tobrin/runtime/util/WinDel";
    FakeJavaHome home = makeHome(installer.directory + L"\\home",
                                 {standinLine({"main", "native", winDel, "createSecureStagingDirectory0"}),
                                  standinLine({"main", "native", winDel, "createSecureStagingDirectory0"}),
                                  standinLine({"main", "native", winDel, "releaseSecureStagingDirectory0"}),
                                  standinLine({"main", "native", winDel, "releaseSecureStagingDirectory0"}),
                                  standinLine({"main", "native", winDel, "createSecureStagingDirectory0"})});
    SetupRun run = installer.run({L"-q", L"-J-jvm=" + home.home}, &home);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u) << run.log;
    auto results = eventsNamed(run.events, "native_result");
    ASSERT_EQ(results.size(), 5u) << run.log;
    // Strips the quotes from a string result and gives "" for anything unquoted, such as "null".
    auto path = [](const StandinEvent& e) {
        std::string text = e.field(2);
        return text.size() > 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : std::string();
    };
    const std::string first = path(results[0]);
    ASSERT_FALSE(first.empty()) << results[0].field(2) << "\n" << run.log;
    EXPECT_EQ(results[1].field(2), "null") << "a second one while the first is held";
    // The first directory still exists after both releases.
    EXPECT_NE(GetFileAttributesW(fromUtf8(first).c_str()), INVALID_FILE_ATTRIBUTES) << "released, not removed";
    const std::string second = path(results[4]);
    EXPECT_FALSE(second.empty()) << results[4].field(2);
    EXPECT_NE(second, first);
    // Field 3 of each result is empty, which means no exception was raised.
    for (const StandinEvent& e : results) EXPECT_EQ(e.field(3), "") << "no exception from a native";
    EXPECT_EQ(standinProblems(run.events), std::vector<std::string>{});
}

}  // namespace
