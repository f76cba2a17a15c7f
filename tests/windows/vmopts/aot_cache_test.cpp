// AOT cache options: the version and switch gates, training and use of the cache
// file, removal of stale files, the default location and its owner file.
#include <gtest/gtest.h>
#include <windows.h>

#include "aot_cache_names.h"
#include "aot_cache_options.h"
#include "fake_java_home.h"
#include "standin_record_reader.h"
#include "vm_init_args.h"
#include "file_api_text.h"
#include "test_paths.h"
#include "vm_test_launcher.h"

namespace {

// Builds a fresh list from the settings alone on each call, so every check sees only what
// addAotCacheOptions adds.
VmOptionList aotOptions(const TestLauncher& launcher) {
    VmOptionList options;
    addAotCacheOptions(launcher.settings, options);
    return options;
}

// True for directories as well as files. The check of myapp-dir.aot relies on this.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets every input the gates look at. Version 25.0.1+8 is AOT capable and gives the version part
// 25.0.1. The jvmHome text is hashed with fnv1a32 into the file name, so later expected names use
// the same string.
void enableCache(TestLauncher& launcher) {
    launcher.set(CFG_AOT_CACHE_ENABLED, "1");
    launcher.set(CFG_AOT_CACHE_BUILD_ID, "b17");
    launcher.settings.jvmVersion = "25.0.1+8";
    launcher.settings.jvmHome = "C:\\jdk25\\bin\\..";
}

}  // namespace

TEST(AotCache, GatesLeaveNoOptions) {
    TestLauncher launcher(L"aotgates");
    // With nullptr the variable is unset while the guard lives, so the environment switch plays no
    // part unless a case sets it.
    EnvironmentGuard unset(L"QUARVEL_NO_AOT_CACHE", nullptr);
    enableCache(launcher);
    launcher.set(CFG_AOT_CACHE_DIR, "%QUARVEL_EXEDIR%cache\\app");
    // Three options are the training set ("-Xlog:aot=error", the training property and
    // -XX:AOTCacheOutput), because no cache file exists under cache\app yet.
    EXPECT_EQ(aotOptions(launcher).size(), 3u);

    // Each case breaks one gate: a major below 25, a lone "1", no version at all, the switch at
    // "0", or an empty build id.
    struct Case { const char* what; std::optional<std::string> version; const char* enabled; const char* buildId; };
    const Case cases[] = {
        {"Java 21", "21.0.5", "1", "b17"},
        {"Java 1", "1", "1", "b17"},
        {"no version", std::nullopt, "1", "b17"},
        {"disabled", "25", "0", "b17"},
        {"no build id", "25", "1", ""},
    };
    for (const Case& c : cases) {
        // Every field is reassigned, so a case does not inherit the broken gate of the one before
        // it.
        launcher.settings.jvmVersion = c.version;
        launcher.set(CFG_AOT_CACHE_ENABLED, c.enabled);
        launcher.set(CFG_AOT_CACHE_BUILD_ID, c.buildId);
        EXPECT_TRUE(aotOptions(launcher).empty()) << c.what;
    }

    // The last case left the build id empty, so the passing baseline is restored before the
    // environment checks.
    enableCache(launcher);
    {
        // An empty value does not switch the cache off.
        EnvironmentGuard empty(L"QUARVEL_NO_AOT_CACHE", L"");
        EXPECT_FALSE(aotOptions(launcher).empty());
    }
    // Writes the file the next call would use, <base>-b17-25.0.1-<fnv1a32(jvmHome)>.aot under the
    // base set above. This shows that "0" switches off the use of an existing cache, not only
    // training.
    launcher.write(L"cache\\app-b17-25.0.1-" + std::to_wstring(fnv1a32(launcher.settings.jvmHome)) + L".aot", "x");
    EnvironmentGuard off(L"QUARVEL_NO_AOT_CACHE", L"0");
    EXPECT_TRUE(aotOptions(launcher).empty());
}

TEST(AotCache, FirstRunTrainsThenTheCacheIsUsed) {
    TestLauncher launcher(L"aotdefault");
    EnvironmentGuard unset(L"QUARVEL_NO_AOT_CACHE", nullptr);
    // Points the default location into the test directory. The cache directory below is then
    // appdata\quarvel\aot\<checksum>.
    EnvironmentGuard appData(L"LOCALAPPDATA", launcher.path(L"appdata").c_str());
    enableCache(launcher);
    // Gives the default cache name "MyApp": the ".EXE" is dropped whatever its case.
    launcher.settings.launcher.longPath = launcher.path(L"MyApp.EXE");

    // The subdirectory is fnv1a32 of the launcher directory in file-API bytes, so launchers in
    // different directories get different cache directories.
    const std::wstring cacheDir = launcher.path(L"appdata\\quarvel\\aot\\") +
                                  std::to_wstring(fnv1a32(narrowToFileApi(launcher.directory)));
    // Name, build id, version part and runtime checksum, in that order, joined by "-".
    const std::wstring file = cacheDir + L"\\MyApp-b17-25.0.1-" +
                              std::to_wstring(fnv1a32(launcher.settings.jvmHome)) + L".aot";
    // Both of these are stale. otherRuntime differs only in the runtime checksum; olderBuild
    // differs in build id and in the case of the name, which the stale-name match ignores.
    const std::wstring otherRuntime = cacheDir + L"\\MyApp-b17-25.0.1-12345.aot";
    const std::wstring olderBuild = cacheDir + L"\\myapp-b16-25.0.1-1.aot";
    // These survive: a non-.aot extension, or a different base name before the "-".
    const std::vector<std::wstring> kept = {cacheDir + L"\\myapp-notes.txt", cacheDir + L"\\myapp-core.jar",
                                            cacheDir + L"\\other-b17-25.0.1-1.aot"};
    ASSERT_TRUE(createDirectoryTree(cacheDir));
    for (const std::wstring& path : kept) writeFileBytes(path, "keep");
    writeFileBytes(otherRuntime, "stale");
    writeFileBytes(olderBuild, "stale");
    // A directory whose name looks like a stale cache file must not be removed. Only files are
    // deleted.
    CreateDirectoryW((cacheDir + L"\\myapp-dir.aot").c_str(), nullptr);

    // First run: no file for the current name, build, version and runtime exists, so the VM is
    // told to train and write the cache at exit.
    EXPECT_EQ(aotOptions(launcher), (VmOptionList{"-Xlog:aot=error", "-Dquarvel.aotTraining=true",
                                                  "-XX:AOTCacheOutput=" + narrowToFileApi(file)}));
    EXPECT_FALSE(exists(otherRuntime));
    EXPECT_FALSE(exists(olderBuild));
    for (const std::wstring& path : kept) EXPECT_TRUE(exists(path));
    EXPECT_TRUE(exists(cacheDir + L"\\myapp-dir.aot"));
    // The owner file in the default directory holds the launcher directory as UTF-8.
    EXPECT_EQ(readFileBytes(cacheDir + L"\\install-dir"), toUtf8(launcher.directory));

    // Once the file exists the next start gets the single use option. The file is kept, not swept
    // as stale.
    writeFileBytes(file, "cache written by the VM at exit");
    EXPECT_EQ(aotOptions(launcher), VmOptionList{"-XX:AOTCache=" + narrowToFileApi(file)});
    EXPECT_TRUE(exists(file));

    // A configured name replaces the launcher's; a missing owner file comes back.
    DeleteFileW((cacheDir + L"\\install-dir").c_str());
    // The owner file was deleted just before this, so this call must write it again. options[2] is
    // -XX:AOTCacheOutput, because no file under the custom name exists yet.
    launcher.set(CFG_AOT_CACHE_NAME, "custom");
    VmOptionList options = aotOptions(launcher);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_NE(options[2].find("\\custom-b17-25.0.1-"), std::string::npos);
    EXPECT_TRUE(exists(cacheDir + L"\\install-dir"));
}

TEST(AotCache, ConfiguredBasePaths) {
    TestLauncher launcher(L"aotdir");
    EnvironmentGuard unset(L"QUARVEL_NO_AOT_CACHE", nullptr);
    enableCache(launcher);
    // A bare "25" keeps "25" as its version part.
    launcher.settings.jvmVersion = "25";
    const std::string home = std::to_string(fnv1a32(launcher.settings.jvmHome));

    // A base ending in a separator: the names begin with "-".
    launcher.set(CFG_AOT_CACHE_DIR, "${launcher:sys.launcherDirectory}deep\\er\\");
    // The base ends in "\", so the name part is empty and the expected file is
    // "-b17-25-<home>.aot". The old "-b1-25-1.aot" then counts as stale for the empty name, while
    // the jar does not.
    launcher.write(L"deep\\er\\myapp-core.jar", "keep");
    launcher.write(L"deep\\er\\-b1-25-1.aot", "stale");
    EXPECT_EQ(aotOptions(launcher).back(), "-XX:AOTCacheOutput=" + launcher.path8(L"deep\\er\\-b17-25-") + home + ".aot");
    EXPECT_FALSE(exists(launcher.path(L"deep\\er\\-b1-25-1.aot")));
    EXPECT_TRUE(exists(launcher.path(L"deep\\er\\myapp-core.jar")));
    EXPECT_FALSE(exists(launcher.path(L"deep\\er\\install-dir")));   // owner file only in the default location

    // Forward slashes work as separators. "base" becomes the name, and its parent a\b is created.
    launcher.set(CFG_AOT_CACHE_DIR, "%QUARVEL_EXEDIR%a/b/base");
    EXPECT_EQ(aotOptions(launcher).back(), "-XX:AOTCacheOutput=" + launcher.path8(L"a/b/base-b17-25-") + home + ".aot");
    EXPECT_TRUE(exists(launcher.path(L"a\\b")));
}

TEST(AotCache, TrainingRunOfTheJvmStandInFeedsTheNextStart) {
    TestLauncher launcher(L"aotjvm");
    EnvironmentGuard unset(L"QUARVEL_NO_AOT_CACHE", nullptr);
    // A fake runtime whose JVM library records the calls it receives, so the training run can be
    // checked without a real VM.
    FakeJavaHome home = buildFakeJavaHome(launcher.path(L"jdk"));
    ASSERT_TRUE(home.ok) << home.error.c_str();
    enableCache(launcher);
    // The runtime checksum in the expected file name has to come from the same jvmHome text that
    // the settings hold.
    launcher.settings.jvmHome = narrowToFileApi(home.binDirectory + L"\\..");
    launcher.set(CFG_AOT_CACHE_DIR, "%QUARVEL_EXEDIR%aot\\app");
    const std::string file = launcher.path8(L"aot\\app-b17-25.0.1-") +
                             std::to_string(fnv1a32(launcher.settings.jvmHome)) + ".aot";

    JavaVMInitArgs training{};
    // The options come out in this order: the given -Dprop=1, the AOT training options, then the
    // class path with the runtime jar from the extraction directory.
    buildVmInitArgs(training, {"-Dprop=1"}, {L"app.exe"}, launcher.settings);
    VmOptionList trainingOptions;
    for (jint i = 0; i < training.nOptions; ++i) trainingOptions.emplace_back(training.options[i].optionString);
    EXPECT_EQ(trainingOptions, (VmOptionList{"-Dprop=1", "-Xlog:aot=error", "-Dquarvel.aotTraining=true",
                                             "-XX:AOTCacheOutput=" + file,
                                             "-Djava.class.path=" + launcher.settings.extractionDirectory +
                                                 "\\qvlruntime.jar"}));

    HMODULE jvm = LoadLibraryW(home.jvmDll.c_str());
    ASSERT_NE(jvm, nullptr);
    using CreateJavaVm = jint(JNICALL*)(JavaVM**, void**, void*);
    // JNI_CreateJavaVM is looked up by name in the loaded library and called with the same init
    // args the launcher built.
    auto create = reinterpret_cast<CreateJavaVm>(reinterpret_cast<void*>(GetProcAddress(jvm, "JNI_CreateJavaVM")));
    ASSERT_NE(create, nullptr);
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    ASSERT_EQ(create(&vm, reinterpret_cast<void**>(&env), &training), JNI_OK);
    vm->DestroyJavaVM();

    std::vector<StandinEvent> events = readStandinRecord(home.record);
    EXPECT_TRUE(standinProblems(events).empty());
    std::vector<StandinEvent> created = eventsNamed(events, "create_vm");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].field(0), "0x10002");
    EXPECT_EQ(created[0].field(2), "ignoreUnrecognized");
    EXPECT_EQ(recordedVmOptions(events), trainingOptions);
    std::vector<StandinEvent> written = eventsNamed(events, "aot_cache");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].field(1), "written");

    JavaVMInitArgs next{};
    buildVmInitArgs(next, {"-Dprop=1"}, {L"app.exe"}, launcher.settings);
    // Now that the file exists there are three options: -Dprop=1, -XX:AOTCache and the class path.
    // The cache option sits at index 1.
    ASSERT_EQ(next.nOptions, 3);
    EXPECT_EQ(std::string(next.options[1].optionString), "-XX:AOTCache=" + file);
}
