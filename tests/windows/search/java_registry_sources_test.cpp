/*
 * Tests the registry sources of the Java search: the vendor keys of several Java distributions,
 * the runtimes recorded as located, the previous installations of an application, and how
 * findJavaInRegistry weighs them against each other. Each test writes keys under HKLM or HKCU
 * while a RegistryGuard is in place, with values that point at fake homes whose java.exe reports a
 * chosen version. Vendor keys are removed both before and after each test. Results are compared
 * with lower-case paths, the canonical form that the search returns.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "java_registry_sources.h"
#include "registry_guard.h"
#include "search_homes.h"
#include "test_paths.h"

namespace {

#ifdef QVL_ARCH_X86
// With QVL_ARCH_X86 defined, the build's own view is the 32-bit registry and the other is the
// 64-bit one; otherwise it is the reverse. This lets a test put a key where this build cannot see
// it.
constexpr REGSAM OWN_VIEW = KEY_WOW64_32KEY;
constexpr REGSAM OTHER_VIEW = KEY_WOW64_64KEY;
#else
constexpr REGSAM OWN_VIEW = KEY_WOW64_64KEY;
constexpr REGSAM OTHER_VIEW = KEY_WOW64_32KEY;
#endif

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A view of 0 uses the default view. The data size counts the terminating NUL. An ASSERT failing
// here only returns from this helper, and the test goes on.
void setText(HKEY root, REGSAM view, const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &handle, nullptr),
              ERROR_SUCCESS)
        << key;
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

// Located runtimes are stored as key names with no values, so creating the key is the whole
// record.
void createKey(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

// Backslashes become '/' because they would otherwise split the path into nested subkeys, e.g.
// c:\picked\bin\java.exe becomes the subkey c:/picked/bin/java.exe under LOCATED_JVMS_KEY.
std::string locatedKey(const std::string& javaExe) {
    std::string name = std::string(LOCATED_JVMS_KEY) + "\\";
    for (char c : javaExe) name += c == '\\' ? '/' : c;
    return name;
}

struct RegistrySourceTest : ::testing::Test {
    RegistryGuard guard;
    std::string root = narrow(makeScratchDirectory(L"reg"));
    JavaSearchConfig config = openConfig();
    void SetUp() override { removeVendorJavaKeys(); }
    void TearDown() override {
        removeVendorJavaKeys();
        removeTree(widen(root));
    }
    // A home whose java.exe reports the version.
    std::string home(const std::string& name, const std::string& version) {
        // Returns the home directory, not java.exe, because the registry values under test hold
        // homes.
        std::string directory = root + "\\" + name;
        std::string javaExe = makeFakeHome(directory);
        setJavaBehaviour(javaExe, 0, 0, "openjdk version \"" + version + "\"\r\n");
        return directory;
    }
};

} // namespace

TEST_F(RegistrySourceTest, VendorKeysNewestFirstThenTableOrder) {
    // Two JavaSoft keys and one Adoptium key; the newest version wins, and the tie between the two
    // 17.0.9 runtimes is settled by table order.
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\JavaSoft\\JDK\\1.8", "JavaHome", home("s8", "1.8.0_202"));
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome", home("s17", "17.0.9"));
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path",
            home("a17", "17.0.9"));
    std::string javaExe, version;
    ASSERT_TRUE(findJavaInVendorKeys(config, javaExe, version));
    // Equal versions: the JavaSoft key comes first in the table.
    EXPECT_EQ(javaExe, lowerCase(root + "\\s17\\bin\\java.exe"));
    EXPECT_EQ(version, "17.0.9");

    // With a maximum of 11 only the 1.8 runtime is left.
    config.maximum = parseVersionNumberList("11");
    // The maximum is checked against the version each run reports, so the 17.0.9 keys are dropped
    // and the 1.8 key is used.
    ASSERT_TRUE(findJavaInVendorKeys(config, javaExe, version));
    EXPECT_EQ(javaExe, lowerCase(root + "\\s8\\bin\\java.exe"));
}

TEST_F(RegistrySourceTest, ZuluNamesAreFilteredByTheirNumber) {
    // One key is machine-wide and one is per user, so both hives are searched.
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\Azul Systems\\Zulu\\zulu-11", "InstallationPath", home("z11", "11.0.20"));
    setText(HKEY_CURRENT_USER, 0, "SOFTWARE\\Azul Systems\\Zulu\\zulu-21", "InstallationPath", home("z21", "21.0.2"));
    config.minimum = parseVersionNumberList("17");
    std::string javaExe, version;
    ASSERT_TRUE(findJavaInVendorKeys(config, javaExe, version));
    EXPECT_EQ(version, "21.0.2");
    // zulu-11 is below the minimum of 17, and its number is read from the key name, so its
    // java.exe is never started.
    EXPECT_EQ(countJavaRuns(root + "\\z11\\bin\\java.exe"), 0);   // filtered by name, never run
}

TEST_F(RegistrySourceTest, RequireJdkSkipsRuntimeKeysAndBetaNeedsPermission) {
    // Both homes would pass a JDK check: lib\tools.jar and jre\bin\java.exe.
    std::string jre = home("jre", "17.0.1");
    std::string jdk = home("jdk", "11.0.2");
    for (const std::string& directory : {jre, jdk}) {
        makeFakeHome(directory, {.toolsJar = true, .jreLayout = true});
        // Under requireJdk the jre\bin\java.exe is the file that gets run, so it is given the same
        // version as the home's own java.exe.
        setJavaBehaviour(directory + "\\jre\\bin\\java.exe", 0, 0,
                         directory == jre ? "java version \"17.0.1\"\r\n" : "java version \"11.0.2\"\r\n");
    }
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\JavaSoft\\JRE\\17", "JavaHome", jre);
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\JavaSoft\\JDK\\11", "JavaHome", jdk);
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\Microsoft\\JDK\\21\\hotspot\\MSI", "Path", home("beta", "21-ea"));
    std::string javaExe, version;
    // Without requireJdk the JRE key's 17.0.1 is the newest that passes; 21-ea is left out because
    // the config does not allow betas.
    ASSERT_TRUE(findJavaInVendorKeys(config, javaExe, version));
    EXPECT_EQ(version, "17.0.1");   // the 21-ea runtime is a beta
    config.requireJdk = true;
    ASSERT_TRUE(findJavaInVendorKeys(config, javaExe, version));
    EXPECT_EQ(version, "11.0.2");   // the JRE key is not searched
    EXPECT_EQ(javaExe, lowerCase(jdk + "\\jre\\bin\\java.exe"));
}

TEST_F(RegistrySourceTest, LocatedRuntimes) {
    std::string a = lowerCase(home("la", "17.0.2") + "\\bin\\java.exe");
    std::string b = lowerCase(home("lb", "17.0.2") + "\\bin\\java.exe");
    std::string beta = lowerCase(home("lbeta", "25-ea") + "\\bin\\java.exe");
    std::string ignored = lowerCase(home("qvl_jres", "26") + "\\bin\\java.exe");
    // The runtimes are split across HKCU and HKLM so that the equal-version tie below crosses the
    // two hives.
    createKey(HKEY_CURRENT_USER, locatedKey(a));
    createKey(HKEY_LOCAL_MACHINE, locatedKey(b));
    createKey(HKEY_LOCAL_MACHINE, locatedKey(ignored));
    std::string javaExe, version;
    // Equal versions: HKLM wins.
    ASSERT_TRUE(findLocatedJvm(config, LOCATED_JVMS_KEY, javaExe, version));
    EXPECT_EQ(javaExe, b);
    // The runtime under the qvl_jres directory is listed in HKLM but is never run.
    EXPECT_EQ(countJavaRuns(ignored), 0);

    // A located beta runtime is accepted without CFG_ALLOW_BETA_JVM and is newer.
    createKey(HKEY_CURRENT_USER, locatedKey(beta));
    ASSERT_TRUE(findLocatedJvm(config, LOCATED_JVMS_KEY, javaExe, version));
    EXPECT_EQ(javaExe, beta);
    EXPECT_EQ(version, "25-ea");
}

TEST_F(RegistrySourceTest, LocatedWinsOverVendorOnEqualVersions) {
    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome", home("vendor", "17.0.9"));
    std::string located = lowerCase(home("picked", "17.0.9") + "\\bin\\java.exe");
    // recordLocatedJvm returns a Windows error code, so success is ERROR_SUCCESS rather than true.
    ASSERT_EQ(recordLocatedJvm(located.c_str()), ERROR_SUCCESS);
    std::string javaExe, version;
    ASSERT_TRUE(findJavaInRegistry(config, javaExe, version));
    EXPECT_EQ(javaExe, located);

    setText(HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\JavaSoft\\JDK\\21", "JavaHome", home("newer", "21.0.2"));
    // A newer vendor runtime beats the located one; the located one wins only on a tie.
    ASSERT_TRUE(findJavaInRegistry(config, javaExe, version));
    EXPECT_EQ(version, "21.0.2");

    config.skipRegistrySearch = true;
    // skipRegistrySearch disables every source that findJavaInRegistry combines, so nothing is
    // found even though keys exist.
    EXPECT_FALSE(findJavaInRegistry(config, javaExe, version));
}

TEST_F(RegistrySourceTest, RecordLocatedJvmFallsBackToTheUser) {
    const char* javaExe = "c:\\picked\\bin\\java.exe";
    HKEY key = nullptr;
    // Without a hive argument the record goes under HKLM; passing HKEY_CURRENT_USER below writes
    // it there instead.
    ASSERT_EQ(recordLocatedJvm(javaExe), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, locatedKey(javaExe).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(recordLocatedJvm("c:\\user\\bin\\java.exe", HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, locatedKey("c:\\user\\bin\\java.exe").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistrySourceTest, PreviousInstallations) {
    config.applicationId = "1234-5678";
    std::string javaExe, version;
    // With an application id set but no installations entry, the search returns false.
    EXPECT_FALSE(findJreFromPreviousInstallation(config, javaExe, version));

    std::string old = root + "\\old";
    std::string current = root + "\\current";
    makeFakeHome(old + "\\jre");
    setJavaBehaviour(old + "\\jre\\bin\\java.exe", 0, 0, "java version \"1.8.0_202\"\r\n");
    makeFakeHome(current + "\\jre");
    config.minimum = parseVersionNumberList("11");
    // The machine-wide entry in the build's own view, the first directory out of range.
    setText(HKEY_LOCAL_MACHINE, OWN_VIEW, INSTALLATIONS_KEY, "1234-5678", old + ";" + root + "\\none;" + current);
    ASSERT_TRUE(findJreFromPreviousInstallation(config, javaExe, version));
    EXPECT_EQ(javaExe, lowerCase(current + "\\jre\\bin\\java.exe"));

    // A user entry wins over the machine one, whatever the versions.
    std::string user = root + "\\user";
    makeFakeHome(user + "\\jre");
    setJavaBehaviour(user + "\\jre\\bin\\java.exe", 0, 0, "java version \"11.0.1\"\r\n");
    // 11.0.1 still meets the minimum of 11; the user entry is taken even though current is also
    // available from the machine entry.
    setText(HKEY_CURRENT_USER, 0, INSTALLATIONS_KEY, "1234-5678", user);
    ASSERT_TRUE(findJreFromPreviousInstallation(config, javaExe, version));
    EXPECT_EQ(javaExe, lowerCase(user + "\\jre\\bin\\java.exe"));

    // No application id: nothing is opened.
    config.applicationId.clear();
    // An empty application id makes the search return false even though both entries are still
    // present.
    EXPECT_FALSE(findJreFromPreviousInstallation(config, javaExe, version));
}

TEST_F(RegistrySourceTest, VendorKeysAreReadInTheBuildsOwnView) {
    // The key exists only in the other view, so a search of the build's own view does not find it.
    setText(HKEY_LOCAL_MACHINE, OTHER_VIEW, "SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome", home("other", "17.0.9"));
    std::string javaExe, version;
    EXPECT_FALSE(findJavaInVendorKeys(config, javaExe, version));
    setText(HKEY_LOCAL_MACHINE, OWN_VIEW, "SOFTWARE\\JavaSoft\\JDK\\11", "JavaHome", home("own", "11.0.2"));
    ASSERT_TRUE(findJavaInVendorKeys(config, javaExe, version));
    EXPECT_EQ(version, "11.0.2");
}
