// The complete VM init arguments: every option source in its place, the class and
// module path options, service flags, the JVM override location.
#include <gtest/gtest.h>

#include "aot_cache_names.h"
#include "fake_java_home.h"
#include "standin_record_reader.h"
#include "test_paths.h"
#include "argument_files.h"
#include "file_api_text.h"
#include "message_ids.h"
#include "vm_init_args.h"
#include "vm_test_launcher.h"

namespace {

// Runs assembleVmOptions and records a test failure, with its detail, whenever a path list could
// not be built, so callers only need to compare the returned options.
VmOptionList assemble(const TestLauncher& launcher, const ArgumentList& args = {L"app.exe"},
                      const std::vector<std::string>& properties = {}) {
    std::optional<PathListFailure> failure;
    VmOptionList options = assembleVmOptions(launcher.settings, properties, args, failure);
    EXPECT_FALSE(failure) << (failure ? failure->detail : "");
    return options;
}

// The runtime jar sits in the extraction directory of the settings. Expected class and module
// paths are built from it.
std::string runtimeJar(const TestLauncher& launcher) {
    return launcher.settings.extractionDirectory + "\\qvlruntime.jar";
}

}  // namespace

// Sets every option source at once to pin the order: caller properties, configured options, the
// matching version line, the locale pair, AOT cache options, the default vmoptions file, -J
// options, the class path, module options, and finally the service and no-redirect flags.
TEST(VmInitArgs, EveryOptionSourceInOrder) {
    TestLauncher launcher(L"golden");
    // Removes the variable for the test's duration so that an inherited value cannot change the
    // AOT options the expected list relies on.
    EnvironmentGuard noAotSwitch(L"QUARVEL_NO_AOT_CACHE", nullptr);
    VmLaunchSettings& settings = launcher.settings;
    settings.jvmVersion = "25.0.1+8";
    settings.jvmHome = "C:\\jdk25\\bin\\..";
    settings.language = "fr";
    settings.country = "CA";
    settings.serviceMode = true;
    settings.noRedirect = true;
    launcher.set(CFG_VM_OPTIONS, "-Xmx256m --add-modules java.sql");
    launcher.set(CFG_VERSION_OPTIONS_COUNT, "1");
    launcher.set(versionOptionsPatternId(0), "17-99");
    launcher.set(versionOptionsValueId(0), "-Dspecific=1");
    launcher.set(CFG_AOT_CACHE_ENABLED, "1");
    launcher.set(CFG_AOT_CACHE_BUILD_ID, "b17");
    launcher.set(CFG_AOT_CACHE_DIR, "%QUARVEL_EXEDIR%aot\\myapp");
    launcher.set(CFG_READ_DEFAULT_VMOPTIONS, "1");
    // In the file, -classpath/p and -classpath/a are directives, not options: pre.jar goes before
    // the configured class path and post\* after it, with the '*' expanded to post\x.jar. The -jvm
    // line is dropped, and --add-opens on its own line is joined with the next line.
    launcher.write(L"app.vmoptions", "-Dfile=1\n-classpath/p pre.jar\n-classpath/a post\\*\n-jvm=C:\\other\n"
                                     "--add-opens\njava.base/java.lang=ALL-UNNAMED\n");
    launcher.write(L"post\\x.jar", "x");
    launcher.write(L"lib\\app.jar", "x");
    launcher.set(CFG_ALLOW_J_OPTIONS, "1");
    launcher.set(CFG_MODULE_PATH, "D0mods");
    launcher.set(CFG_CLASS_PATH, "A1lib\\app.jar");
    launcher.set(CFG_MAIN_CLASS_IN_MODULE, "1");
    launcher.set(CFG_MAIN_CLASS, "app.main/com.example.Main");
    // Only -Dsun.locale.formatasdefault=false, which brings in the locale pair, and the -J options
    // count. -J-Xss2m becomes -Xss2m, while -J-jvm and a bare -J yield nothing.
    const ArgumentList args = {L"app.exe", L"-Dsun.locale.formatasdefault=false", L"-J-Xss2m", L"-J-jvm=C:\\jdk",
                               L"-J", L"user-arg"};
    const std::vector<std::string> properties = {"-Dtobrin.isQuarvel=true", "-Dtobrin.moduleName=app.exe"};

    const std::string dir = settings.launcher.directory;
    // The cache file name is the configured directory with %QUARVEL_EXEDIR% expanded, then the
    // build id, then the JVM version without its "+8" suffix, then the fnv1a32 value of the JVM
    // home, giving for example myapp-b17-25.0.1-<value>.aot.
    const std::string aotFile = dir + "aot\\myapp-b17-25.0.1-" + std::to_string(fnv1a32(settings.jvmHome)) + ".aot";
    const VmOptionList expected = {
        "-Dtobrin.isQuarvel=true",
        "-Dtobrin.moduleName=app.exe",
        "-Xmx256m",
        "--add-modules=java.sql",
        "-Dspecific=1",
        "-Dsun.locale.formatasdefault=false",
        "-Duser.language=fr",
        "-Duser.country=CA",
        "-Xlog:aot=error",
        "-Dquarvel.aotTraining=true",
        "-XX:AOTCacheOutput=" + aotFile,
        "-Dfile=1",
        "--add-opens=java.base/java.lang=ALL-UNNAMED",
        "-Xss2m",
        "-Djava.class.path=pre.jar;" + dir + "lib\\app.jar;" + dir + "post\\x.jar",
        "--module-path=" + dir + "mods;" + runtimeJar(launcher),
        "--add-opens=app.main/com.example=com.quarvel.runtime",
        "--add-modules=app.main,com.quarvel.runtime",
        "-Xrs",
        "-Dquarvel.noRedir=true",
    };

    // Besides the option strings, buildVmInitArgs must request JNI version 1.2 (0x00010002), tell
    // the VM to ignore unrecognized options, and leave every extraInfo null.
    JavaVMInitArgs initArgs{};
    buildVmInitArgs(initArgs, properties, args, settings);
    EXPECT_EQ(initArgs.version, 0x00010002);
    EXPECT_EQ(initArgs.ignoreUnrecognized, JNI_TRUE);
    ASSERT_EQ(initArgs.nOptions, static_cast<jint>(expected.size()));
    VmOptionList actual;
    for (jint i = 0; i < initArgs.nOptions; ++i) {
        actual.emplace_back(initArgs.options[i].optionString);
        EXPECT_EQ(initArgs.options[i].extraInfo, nullptr);
    }
    EXPECT_EQ(actual, expected);
}

// The log is drained once before building so only lines from this buildVmInitArgs call are
// searched; each expected line need only occur somewhere, not in order. The pattern "17" logs an
// error and does not match, so the second line, 1-99, supplies -Dspecific. The count 8 is -Dprop,
// -Dexe, -Dspecific, three AOT options, -Dfile and the class path as option 7.
TEST(VmInitArgs, LogTellsWhatWasAssembled) {
    TestLauncher launcher(L"log");
    EnvironmentGuard noAotSwitch(L"QUARVEL_NO_AOT_CACHE", nullptr);
    launcher.settings.jvmVersion = "25.0.1";
    launcher.set(CFG_VM_OPTIONS, "-Dexe=%QUARVEL_EXEDIR%");
    launcher.set(CFG_VERSION_OPTIONS_COUNT, "2");
    launcher.set(versionOptionsPatternId(0), "17");
    launcher.set(versionOptionsValueId(0), "-Dnever");
    launcher.set(versionOptionsPatternId(1), "1-99");
    launcher.set(versionOptionsValueId(1), "-Dspecific");
    launcher.set(CFG_READ_DEFAULT_VMOPTIONS, "1");
    launcher.write(L"app.vmoptions", "-Dfile\n");
    launcher.set(CFG_CLASS_PATH, "A0C:\\x.jar");
    launcher.set(CFG_AOT_CACHE_ENABLED, "1");
    launcher.set(CFG_AOT_CACHE_BUILD_ID, "b1");
    launcher.set(CFG_AOT_CACHE_DIR, "%QUARVEL_EXEDIR%aot\\app");
    JavaVMInitArgs initArgs{};
    takeNativeLog();
    buildVmInitArgs(initArgs, {"-Dprop"}, {L"app.exe"}, launcher.settings);
    const std::string log = takeNativeLog();
    const std::string dir = toUtf8(launcher.settings.launcher.longDirectory);
    for (const std::string& line : std::vector<std::string>{
             "adding options",
             "expanding2 %QUARVEL_EXEDIR% to " + dir + ".",
             "check 2 version specific vm option lines for 25.0.1",
             "ERROR: expected dash",
             "checking version 17 0",
             "checking min 1 max 99 with 25",
             "checking version 1-99 1",
             "adding specific -Dspecific",
             "aot cache option: -XX:AOTCacheOutput=" + dir + "aot\\app-b1-25.0.1-2166136261.aot",
             "vmoptions2: exe " + dir + "app.exe file: " + dir + "app.vmoptions, file: 1",
             "default vmoptions file: 1",
             "adding preconfigured modulepath",
             "adding preconfigured classpath",
             "entry A0C:\\x.jar",
             "entries 1",
             "vmoption count 8",
             "vmoption 0: -Dprop",
             "vmoption 7: -Djava.class.path=" + toUtf8(widenFromFileApi(runtimeJar(launcher))) + ";C:\\x.jar",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// java.class.path is joined with ';' and has no empty elements. With nothing configured it holds
// just the runtime jar; -classpath adds C:\r.jar to it, and /a appends C:\a.jar after that.
TEST(VmInitArgs, ClassPathWithoutEmptyElements) {
    TestLauncher launcher(L"classpath");
    const std::string jar = runtimeJar(launcher);
    EXPECT_EQ(assemble(launcher), VmOptionList{"-Djava.class.path=" + jar});

    launcher.set(CFG_READ_DEFAULT_VMOPTIONS, "1");
    launcher.write(L"app.vmoptions", "-classpath C:\\r.jar\n-classpath/a C:\\a.jar\n");
    EXPECT_EQ(assemble(launcher), VmOptionList{"-Djava.class.path=" + jar + ";C:\\r.jar;C:\\a.jar"});

    // The runtime jar on the module path and nothing else on the class path: the
    // appended value must not follow a lone separator.
    launcher.write(L"app.vmoptions", "-classpath/a C:\\a.jar\n");
    launcher.set(CFG_MAIN_CLASS_IN_MODULE, "1");
    launcher.set(CFG_MAIN_CLASS, "app.main/Main");
    EXPECT_EQ(assemble(launcher), (VmOptionList{"-Djava.class.path=C:\\a.jar", "--module-path=" + jar,
                                                "--add-modules=app.main,com.quarvel.runtime"}));
}

// The runtime module name follows the product mode. --add-opens appears only when the main class
// has both a module part and a package, and opens that package to the runtime module. In mode 'e',
// a main class without '/' is passed as the module name itself.
TEST(VmInitArgs, ModuleOptionsByMainClassAndProductMode) {
    TestLauncher launcher(L"modules");
    const std::string jar = runtimeJar(launcher);
    struct Case { char mode; const char* inModule; const char* mainClass; VmOptionList tail; };
    const Case cases[] = {
        {'i', "1", "app.main/com.example.Main",
         {"--module-path=" + jar, "--add-opens=app.main/com.example=com.quarvel.runtime",
          "--add-modules=app.main,com.quarvel.runtime"}},
        {'i', "1", "app.main/Main", {"--module-path=" + jar, "--add-modules=app.main,com.quarvel.runtime"}},
        {'e', "1", "com.example.Main", {"--module-path=" + jar, "--add-modules=com.example.Main,com.tobrin.runtime"}},
        {'e', "1", "a.b/c.D", {"--module-path=" + jar, "--add-opens=a.b/c=com.tobrin.runtime",
                               "--add-modules=a.b,com.tobrin.runtime"}},
    };
    for (const Case& c : cases) {
        launcher.settings.productMode = c.mode;
        launcher.set(CFG_MAIN_CLASS_IN_MODULE, c.inModule);
        launcher.set(CFG_MAIN_CLASS, c.mainClass);
        // The class path stays empty because the runtime jar went to the module path.
        VmOptionList expected = {"-Djava.class.path="};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(assemble(launcher), expected) << c.mainClass;
    }

    // A configured module path without a modular main class: runtime package only.
    launcher.settings.productMode = 'i';
    launcher.set(CFG_MAIN_CLASS_IN_MODULE, "0");
    // D0mods resolves to mods in the launcher directory and comes before the runtime jar on the
    // module path.
    launcher.set(CFG_MODULE_PATH, "D0mods");
    EXPECT_EQ(assemble(launcher), (VmOptionList{"-Djava.class.path=", "--module-path=" + launcher.path8(L"mods;") + jar,
                                                "--add-modules=com.quarvel.runtime"}));
}

// Without CFG_ALLOW_J_OPTIONS every -J argument is ignored. Once they are allowed, -J-classpath/a
// acts as an append directive and -J-jvm and a bare -J are dropped. -Xrs appears once, at its
// configured place, although service mode is on; the empty quoted token and -jvm= vanish.
TEST(VmInitArgs, JOptionsServiceFlagsAndRemovedOptions) {
    TestLauncher launcher(L"joptions");
    const ArgumentList args = {L"-J-Dfirst", L"-J-Xmx1g", L"-J", L"-J-jvm=c:\\jdk", L"-J-classpath/a C:\\x.jar", L"-Xrs"};
    const std::string classPath = "-Djava.class.path=" + runtimeJar(launcher);
    EXPECT_EQ(assemble(launcher, args), VmOptionList{classPath});

    launcher.set(CFG_ALLOW_J_OPTIONS, "1");
    launcher.set(CFG_VM_OPTIONS, "-Xrs \"\" -jvm=C:\\x");
    launcher.settings.serviceMode = true;
    EXPECT_EQ(assemble(launcher, args),
              (VmOptionList{"-Xrs", "-Dfirst", "-Xmx1g", classPath + ";C:\\x.jar"}));
}

// A missing entry flagged as required sets MSG_PATH_ENTRY_MISSING, with the entry as written as
// the detail. `failure` is reused by the second call, so only its messageId check shows that the
// second call set it.
TEST(VmInitArgs, RequiredPathEntryStopsTheAssembly) {
    TestLauncher launcher(L"required");
    launcher.set(CFG_CLASS_PATH, "A1lib\\missing.jar");
    std::optional<PathListFailure> failure;
    assembleVmOptions(launcher.settings, {}, {L"app.exe"}, failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->messageId, MSG_PATH_ENTRY_MISSING);
    EXPECT_EQ(failure->detail, "lib\\missing.jar");

    launcher.set(CFG_CLASS_PATH, "");
    launcher.set(CFG_MODULE_PATH, "E1QVL_MODULES_UNSET");
    EnvironmentGuard unset(L"QVL_MODULES_UNSET", nullptr);
    assembleVmOptions(launcher.settings, {}, {L"app.exe"}, failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->messageId, MSG_PATH_ENV_VAR_MISSING);
}

// With no directory, or a bin directory without jli.dll, argument files are left untouched, and
// expandArgumentFiles does not join the --add-modules pair either.
TEST(VmInitArgs, ArgumentFilesStayWithoutTheRuntimeLauncherLibrary) {
    TestLauncher launcher(L"argfiles");
    VmOptionList options = {"@opts.txt", "--add-modules", "x"};
    expandArgumentFiles(options, std::nullopt);
    EXPECT_EQ(options, (VmOptionList{"@opts.txt", "--add-modules", "x"}));
    expandArgumentFiles(options, launcher.path8(L"bin"));   // no jli.dll there
    EXPECT_EQ(options, (VmOptionList{"@opts.txt", "--add-modules", "x"}));

    launcher.set(CFG_VM_OPTIONS, "@opts.txt");
    launcher.settings.jvmBinDirectory = launcher.path8(L"bin");
    EXPECT_EQ(assemble(launcher).front(), "@opts.txt");
}

// The fake Java home's library writes each call into home.record. The test therefore checks both
// the expanded options and how the library was driven: a quoted @path expands to the file's
// contents and an empty file adds nothing.
TEST(VmInitArgs, ArgumentFilesExpandThroughTheRuntimeLauncherLibrary) {
    TestLauncher launcher(L"argjli");
    FakeJavaHome home = buildFakeJavaHome(launcher.path(L"jdk"));
    ASSERT_TRUE(home.ok) << home.error.c_str();
    launcher.settings.jvmBinDirectory = narrowToFileApi(home.binDirectory);
    launcher.write(L"opts.txt", "--add-opens\njava.base/java.lang=ALL-UNNAMED -Dfrom=file\n");
    launcher.write(L"empty.txt", "");
    launcher.set(CFG_VM_OPTIONS, "-Dbefore \"@" + launcher.path8(L"opts.txt") + "\" -Dafter @" +
                                     launcher.path8(L"empty.txt") + " --add-modules");
    launcher.set(CFG_READ_DEFAULT_VMOPTIONS, "1");
    launcher.write(L"app.vmoptions", "java.sql\n");
    const std::string classPath = "-Djava.class.path=" + runtimeJar(launcher);
    // "--add-modules" meets its value only across the file boundary: joined before the
    // expansion already; the file's "--add-opens" is joined after it.
    EXPECT_EQ(assemble(launcher), (VmOptionList{"-Dbefore", "--add-opens=java.base/java.lang=ALL-UNNAMED",
                                                "-Dfrom=file", "-Dafter", "--add-modules=java.sql", classPath}));

    // The record must show no problems and exactly one init call. There is one preprocess call per
    // option, and the library's allocations are released as elements then list, twice.
    std::vector<StandinEvent> events = readStandinRecord(home.record);
    EXPECT_TRUE(standinProblems(events).empty());
    std::vector<StandinEvent> init = eventsNamed(events, "jli_init");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].fields, (std::vector<std::string>{"true", "false"}));
    std::vector<StandinEvent> preprocessed = eventsNamed(events, "jli_preprocess");
    ASSERT_EQ(preprocessed.size(), 6u);   // every option once, in order
    EXPECT_EQ(preprocessed[0].field(0), "-Dbefore");
    EXPECT_EQ(preprocessed[1].field(0), "@" + launcher.path8(L"opts.txt"));
    EXPECT_EQ(preprocessed[1].field(1), "true");
    std::vector<std::string> frees;
    for (const StandinEvent& event : eventsNamed(events, "jli_free")) frees.push_back(event.field(0));
    EXPECT_EQ(frees, (std::vector<std::string>{"elements", "list", "elements", "list"}));
}

// Without -J permission, the -jvm line of the vmoptions file wins over the configured one. With
// permission, the first -J-jvm on the command line wins over both, and the first argument is
// examined too rather than skipped. With the file switched off, the configured -jvm= is used.
TEST(JvmOverride, CommandLineWinsWhenJOptionsAreAllowed) {
    TestLauncher launcher(L"override");
    launcher.set(CFG_VM_OPTIONS, "-jvm=C:\\first -Xmx1g");
    launcher.set(CFG_READ_DEFAULT_VMOPTIONS, "1");
    launcher.write(L"app.vmoptions", "-jvm=C:\\from file\n-Dx\n");
    const ArgumentList args = {L"app.exe", L"-J-jvm=c:\\jdk", L"-J-jvm=c:\\second"};

    EXPECT_EQ(getJvmOverrideLocation(launcher.settings, args), "C:\\from file");
    launcher.set(CFG_ALLOW_J_OPTIONS, "1");
    EXPECT_EQ(getJvmOverrideLocation(launcher.settings, args), "c:\\jdk");
    EXPECT_EQ(getJvmOverrideLocation(launcher.settings, {L"-J-jvm=c:\\zero"}), "c:\\zero");

    launcher.set(CFG_READ_DEFAULT_VMOPTIONS, "0");
    EXPECT_EQ(getJvmOverrideLocation(launcher.settings, {L"app.exe"}), "C:\\first");
    launcher.set(CFG_VM_OPTIONS, "-Xmx1g");
    EXPECT_EQ(getJvmOverrideLocation(launcher.settings, {L"app.exe"}), std::nullopt);
    // Version-specific lines take no part.
    launcher.settings.jvmVersion = "17";
    launcher.set(CFG_VERSION_OPTIONS_COUNT, "1");
    launcher.set(versionOptionsPatternId(0), "1-99");
    launcher.set(versionOptionsValueId(0), "-jvm=C:\\versioned");
    EXPECT_EQ(getJvmOverrideLocation(launcher.settings, {L"app.exe"}), std::nullopt);
}
