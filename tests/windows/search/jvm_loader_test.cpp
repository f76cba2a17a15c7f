/*
 * Loads jvm.dll from fake Java homes laid out in a scratch directory and checks the loader's side
 * effects. It checks the order of the jvm subdirectories tried and the fallback to a JDK's
 * embedded JRE. It checks that PATH and the DLL search directory are undone when a candidate
 * fails, and kept when one loads. It also covers binding of the create-VM entry point, the message
 * chosen for each source kind and architecture, the outcomes of loadJvm and LoadDLL, and that no
 * ucrtbase.dll is taken from a home. Every test starts from the LoaderTest fixture, which resets
 * PATH in both environment copies, clears the two home variables and restricts DLL search as the
 * launchers do.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <cstdlib>

#include "config_store.h"
#include "java_search.h"
#include "jvm_loader.h"
#include "jvm_state.h"
#include "paths.h"
#include "registry_guard.h"
#include "search_homes.h"
#include "test_paths.h"

namespace {

#ifdef QVL_ARCH_X86
// Chooses between the 32-bit and 64-bit expectations in the message tables below.
constexpr bool IS_X86 = true;
#else
constexpr bool IS_X86 = false;
#endif

// Builds the string from the returned character count, so a failed lookup gives an empty string
// instead of reading an unset buffer.
std::string modulePath(HMODULE module) {
    char path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return std::string(path, length);
}

// Members initialise in declaration order: the registry guard first, then a fresh scratch root,
// then an open configuration that tests narrow as they need.
struct LoaderTest : ::testing::Test {
    RegistryGuard guard;
    std::string root = narrow(makeScratchDirectory(L"load"));
    JavaSearchConfig config = openConfig();
    void SetUp() override {
        initLauncherDirectories();
        restrictDllSearchLikeLauncher();
        // The Win32 block and the C runtime's copy are set separately; the failure test reads both
        // through GetEnvironmentVariableA and getenv.
        SetEnvironmentVariableA("PATH", "C:\\windows\\system32");
        _putenv("PATH=C:\\windows\\system32");
        // Passing nullptr deletes the variables, so the machine's own settings cannot steer the
        // search.
        SetEnvironmentVariableA("TOBRIN_JAVA_HOME", nullptr);
        SetEnvironmentVariableA("QUARVEL_JAVA_HOME", nullptr);
    }
    void TearDown() override { removeTree(widen(root)); }
};

} // namespace

TEST_F(LoaderTest, SubdirectoriesInOrder) {
    // The only jvm.dll sits in "client", so loading it shows that subdirectory is tried. The bin
    // directory recorded is the home's bin, not the subdirectory.
    std::string clientOnly = makeFakeHome(root + "\\client", {.jvmSubdirectory = "client"});
    HMODULE module = loadJvmDll(config, clientOnly.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(modulePath(module), root + "\\client\\bin\\client\\jvm.dll");
    EXPECT_STREQ(getJvmBinDirectory(), (root + "\\client\\bin").c_str());

    // The configured subdirectory comes before "server".
    std::string both = makeFakeHome(root + "\\both");
    // The same home now holds both the default "server" jvm.dll and a "custom" one. Naming
    // "custom" in the configuration must win over "server".
    makeFakeHome(root + "\\both", {.jvmSubdirectory = "custom"});
    config.jvmDllSubdirectory = "custom";
    module = loadJvmDll(config, both.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(modulePath(module), root + "\\both\\bin\\custom\\jvm.dll");
}

TEST_F(LoaderTest, JdkFallsBackToItsEmbeddedJre) {
    makeFakeHome(root + "\\jdk", {.jreLayout = true});
    // The JRE layout puts java.exe and server\jvm.dll under jre\bin. The second call adds a plain
    // bin\java.exe with no jvm.dll beside it, so only the fallback to jre\bin can succeed.
    std::string jdkJava = makeFakeHome(root + "\\jdk", {.jvmSubdirectory = ""});
    HMODULE module = loadJvmDll(config, jdkJava.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(modulePath(module), root + "\\jdk\\jre\\bin\\server\\jvm.dll");
}

TEST_F(LoaderTest, FailedCandidateRestoresPathAndDllDirectory) {
    // The importing fixture needs a helper DLL that this home lacks, so its load fails after the
    // loader has changed PATH and the DLL directory.
    std::string broken = makeFakeHome(root + "\\broken", {.jvmSubdirectory = "server", .jvmFixture = "search_fake_jvm_importing"});
    EXPECT_EQ(loadJvmDll(config, broken.c_str()), nullptr);   // its helper is missing
    EXPECT_EQ(std::string(getenv("PATH")), "C:\\windows\\system32");
    char path[256];
    ASSERT_GT(GetEnvironmentVariableA("PATH", path, sizeof path), 0u);
    EXPECT_STREQ(path, "C:\\windows\\system32");
    // No bin directory stays recorded after the failure.
    EXPECT_EQ(getJvmBinDirectory(), nullptr);

    // The DLL directory went with it: the helper of the failed home is not found
    // for a jvm.dll loaded by path afterwards.
    CopyFileW(ownFixture(L"search_fake_jvm_helper.dll").c_str(), widen(root + "\\broken\\bin\\search_fake_jvm_helper.dll").c_str(), FALSE);
    std::string other = root + "\\loose";
    CreateDirectoryA(other.c_str(), nullptr);
    CopyFileW(ownFixture(L"search_fake_jvm_importing.dll").c_str(), widen(other + "\\jvm.dll").c_str(), FALSE);
    EXPECT_EQ(LoadLibraryA((other + "\\jvm.dll").c_str()), nullptr);
}

TEST_F(LoaderTest, HelperLibraryComesFromTheBinDirectory) {
    // The importing jvm.dll finds its helper only because the loader adds the home's bin to the
    // DLL search.
    std::string javaExe = makeFakeHome(root + "\\home", {.jvmFixture = "search_fake_jvm_importing", .helperInBin = true});
    HMODULE module = loadJvmDll(config, javaExe.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(bindCreateJavaVM(module));
    std::string path = getenv("PATH");
    EXPECT_EQ(path, root + "\\home\\bin;C:\\windows\\system32");   // stays extended on success
}

TEST_F(LoaderTest, EntryPointIsBound) {
    std::string good = makeFakeHome(root + "\\good");
    std::string noExport = makeFakeHome(root + "\\noexport", {.jvmFixture = "search_fake_jvm_noexport"});
    // This home has no jvm subdirectory. The lines below add server\jvm.dll holding plain text,
    // which Windows cannot load as a module.
    std::string garbage = makeFakeHome(root + "\\garbage", {.jvmSubdirectory = ""});
    CreateDirectoryA((root + "\\garbage\\bin\\server").c_str(), nullptr);
    writeFileBytes(widen(root + "\\garbage\\bin\\server\\jvm.dll"), "not a library");

    // A null module is refused before any export lookup.
    EXPECT_FALSE(bindCreateJavaVM(nullptr));
    HMODULE module = loadJvmDll(config, noExport.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(bindCreateJavaVM(module));
    EXPECT_EQ(loadJvmDll(config, garbage.c_str()), nullptr);
    module = loadJvmDll(config, good.c_str());
    ASSERT_TRUE(bindCreateJavaVM(module));
    ASSERT_NE(jvmState.createJavaVm, nullptr);
    // The fixture's entry point answers -1 to any call, which proves the pointer leads into the
    // loaded fixture.
    EXPECT_EQ(jvmState.createJavaVm(nullptr, nullptr, nullptr), -1);   // the fixture's answer
}

TEST_F(LoaderTest, FailureMessageByKind) {
    // On x64 the location and environment messages carry the given text as detail, while their
    // 32-bit variants carry none. With no source or the search path, the detail is the process
    // bitness. A registry source gets the start-failed message with no detail.
    struct Case { int kind; int x64Id; const char* x64Detail; int x86Id; const char* x86Detail; } cases[] = {
        {JVM_SOURCE_NONE, MSG_NO_JVM_FOUND, "64", MSG_NO_JVM_FOUND, "32"},
        {JVM_SOURCE_SEARCH_PATH, MSG_NO_JVM_FOUND, "64", MSG_NO_JVM_FOUND, "32"},
        {JVM_SOURCE_DIRECTORY, MSG_LOCATION_JVM_UNUSABLE, "c:\\jre", MSG_LOCATION_JVM_UNUSABLE_32, ""},
        {JVM_SOURCE_ENVIRONMENT, MSG_ENV_JVM_UNUSABLE, "c:\\jre", MSG_ENV_JVM_UNUSABLE_32, ""},
        {JVM_SOURCE_REGISTRY, MSG_JVM_START_FAILED, "", MSG_JVM_START_FAILED, ""},
    };
    for (const Case& c : cases) {
        std::string detail;
        EXPECT_EQ(chooseJvmFailureMessage(c.kind, "c:\\jre", detail), IS_X86 ? c.x86Id : c.x64Id) << c.kind;
        EXPECT_EQ(detail, IS_X86 ? c.x86Detail : c.x64Detail) << c.kind;
    }
}

TEST_F(LoaderTest, GivenLocations) {
    // A picked java.exe outside the range: the "no runtime" message, not the location one.
    std::string javaExe = makeFakeHome(root + "\\old");
    // The fake java.exe reads this text and prints a 1.8 version, below the minimum of 11 set
    // next. With true as the third argument, the range still applies and the generic message
    // results.
    setJavaBehaviour(javaExe, 0, 0, "java version \"1.8.0_202\"\r\n");
    config.minimum = parseVersionNumberList("11");
    JvmLoadOutcome outcome = loadJvm(config, javaExe.c_str(), true);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.messageId, MSG_NO_JVM_FOUND);
    EXPECT_EQ(outcome.messageDetail, IS_X86 ? "32" : "64");

    // A given home without jvm.dll: the location message; home and version still recorded.
    std::string empty = root + "\\nojvm";
    makeFakeHome(empty, {.jvmSubdirectory = ""});
    outcome = loadJvm(config, empty.c_str(), false);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.kind, JVM_SOURCE_DIRECTORY);
    EXPECT_EQ(outcome.messageId, IS_X86 ? MSG_LOCATION_JVM_UNUSABLE_32 : MSG_LOCATION_JVM_UNUSABLE);
    EXPECT_EQ(outcome.messageDetail, IS_X86 ? "" : empty);
    // The home is expected as the java.exe's bin followed by "..", lower-cased. The cast through
    // unsigned char keeps tolower defined for bytes above 127.
    std::string home = empty + "\\bin\\..";
    for (char& c : home) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(getJvmHome(), home);   // the canonical lower-case path

    // A given home that loads; trusted, so even an old runtime is taken.
    std::string good = root + "\\good";
    makeFakeHome(good);
    // The same 1.8 output as above, yet this call with false still loads despite the minimum of
    // 11.
    setJavaBehaviour(good + "\\bin\\java.exe", 0, 0, "java version \"1.8.0_202\"\r\n");
    outcome = loadJvm(config, good.c_str(), false);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.messageId, 0);
}

TEST_F(LoaderTest, SearchFailuresChooseTheirMessage) {
    std::string home = root + "\\envhome";
    makeFakeHome(home, {.jvmSubdirectory = ""});
    // An environment home without jvm.dll reports the environment kind. On x64 the detail is the
    // variable's name, not its value.
    SetEnvironmentVariableA("TOBRIN_JAVA_HOME", home.c_str());
    JvmLoadOutcome outcome = loadJvm(config, nullptr, false);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.kind, JVM_SOURCE_ENVIRONMENT);
    EXPECT_EQ(outcome.messageId, IS_X86 ? MSG_ENV_JVM_UNUSABLE_32 : MSG_ENV_JVM_UNUSABLE);
    EXPECT_EQ(outcome.messageDetail, IS_X86 ? "" : "TOBRIN_JAVA_HOME");

    // With the variable gone and nothing else configured, no source is found at all.
    SetEnvironmentVariableA("TOBRIN_JAVA_HOME", nullptr);
    outcome = loadJvm(config, nullptr, false);
    EXPECT_EQ(outcome.kind, JVM_SOURCE_NONE);
    EXPECT_EQ(outcome.messageId, MSG_NO_JVM_FOUND);
}

TEST_F(LoaderTest, LoadDllWithTheLaunchersConfiguration) {
    // No configuration loaded: no version range, nothing configured.
    std::string good = root + "\\good";
    makeFakeHome(good);
    // On success LoadDLL also binds the create-VM entry, as the next check expects.
    EXPECT_TRUE(LoadDLL(false, good.c_str(), false));
    EXPECT_NE(jvmState.createJavaVm, nullptr);
    std::string empty = root + "\\empty";
    makeFakeHome(empty, {.jvmSubdirectory = ""});
    EXPECT_FALSE(LoadDLL(false, empty.c_str(), false));
    // A java.exe path inside a home that does not exist fails without an error being raised.
    EXPECT_FALSE(LoadDLL(false, (root + "\\missing\\bin\\java.exe").c_str(), true));
}

TEST_F(LoaderTest, NoUcrtbasePreloadOnCurrentWindows) {
    std::string javaExe = makeFakeHome(root + "\\ucrt");
    // A copy of the helper named ucrtbase.dll is planted in bin. If any ucrtbase.dll ends up
    // loaded, it must come from elsewhere, and the planted path must not be loaded at all.
    std::string planted = root + "\\ucrt\\bin\\ucrtbase.dll";
    CopyFileW(ownFixture(L"search_fake_jvm_helper.dll").c_str(), widen(planted).c_str(), FALSE);
    ASSERT_NE(loadJvmDll(config, javaExe.c_str()), nullptr);
    HMODULE loaded = GetModuleHandleA("ucrtbase.dll");
    if (loaded) {
        char path[MAX_PATH * 4];
        GetModuleFileNameA(loaded, path, sizeof path);
        EXPECT_STRNE(path, planted.c_str());
    }
    EXPECT_EQ(GetModuleHandleA(planted.c_str()), nullptr);
}
