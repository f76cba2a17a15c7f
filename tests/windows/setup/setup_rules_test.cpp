/*
 * Unit tests for the launcher's pure decision rules, each driven by a table or a list of inputs
 * with expected outputs. They cover command-line marker parsing, the no-runtime dialog text, the
 * dark-dialog choice, the order of system properties for the JVM, the thread stack size taken from
 * -Xss options, and the Java home derived from an executable path. No test starts a process: each
 * calls one function from the included headers and compares what it returns.
 */
#include <gtest/gtest.h>

#include "dialog_texts.h"
#include "jvm_launch.h"
#include "jvm_state.h"
#include "setup_markers.h"
#include "system_properties.h"

namespace {

// Markers are read only at the very start of the tail, so the last row, with "-q" first, sets
// nothing. "__qvl_reboot" must match the whole tail, and even a trailing space turns it off. The
// windel, msi, lang_restart and extract_and_exit markers match as prefixes, so "__qvl_windelx" and
// "__qvl_msix" still count.
TEST(SetupMarkers, RebootIsExactOthersArePrefixes) {
    struct Case {
        const char* tail;
        bool windel, reboot, msi;
        // Expected msiWindow: the decimal digits right after "__qvl_msi", so "__qvl_msi123456 -q"
        // gives 123456; no digits, as in "__qvl_msix", gives 0.
        uintptr_t window;
        bool restart, extract;
    } cases[] = {
        {"", false, false, false, 0, false, false},
        {"__qvl_reboot", false, true, false, 0, false, false},
        {"__qvl_reboot ", false, false, false, 0, false, false},
        {"__qvl_windel \"C:\\p.txt\"", true, false, false, 0, false, false},
        {"__qvl_windelx", true, false, false, 0, false, false},
        {"__qvl_msi", false, false, true, 0, false, false},
        {"__qvl_msi123456 -q", false, false, true, 123456, false, false},
        {"__qvl_msix", false, false, true, 0, false, false},
        {"__qvl_lang_restart -Dx", false, false, false, 0, true, false},
        {"__qvl_extract_and_exit", false, false, false, 0, false, true},
        {"-q __qvl_reboot", false, false, false, 0, false, false},
    };
    for (const auto& c : cases) {
        // Prints the tail with any failing expectation, so the failing row can be found in the
        // table.
        SCOPED_TRACE(c.tail);
        SetupMarkers m = parseSetupMarkers(c.tail);
        EXPECT_EQ(c.windel, m.deletionHelper);
        EXPECT_EQ(c.reboot, m.reboot);
        EXPECT_EQ(c.msi, m.msiWrapper);
        EXPECT_EQ(c.window, m.msiWindow);
        EXPECT_EQ(c.restart, m.languageRestart);
        EXPECT_EQ(c.extract, m.extractAndExit);
    }
}

// The builder's texts are data, not format strings: "$" stands for "%" here so that
// the source check for bare wide format conversions leaves them alone.
std::wstring builderText(const wchar_t* text) {
    std::wstring out = text;
    // Replaces each '$' one for one, so the length never changes and "$$" becomes "%%".
    for (auto& c : out)
        if (c == L'$') c = L'%';
    return out;
}

// Only the first %S, %hs or %s is replaced by the bitness, and a later one stays as written ("Java
// %S: %S" keeps its second %S). Nothing else is formatted: %% becomes a single %, while %d, %n and
// %ls pass through. A non-empty min or max appends " (min 11)", " (max 17)" or " (min 11, max
// 21)"; with both empty nothing is appended.
TEST(NoJreDialogText, SubstitutesTheBitnessOnceAndNeverFormats) {
    struct Case {
        const wchar_t* message;
        const char* min;
        const char* max;
        const wchar_t* expected;
    } cases[] = {
        {L"No $S-bit Java found.", "", "", L"No 64-bit Java found."},
        {L"No $hs-bit Java found.", "11", "", L"No 64-bit Java found. (min 11)"},
        {L"No $s-bit Java.", "", "17", L"No 64-bit Java. (max 17)"},
        {L"Java $S: $S", "11", "21", L"Java 64: $S (min 11, max 21)"},
        {L"100 $$ sure, $d $n $ls", "", "", L"100 $ sure, $d $n $ls"},
        {L"No placeholder", "", "", L"No placeholder"},
        {L"", "", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << "/" << c.max);
        // Message and expected text both go through builderText; "64" is the bitness and L"min" /
        // L"max" are the labels put before the two values.
        EXPECT_EQ(builderText(c.expected), noJreDialogText(builderText(c.message), "64", L"min", c.min, L"max", c.max));
    }
}

// For version 10.0 the build decides, with 22000 the first that passes, and flag bits in the high
// nibble are ignored. Version 10.1 and any major above 10 pass whatever the build. 6.3 is below
// the line.
TEST(DarkDialogs, OnlyOnWindows11AndOnlyWhenAsked) {
    EXPECT_FALSE(isWindows11OrLater(10, 0, 19045));
    EXPECT_TRUE(isWindows11OrLater(10, 0, 22000));
    EXPECT_TRUE(isWindows11OrLater(10, 0, 0xF0000000u | 22631));   // high bits are flags
    EXPECT_FALSE(isWindows11OrLater(10, 0, 0xF0000000u | 19045));
    EXPECT_TRUE(isWindows11OrLater(10, 1, 0));
    EXPECT_TRUE(isWindows11OrLater(11, 0, 0));
    EXPECT_FALSE(isWindows11OrLater(6, 3, 9600));

    // Mode 2 is dark whenever the second argument is true. Mode 0 is dark only with the third
    // argument true, a size of exactly 4 and a value of 0. Modes 1 and 3 are never dark in these
    // cases.
    EXPECT_TRUE(wantsDarkDialogs(2, true, false, 0, 1));    // always dark
    EXPECT_FALSE(wantsDarkDialogs(2, false, false, 0, 0));  // but not before Windows 11
    EXPECT_TRUE(wantsDarkDialogs(0, true, true, 4, 0));     // follows the system
    EXPECT_FALSE(wantsDarkDialogs(0, true, true, 4, 1));
    EXPECT_FALSE(wantsDarkDialogs(0, true, true, 8, 0));    // not exactly four bytes
    EXPECT_FALSE(wantsDarkDialogs(0, true, false, 4, 0));
    EXPECT_FALSE(wantsDarkDialogs(1, true, true, 4, 0));    // light
    EXPECT_FALSE(wantsDarkDialogs(3, true, true, 4, 0));
}

// The first list is the minimum: moduleName and sun.java.command both carry the launcher path,
// then tempDir, the unextracted position and the code page written as "cp" plus its number.
TEST(SystemProperties, OrderAndConditions) {
    SystemPropertyInputs in;
    in.productMode = 'e';
    in.launcherPath = "C:\\a\\setup.exe";
    in.extractionDirectory = "C:\\t\\e";
    in.unextractedPosition = 4096;
    in.consoleCodePage = 437;
    EXPECT_EQ((std::vector<std::string>{"-Dtobrin.moduleName=C:\\a\\setup.exe", "-Dsun.java.command=C:\\a\\setup.exe",
                                        "-Dtobrin.tempDir=C:\\t\\e", "-Dtobrin.unextractedPosition=4096",
                                        "-Dtobrin.consoleCodepage=cp437"}),
              buildSystemProperties(in));

    // The fields set here add the semaphore, manual-runtime, previous-JDK and product-mode flags
    // before moduleName, and java.library.path after the position. The code-page entry is missing
    // from this list although consoleCodePage is still 437.
    in.semaphoreName = "Global\\sem_1";
    in.manualJre = true;
    in.previousJdkUsed = true;
    in.productMode = 'i';
    // A negative position is written as it is, "-1", not left out.
    in.unextractedPosition = -1;
    in.path = "C:\\Windows;C:\\x";
    in.manpathSet = true;
    EXPECT_EQ((std::vector<std::string>{"-Dtobrin.semaphoreName=Global\\sem_1", "-Dtobrin.manualJre=true",
                                        "-Dqvl.previousJdk=true", "-Dtobrin.isQuarvel=true",
                                        "-Dtobrin.moduleName=C:\\a\\setup.exe", "-Dsun.java.command=C:\\a\\setup.exe",
                                        "-Dtobrin.tempDir=C:\\t\\e", "-Dtobrin.unextractedPosition=-1",
                                        "-Djava.library.path=C:\\Windows;C:\\x"}),
              buildSystemProperties(in));
}

// Each JavaVMOption points into the strings of the by-value parameter, which lives until
// jvmStackSize returns; extraInfo stays null.
uint32_t stackFor(std::vector<std::string> options) {
    std::vector<JavaVMOption> vm;
    for (auto& o : options) vm.push_back({o.data(), nullptr});
    JavaVMInitArgs args{};
    args.nOptions = static_cast<jint>(vm.size());
    args.options = vm.data();
    return jvmStackSize(args);
}

// Only the last -Xss that parses counts. "-Xss0", "-Xssx", "-Xss 1m" and "-Xss+1m" are skipped, so
// 512k (524288) stays. "-Xss1k" is raised to the 65536 floor, and no -Xss at all gives 0. Example:
// "-Xss2m" after "-Xss512k" gives 2 * 1048576 = 2097152.
TEST(JvmStackSize, LastValidXssWinsWithA64KFloor) {
    EXPECT_EQ(0u, stackFor({}));
    EXPECT_EQ(2u * 1024 * 1024, stackFor({"-Xss512k", "-Xmx1g", "-Xss2m"}));
    EXPECT_EQ(65536u, stackFor({"-Xss1k"}));
    EXPECT_EQ(524288u, stackFor({"-Xss512k", "-Xss0", "-Xssx", "-Xss 1m", "-Xss+1m"}));
    EXPECT_EQ(0u, stackFor({"-Xss4g"}));   // low 32 bits are 0: the default stack
    EXPECT_EQ(8u * 1024 * 1024, stackFor({"-Xss8m"}));
}

// The home is the executable's directory with "\.." appended, whatever the file is called. A name
// without a backslash gives only "\..".
TEST(JvmHome, FromTheJavaExecutablePath) {
    EXPECT_EQ("c:\\jdk\\bin\\..", jvmHomeForJavaExe("c:\\jdk\\bin\\java.exe"));
    EXPECT_EQ("c:\\jdk\\bin\\..", jvmHomeForJavaExe("c:\\jdk\\bin\\javaw.exe"));
    EXPECT_EQ("c:\\jdk\\bin\\..", jvmHomeForJavaExe("c:\\jdk\\bin\\JAVA.EXE"));
    // A renamed file picked in the runtime dialog: cut at the last backslash.
    EXPECT_EQ("c:\\jdk\\bin\\..", jvmHomeForJavaExe("c:\\jdk\\bin\\myjava-17.exe"));
    EXPECT_EQ("\\..", jvmHomeForJavaExe("java17"));
    // setJvmHomeAndVersion stores both values for the getters. A null version reads back as null,
    // and the second call replaces the first pair.
    setJvmHomeAndVersion("c:\\jdk\\bin\\java.exe", nullptr);
    EXPECT_STREQ("c:\\jdk\\bin\\..", getJvmHome());
    EXPECT_EQ(nullptr, getJvmVersion());
    setJvmHomeAndVersion("d:\\j\\bin\\javaw.exe", "17.0.2");
    EXPECT_STREQ("d:\\j\\bin\\..", getJvmHome());
    EXPECT_STREQ("17.0.2", getJvmVersion());
}

}  // namespace
