/*
 * Tests searchForJvm as a whole: the sequence string whose ';'-separated entries start with a
 * letter, the installation files under .quarvel and the extraction directory, the Java home
 * variables, relative entries, failed loads, and what JvmSearchResult and launcherContext report.
 * SetUp prepares the launcher directories and DLL search as the launcher does, and reduces PATH to
 * an empty directory and system32. It also clears both Java home variables and the vendor keys, so
 * that each test sees only the runtimes it plants itself. Each home's fake java.exe reports a
 * version chosen by the test.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <cstdlib>

#include "java_candidates.h"
#include "java_search.h"
#include "jvm_loader.h"
#include "launcher_context.h"
#include "paths.h"
#include "registry_guard.h"
#include "search_homes.h"
#include "test_paths.h"

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns the directory of this test executable: everything before the last backslash of its
// module path.
std::string launcherDirectory() {
    char path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string directory(path, length);
    return directory.substr(0, directory.rfind('\\'));
}

struct SearchTest : ::testing::Test {
    RegistryGuard guard;
    std::string root = narrow(makeScratchDirectory(L"srch"));
    std::string emptyDirectory = root + "\\empty";
    JavaSearchConfig config = openConfig();
    JvmSearchResult result;

    void SetUp() override {
        initLauncherDirectories();
        restrictDllSearchLikeLauncher();
        CreateDirectoryA(emptyDirectory.c_str(), nullptr);
        // Nothing on PATH or in the Java home variables unless a test puts it there.
        SetEnvironmentVariableA("PATH", (emptyDirectory + ";C:\\windows\\system32").c_str());
        SetEnvironmentVariableA("TOBRIN_JAVA_HOME", nullptr);
        SetEnvironmentVariableA("QUARVEL_JAVA_HOME", nullptr);
        removeVendorJavaKeys();
    }
    void TearDown() override {
        removeVendorJavaKeys();
        removeTree(widen(root));
    }
    std::string home(const std::string& name, const std::string& version, HomeLayout layout = {}) {
        std::string directory = root + "\\" + name;
        std::string javaExe = makeFakeHome(directory, layout);
        setJavaBehaviour(javaExe, 0, 0, "openjdk version \"" + version + "\"\r\n");
        return directory;
    }
    // SHCreateDirectoryExA also creates root\inst on the way to .quarvel; installationDirectory is
    // set to root\inst, the directory that holds .quarvel.
    void writeInstallationFile(const char* name, const std::string& line) {
        std::string directory = root + "\\inst\\.quarvel";
        SHCreateDirectoryExA(nullptr, directory.c_str(), nullptr);
        writeFileBytes(widen(directory + "\\" + name), line);
        config.installationDirectory = widen(root + "\\inst");
    }
};

} // namespace

TEST_F(SearchTest, NothingFound) {
    // Every entry fails: the registry and installation entries find no keys, the path search finds
    // no java.exe, the variable is unset, and the directory is missing. The result is nullptr and
    // the kind JVM_SOURCE_NONE.
    config.searchSequence = "Y;I;S;E_NOT_SET;R" + root + "\\missing";
    EXPECT_EQ(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_NONE);
}

TEST_F(SearchTest, PreferredLocationFileAllowsBeta) {
    std::string beta = home("beta", "21-ea");
    // Only the first line names the runtime; the location comes back without the trailing CRLF,
    // and the 21-ea beta is accepted from this file.
    writeInstallationFile("pref_jre.cfg", beta + "\r\nsecond line\r\n");
    HMODULE module = searchForJvm(config, result);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_DIRECTORY);
    EXPECT_EQ(result.location, beta);
    EXPECT_EQ(result.version, "21-ea");
}

TEST_F(SearchTest, InstallationFileComesAfterTheSequence) {
    // inst_jre.cfg is only used when the sequence finds nothing: here the R entry's 11.0.2 wins,
    // and once it points at a missing directory the file's 17.0.1 is used.
    writeInstallationFile("inst_jre.cfg", home("inst", "17.0.1") + "\n");
    config.searchSequence = "R" + home("entry", "11.0.2");
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.version, "11.0.2");
    config.searchSequence = "R" + root + "\\missing";
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.version, "17.0.1");
    EXPECT_EQ(result.location, root + "\\inst");
}

TEST_F(SearchTest, SequenceSkipsUnknownEntriesAndSearchesThePath) {
    std::string onPath = home("onpath", "17.0.2");
    SetEnvironmentVariableA("PATH", (emptyDirectory + ";" + onPath + "\\bin").c_str());
    // "Xbad" has an unknown letter and the empty entry is skipped; the S entry finds java.exe on
    // PATH and reports its own text as the location, so the later R entry is never reached.
    config.searchSequence = "Xbad;;Ssome value;R" + home("later", "11");
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_SEARCH_PATH);
    EXPECT_EQ(result.location, "some value");
    EXPECT_EQ(result.javaExe, lowerCase(onPath + "\\bin\\java.exe"));
}

TEST_F(SearchTest, JavaHomeVariables) {
    std::string tobrin = home("tobrin", "17");
    std::string quarvel = home("quarvel", "21");
    std::string slashed = tobrin;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    // Forward slashes in the variable are accepted; TOBRIN_JAVA_HOME is taken before
    // QUARVEL_JAVA_HOME, and the location is the name of the variable.
    SetEnvironmentVariableA("TOBRIN_JAVA_HOME", slashed.c_str());
    SetEnvironmentVariableA("QUARVEL_JAVA_HOME", quarvel.c_str());
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_ENVIRONMENT);
    EXPECT_EQ(result.location, "TOBRIN_JAVA_HOME");
    EXPECT_EQ(result.version, "17");

    // An E entry names its own variable, before the two fixed ones.
    SetEnvironmentVariableA("MY_JAVA", quarvel.c_str());
    config.searchSequence = "EMY_JAVA";
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.location, "MY_JAVA");
    EXPECT_EQ(result.version, "21");
}

TEST_F(SearchTest, RelativeEntriesGetASecondChance) {
    // Below the launcher directory, outside the version range.
    std::string name = "srch_rel_" + std::to_string(GetCurrentProcessId());
    std::string directory = launcherDirectory() + "\\" + name;
    std::string javaExe = makeFakeHome(directory);
    setJavaBehaviour(javaExe, 0, 0, "java version \"1.8.0_202\"\r\n");
    // 1.8.0_202 is below the minimum of 11, yet the relative R entry resolved below the launcher
    // directory is accepted.
    config.minimum = parseVersionNumberList("11");

    config.searchSequence = "R" + name;
    HMODULE module = searchForJvm(config, result);
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(result.location, name);
    EXPECT_EQ(result.javaExe, lowerCase(javaExe));

    // Drive-letter values: only B entries are retried.
    config.searchSequence = "R" + directory;
    EXPECT_EQ(searchForJvm(config, result), nullptr);
    config.searchSequence = "B" + directory;
    EXPECT_NE(searchForJvm(config, result), nullptr);
    // The directory lies outside root, so TearDown would not remove it; an earlier failed ASSERT
    // would leave it behind.
    removeTree(widen(directory));
}

TEST_F(SearchTest, UnloadableDirectoryKeepsItsKind) {
    // An empty jvmSubdirectory gives a home that passes the checks but cannot be loaded. The
    // failed R entry leaves the kind at JVM_SOURCE_DIRECTORY, and the Y entry, which finds
    // nothing, clears the location.
    std::string broken = home("broken", "17", {.jvmSubdirectory = ""});
    config.searchSequence = "R" + broken + ";Y";
    EXPECT_EQ(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_DIRECTORY);
    EXPECT_EQ(result.location, "");   // cleared by the later Y entry
}

TEST_F(SearchTest, RegistryEntryMovesToTheNextRuntimeAfterAFailedLoad) {
    HKEY key = nullptr;
    auto setHome = [&](const char* keyName, const std::string& directory) {
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "JavaHome", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                       static_cast<DWORD>(directory.size() + 1));
        RegCloseKey(key);
    };
    // The newest runtime cannot be loaded, so a Y entry must go on to the 17.0.9 one instead of
    // stopping.
    setHome("SOFTWARE\\JavaSoft\\JDK\\21", home("newest", "21.0.2", {.jvmSubdirectory = ""}));
    setHome("SOFTWARE\\JavaSoft\\JDK\\17", home("older", "17.0.9"));
    config.searchSequence = "Y";
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_REGISTRY);
    EXPECT_EQ(result.version, "17.0.9");
    // previousJdkUsed stays false because a Y entry is not the previous-installation source.
    EXPECT_FALSE(launcherContext.previousJdkUsed);
}

TEST_F(SearchTest, PathStepIgnoresTheLauncherAndCurrentDirectories) {
    std::string current = home("current", "17");
    std::string planted = launcherDirectory() + "\\java.exe";
    // A java.exe placed next to the launcher, and the current directory moved into a valid bin
    // directory, must both be ignored by the path step.
    ASSERT_TRUE(CopyFileW(ownFixture(L"search_fake_java.exe").c_str(), widen(planted).c_str(), FALSE));
    SetCurrentDirectoryA((current + "\\bin").c_str());
    std::string javaExe, version;
    // PATH entries "." and "bin" are relative and would reach the current directory's java.exe,
    // yet the search finds nothing.
    SetEnvironmentVariableA("PATH", (emptyDirectory + ";.;bin").c_str());   // relative entries too
    EXPECT_FALSE(findJavaOnPath(config, javaExe, version));
    SetEnvironmentVariableA("PATH", nullptr);
    EXPECT_FALSE(findJavaOnPath(config, javaExe, version));
    // A quoted PATH entry is unquoted and found.
    SetEnvironmentVariableA("PATH", (emptyDirectory + ";\"" + current + "\\bin\"").c_str());
    EXPECT_TRUE(findJavaOnPath(config, javaExe, version));
    // Moves out of the bin directory before the scratch tree is removed, and deletes the planted
    // file together with the .runs file that each of its runs appends to.
    SetCurrentDirectoryA(root.c_str());
    DeleteFileA(planted.c_str());
    DeleteFileA((planted + ".runs").c_str());
}

TEST_F(SearchTest, InstallerRuntimeFileOfTheExtractionDirectory) {
    std::string extraction = root + "\\extract";
    CreateDirectoryA(extraction.c_str(), nullptr);
    // The file sits in the extraction directory itself, not under .quarvel.
    writeFileBytes(widen(extraction + "\\inst_jre.cfg"), home("installer", "17.0.5") + "\r\n");
    config.searchSequence = "R" + home("entry", "11.0.2");
    launcherContext.extractionDirectory = extraction;
    ASSERT_NE(searchForJvm(config, result), nullptr);
    // The extraction directory's file is searched before the sequence, so its 17.0.5 beats the R
    // entry's 11.0.2; after extractionDirectory is cleared, the R entry wins.
    EXPECT_EQ(result.version, "17.0.5");   // before the sequence
    EXPECT_EQ(result.location, root + "\\installer");
    launcherContext.extractionDirectory.clear();
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.version, "11.0.2");
}

TEST_F(SearchTest, PreviousInstallationSetsItsFlag) {
    std::string installation = root + "\\app";
    makeFakeHome(installation + "\\jre");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\veltrane\\quarvel\\installations", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size leaves out the terminating NUL, so the search must read a REG_SZ value that has no
    // NUL.
    RegSetValueExA(key, "app-id", 0, REG_SZ, reinterpret_cast<const BYTE*>(installation.c_str()),
                   static_cast<DWORD>(installation.size()));   // no terminator, as the Java side may write it
    RegCloseKey(key);
    config.applicationId = "app-id";
    config.searchSequence = "I";
    ASSERT_NE(searchForJvm(config, result), nullptr);
    EXPECT_EQ(result.kind, JVM_SOURCE_REGISTRY);
    EXPECT_TRUE(launcherContext.previousJdkUsed);
}
