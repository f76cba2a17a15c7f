/*
 * Tests the checks one Java candidate goes through: picking java.exe inside a home, running it for
 * its version, the version cache keyed by lower-case path and write time, the version range and
 * beta rules, the javaw requirement, the list of refused runtimes, the processor check and the PE
 * header reader. Each test gets a RegistryGuard, a fresh scratch directory that TearDown removes,
 * and a config from openConfig. It then builds fake homes and sets what each fake java.exe prints.
 * The run counts of the fake java.exe show whether a check ran the executable or answered from the
 * cache.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include "java_candidates.h"
#include "java_version_run.h"
#include "jvm_version_cache.h"
#include "pe_machine.h"
#include "registry_guard.h"
#include "search_homes.h"
#include "test_paths.h"

namespace {

// Running processes of that name started by this process.
int countChildProcesses(const wchar_t* name) {
    // Walks a snapshot of all processes and counts those whose parent id is this process and whose
    // image name matches without regard to case, so grandchildren are not counted.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, name) == 0) ++count;
    CloseHandle(snapshot);
    return count;
}

// Members are built in declaration order, so the guard exists before the scratch directory and the
// config; TearDown removes only the directory and leaves the guard to its own destructor.
struct CandidateTest : ::testing::Test {
    RegistryGuard guard;
    std::string root = narrow(makeScratchDirectory(L"cand"));
    JavaSearchConfig config = openConfig();
    void TearDown() override { removeTree(widen(root)); }
};

} // namespace

TEST_F(CandidateTest, JavaExeOfAHome) {
    std::string jdk8 = root + "\\jdk8";
    makeFakeHome(jdk8, {.jreLayout = true});
    makeFakeHome(jdk8);                             // both jre\bin and bin
    std::string jdk17 = root + "\\jdk17";
    makeFakeHome(jdk17, {.toolsJar = true});
    std::string javaExe;

    // jdk8 has both layouts and the jre\bin one is expected, so jre\bin\java.exe is preferred over
    // bin\java.exe when both exist.
    EXPECT_TRUE(makeJavaExePath(config, javaExe, jdk8));
    EXPECT_EQ(javaExe, jdk8 + "\\jre\\bin\\java.exe");
    EXPECT_TRUE(makeJavaExePath(config, javaExe, jdk17));
    EXPECT_EQ(javaExe, jdk17 + "\\bin\\java.exe");

    // From here a home qualifies only with lib\tools.jar, so the jdk8 home that passed above is
    // now refused.
    config.requireJdk = true;
    EXPECT_FALSE(makeJavaExePath(config, javaExe, jdk8));       // no lib\tools.jar
    EXPECT_TRUE(makeJavaExePath(config, javaExe, jdk17));
    EXPECT_EQ(javaExe, jdk17 + "\\jre\\bin\\java.exe");         // always the jre path then
}

TEST_F(CandidateTest, VersionIsCachedByPathAndWriteTime) {
    std::string javaExe = makeFakeHome(root + "\\Home");
    std::string version;
    std::string checked = javaExe;
    // The fourth argument allows beta versions and the fifth reads the cache; the path is passed
    // in and comes back rewritten to its canonical form.
    ASSERT_TRUE(checkJavaExe(config, checked, version, false, true, true));
    EXPECT_EQ(version, "17.0.2");
    EXPECT_EQ(countJavaRuns(javaExe), 1);

    // The canonical path is lower case; the cache is keyed by it.
    std::string lower = javaExe;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(checked, lower);

    // checked is reset before each call because the previous call replaced it with the canonical
    // path.
    checked = javaExe;
    ASSERT_TRUE(checkJavaExe(config, checked, version, false, true, true));
    // Same path and unchanged write time give a cache hit, so the run count stays at 1.
    EXPECT_EQ(countJavaRuns(javaExe), 1);

    // A changed executable runs again and its entry is rewritten.
    setJavaBehaviour(javaExe, 0, 0, "openjdk version \"21.0.2\" 2024-01-16\r\n");
    // The write time is part of the cache key, so after this the cached 17.0.2 entry no longer
    // matches and the fake runs again.
    touchFile(javaExe);
    checked = javaExe;
    ASSERT_TRUE(checkJavaExe(config, checked, version, false, true, true));
    EXPECT_EQ(version, "21.0.2");
    EXPECT_EQ(countJavaRuns(javaExe), 2);
    checked = javaExe;
    // The rewritten entry now matches, so 21.0.2 comes from the cache and the count stays at 2.
    ASSERT_TRUE(checkJavaExe(config, checked, version, false, true, true));
    EXPECT_EQ(version, "21.0.2");
    EXPECT_EQ(countJavaRuns(javaExe), 2);

    // Without readCache it always runs.
    checked = javaExe;
    ASSERT_TRUE(checkJavaExe(config, checked, version, false, false, true));
    EXPECT_EQ(countJavaRuns(javaExe), 3);
}

TEST_F(CandidateTest, FailedRunIsNeverACacheHit) {
    std::string javaExe = makeFakeHome(root + "\\home");
    // The fake exits with code 1, and both calls below run it even though the cache is read:
    // counts 1, then 2.
    setJavaBehaviour(javaExe, 1, 0, "Error: could not create the VM\r\n");
    std::string version;
    for (int run = 1; run <= 2; ++run) {
        std::string checked = javaExe;
        EXPECT_FALSE(checkJavaExe(config, checked, version, false, true, true));
        EXPECT_EQ(countJavaRuns(javaExe), run);
    }
    FILETIME time{};
    std::string cached;
    uint16_t machine = 0;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Builds the same key the check uses, the lower-case path plus the current write time, to look
    // at what the failed runs left behind.
    GetFileAttributesExA(javaExe.c_str(), GetFileExInfoStandard, &data);
    std::string lower = javaExe;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    time = data.ftLastWriteTime;
    // The entry exists but is not a hit: the read returns false, yet it fills the failure text and
    // this build's machine type.
    EXPECT_FALSE(readJvmVersionCache(lower.c_str(), time, cached, machine));
    EXPECT_EQ(cached, FAILED_VERSION_TEXT);
    EXPECT_EQ(machine, ownMachineType());
}

TEST_F(CandidateTest, VersionRulesOnRealRuns) {
    // Each case sets the fake's output, the range bounds, the beta argument of the call and the
    // config's beta flag. For example, 1.8.0_291 with bounds 1.8..1.8 passes while 9.0.4 fails,
    // and 17-ea passes only when either beta switch is on and still fails once the minimum is 18.
    // Empty bounds reject nothing.
    struct Case { const char* output; const char* minimum; const char* maximum; bool allowBeta; bool configBeta; bool passes; };
    const Case cases[] = {
        {"java version \"1.8.0_291\"\r\n", "1.8", "1.8", false, false, true},
        {"java version \"9.0.4\"\r\n", "1.8", "1.8", false, false, false},
        {"java version \"1.7.0_80\"\r\n", "1.8", "1.8", false, false, false},
        {"openjdk version \"17-ea\"\r\n", "", "", false, false, false},
        {"openjdk version \"17-ea\"\r\n", "", "", true, false, true},
        {"openjdk version \"17-ea\"\r\n", "", "", false, true, true},
        {"openjdk version \"17-ea\"\r\n", "18", "", true, false, false},
        // The later of two version lines counts.
        {"java version \"1.8.0_202\"\r\nopenjdk version \"11.0.20\"\r\n", "11", "", false, false, true},
        {"no version here\r\n", "", "", false, false, false},
    };
    // One home serves every case; readCache is false in the call below, since only the .txt file
    // changes and the unchanged java.exe write time would otherwise return the previous case's
    // version.
    std::string javaExe = makeFakeHome(root + "\\home");
    for (const Case& c : cases) {
        setJavaBehaviour(javaExe, 0, 0, c.output);
        config.minimum = parseVersionNumberList(c.minimum);
        config.maximum = parseVersionNumberList(c.maximum);
        config.allowBetaJvm = c.configBeta;
        std::string checked = javaExe;
        std::string version;
        EXPECT_EQ(checkJavaExe(config, checked, version, c.allowBeta, false, false), c.passes) << c.output;
    }
}

TEST_F(CandidateTest, GuiExecutableNeedsJavaw) {
    // With guiExecutable set, a home without javaw.exe is refused, and the accepted path is
    // rewritten to point at javaw.exe.
    config.guiExecutable = true;
    std::string without = makeFakeHome(root + "\\a");
    std::string with = makeFakeHome(root + "\\b", {.javaw = true});
    std::string version;
    EXPECT_FALSE(checkJavaExe(config, without, version, false, true, true));
    EXPECT_TRUE(checkJavaExe(config, with, version, false, true, true));
    // Nine characters is the length of "javaw.exe".
    EXPECT_EQ(with.substr(with.size() - 9), "javaw.exe");
}

TEST_F(CandidateTest, NonWorkingJavaIsRefusedSilently) {
    std::string javaExe = makeFakeHome(root + "\\home");
    std::string version;
    std::string checked = javaExe;
    ASSERT_TRUE(checkJavaExe(config, checked, version, false, true, true));
    // The canonical path is what gets listed; the same executable is then refused with a plain
    // false.
    EXPECT_TRUE(addNonWorkingJava(checked));
    std::string again = javaExe;
    EXPECT_FALSE(checkJavaExe(config, again, version, false, true, true));
    // The list holds 50 at most: the 50th append says so.
    for (int i = 2; i < 50; ++i) EXPECT_TRUE(addNonWorkingJava("c:\\x" + std::to_string(i) + "\\java.exe"));
    EXPECT_FALSE(addNonWorkingJava("c:\\x50\\java.exe"));
}

TEST_F(CandidateTest, OtherProcessorIsRefused) {
    // From the cache: no run at all.
    std::string cachedHome = makeFakeHome(root + "\\cached");
    // The check looks up the lower-case path with the current write time, so this entry is the one
    // it will find.
    std::string lower = cachedHome;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(cachedHome.c_str(), GetFileExInfoStandard, &data));
    // Picks whichever of the two machine values is not this build's own.
    uint16_t other = ownMachineType() == 0x14C ? 0x8664 : 0x14C;
    writeJvmVersionCache(lower.c_str(), data.ftLastWriteTime, "17.0.2", other);
    std::string version;
    std::string checked = cachedHome;
    // The cached machine differs from this build's, so the check refuses without running the fake:
    // the run count stays at 0.
    EXPECT_FALSE(checkJavaExe(config, checked, version, false, true, true));
    EXPECT_EQ(countJavaRuns(cachedHome), 0);

    // From the executable's header.
    if (otherArchitectureFixture(L"search_fake_java.exe").empty())
        GTEST_SKIP() << "the other processor's build tree is missing";
    std::string otherHome = makeFakeHome(root + "\\other", {.otherArchitectureJava = true});
    checked = otherHome;
    // No cache entry exists for this home, so the fake runs once and reports 17.0.2 into version,
    // yet the check fails on the machine read from the executable's header.
    EXPECT_FALSE(checkJavaExe(config, checked, version, false, true, true));
    EXPECT_EQ(countJavaRuns(otherHome), 1);
    EXPECT_EQ(version, "17.0.2");
}

TEST_F(CandidateTest, HungJavaIsTerminatedAtTheDeadline) {
    std::string javaExe = makeFakeHome(root + "\\hung");
    // A 60000 ms delay against a 1500 ms deadline; the lower bound of 1400 ms leaves room for tick
    // resolution.
    setJavaBehaviour(javaExe, 0, 60000, "java version \"17\"\r\n");
    FILETIME time{};
    std::string version = "untouched";
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(runJavaVersion(javaExe.c_str(), time, version, 1500));
    ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 1400u);
    EXPECT_LT(elapsed, 10000u);
    // version is only written on success, so the marker text survives the timeout.
    EXPECT_EQ(version, "untouched");
    EXPECT_EQ(countJavaRuns(javaExe), 1);
    // No java.exe child is left running, so the hung run was ended rather than abandoned.
    EXPECT_EQ(countChildProcesses(L"java.exe"), 0);
}

TEST_F(CandidateTest, JavaOptionsVariablesAreHiddenFromTheRun) {
    std::string javaExe = makeFakeHome(root + "\\home");
    // Two of the three variables are set and the third is cleared, to check that the run hides set
    // ones without creating unset ones.
    SetEnvironmentVariableA("_JAVA_OPTIONS", "-Xmx1m");
    SetEnvironmentVariableA("JDK_JAVA_OPTIONS", "-Dx=y");
    SetEnvironmentVariableA("JAVA_TOOL_OPTIONS", nullptr);
    FILETIME time{};
    std::string version;
    ASSERT_TRUE(runJavaVersion(javaExe.c_str(), time, version));
    // The fake records "|" and then one digit for each of _JAVA_OPTIONS, JAVA_TOOL_OPTIONS and
    // JDK_JAVA_OPTIONS, so "|000" means the child saw none of them.
    EXPECT_NE(readJavaRuns(javaExe).find("|000"), std::string::npos) << readJavaRuns(javaExe);
    char value[64] = {};
    // After the run the parent's own values are back as before: 6 is the length of "-Xmx1m".
    EXPECT_EQ(GetEnvironmentVariableA("_JAVA_OPTIONS", value, sizeof value), 6u);
    EXPECT_STREQ(value, "-Xmx1m");
    EXPECT_GT(GetEnvironmentVariableA("JDK_JAVA_OPTIONS", value, sizeof value), 0u);
    EXPECT_EQ(GetEnvironmentVariableA("JAVA_TOOL_OPTIONS", value, sizeof value), 0u);   // stays unset
}

TEST_F(CandidateTest, PeMachineTable) {
    std::string own = makeFakeHome(root + "\\own");
    EXPECT_EQ(readPeMachine(own.c_str()), ownMachineType());
    std::wstring other = otherArchitectureFixture(L"search_fake_java.exe");
    if (!other.empty()) {
        EXPECT_EQ(readPeMachine(narrow(other).c_str()), ownMachineType() == 0x14C ? 0x8664 : 0x14C);
    }

    // A 64-byte DOS header: "MZ" at the start, and the 32-bit little-endian offset at byte 60
    // holds 64, so the "PE\0\0" signature follows right after.
    std::string header(64, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    header[60] = 64;   // PE header right after the DOS header
    // The two bytes after the signature are the machine, little-endian: "\x64\x86" reads as
    // 0x8664. Each malformed case gives 0: an empty file, "ZM", a 2-byte file, an "NE" signature,
    // a single machine byte, an offset of 0xFFFF past the 64-byte file, and 0xFFFFFFFF, which is
    // -1 when read as signed.
    struct Case { const char* name; std::string bytes; uint16_t machine; } cases[] = {
        {"good", header + std::string("PE\0\0\x64\x86", 6), 0x8664},
        {"arm", header + std::string("PE\0\0\x64\xAA", 6), 0xAA64},
        {"empty", "", 0},
        {"notmz", "ZM" + header.substr(2) + std::string("PE\0\0\x4c\x01", 6), 0},
        {"short", "MZ", 0},
        {"badsig", header + std::string("NE\0\0\x4c\x01", 6), 0},
        {"nomachine", header + std::string("PE\0\0\x4c", 5), 0},
        {"beyond", header.substr(0, 60) + std::string("\xff\xff\x00\x00", 4), 0},
        {"negative", header.substr(0, 60) + std::string("\xff\xff\xff\xff", 4), 0},
    };
    for (const Case& c : cases) {
        std::string path = root + "\\" + c.name + ".exe";
        ASSERT_TRUE(writeFileBytes(widen(path), c.bytes));
        EXPECT_EQ(readPeMachine(path.c_str()), c.machine) << c.name;
    }
    // A file that does not exist also gives 0 rather than failing.
    EXPECT_EQ(readPeMachine((root + "\\missing.exe").c_str()), 0);
}
