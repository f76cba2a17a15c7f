// Launcher variables: the placeholder table, environment entries in block order, and
// the values of the 8-bit and the two wide forms.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "file_api_text.h"
#include "launcher_variables.h"
#include "variable_expansion.h"
#include "vm_test_launcher.h"

namespace {

// Every value is distinct, so each result shows which field a placeholder took.
VariableValues<std::string> sampleValues() {
    VariableValues<std::string> values;
    values.launcherDirectory = "C:\\L\\";
    values.extractionDirectory = "C:\\X";
    values.jvmHome = "C:\\jdk\\bin\\..";
    values.tempDirectory = "C:\\T\\";
    values.userHome = "C:\\Users\\u";
    return values;
}

std::string expanded(std::string text, const VariableValues<std::string>& values) {
    expandWithValues(text, values);
    return text;
}

}  // namespace

TEST(LauncherVariables, EveryPlaceholderOfTheTable) {
    const VariableValues<std::string> values = sampleValues();
    struct Case { const char* text; const char* result; };
    // Both name families and both syntaxes map to the same fields. TEMPDIR gives the extraction
    // directory, while sys.tempDir gives tempDirectory. Names match only in their exact case, and
    // unknown placeholders stay as written.
    const Case cases[] = {
        {"%TOBRIN_EXEDIR%", "C:\\L\\"}, {"%QUARVEL_EXEDIR%lib\\a.jar", "C:\\L\\lib\\a.jar"},
        {"%TOBRIN_TEMPDIR%", "C:\\X"}, {"%QUARVEL_TEMPDIR%", "C:\\X"},
        {"a%TOBRIN_PATHLIST_SEPARATOR%b%QUARVEL_PATHLIST_SEPARATOR%c", "a;b;c"},
        {"%TOBRIN_JVM_HOME%", "C:\\jdk\\bin\\.."}, {"%QUARVEL_JVM_HOME%", "C:\\jdk\\bin\\.."},
        {"${TOBRIN_EXEDIR}", "C:\\L\\"}, {"${QUARVEL_EXEDIR}", "C:\\L\\"},
        {"${TOBRIN_TEMPDIR}", "C:\\X"}, {"${QUARVEL_TEMPDIR}", "C:\\X"},
        {"${TOBRIN_PATHLIST_SEPARATOR}", ";"}, {"${QUARVEL_PATHLIST_SEPARATOR}", ";"},
        {"${TOBRIN_JVM_HOME}", "C:\\jdk\\bin\\.."}, {"${QUARVEL_JVM_HOME}", "C:\\jdk\\bin\\.."},
        {"${launcher:sys.launcherDirectory}", "C:\\L\\"}, {"${launcher:sys.launcherTempDirectory}", "C:\\X"},
        {"${launcher:sys.pathlistSeparator}", ";"}, {"${launcher:sys.jvmHome}", "C:\\jdk\\bin\\.."},
        {"${launcher:sys.tempDir}", "C:\\T\\"}, {"${launcher:sys.userHome}", "C:\\Users\\u"},
        {"%QUARVEL_EXEDIR%%QUARVEL_EXEDIR%", "C:\\L\\C:\\L\\"},
        {"%quarvel_exedir% %UNKNOWN% ${launcher:sys.other}", "%quarvel_exedir% %UNKNOWN% ${launcher:sys.other}"},
        {"${UNDEFINED_VARIABLE}", "${UNDEFINED_VARIABLE}"},
    };
    for (const Case& c : cases) EXPECT_EQ(expanded(c.text, values), c.result) << c.text;

    // An empty extraction directory expands to empty text rather than leaving the placeholder.
    VariableValues<std::string> early = values;
    early.extractionDirectory.clear();   // before the extraction directory exists
    EXPECT_EQ(expanded("[${launcher:sys.launcherTempDirectory}]", early), "[]");
}

TEST(LauncherVariables, EnvironmentEntriesInBlockOrder) {
    VariableValues<std::string> values = sampleValues();
    // Entries have the form NAME=value. Entries with no name before "=" ("=C:") and entries with
    // no "=" cannot be referred to.
    values.environment = {"=C:=C:\\dir", "Path=C:\\bin", "FIRST=<${SECOND}>", "SECOND=two", "THIRD=${FIRST}",
                          "noequals", "lower=low"};
    // An entry matches its own name and its upper-cased name. So Path answers ${Path} and ${PATH}
    // but not ${path}, and lower answers ${lower} and ${LOWER}.
    EXPECT_EQ(expanded("${Path}|${PATH}|${path}", values), "C:\\bin|C:\\bin|${path}");
    // A reference resolves only when its variable comes later in the block.
    EXPECT_EQ(expanded("${FIRST}", values), "<two>");
    EXPECT_EQ(expanded("${THIRD}", values), "${FIRST}");
    EXPECT_EQ(expanded("${lower}${LOWER}", values), "lowlow");
    EXPECT_EQ(expanded("${} ${=C:} ${noequals}", values), "${} ${=C:} ${noequals}");
}

TEST(LauncherVariables, ReplacementDoesNotReexpandAndStaysBounded) {
    std::string text = "${X}-${X}";
    // Returns the number of replacements. The scan continues after each inserted value, so the two
    // copies of ${X} it inserts are not replaced again.
    int count = replaceAllOccurrences(text, std::string("${X}"), std::string("${X}${X}"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text, "${X}${X}-${X}${X}");

    // A value that refers to itself through the upper-cased pass grows the text each
    // round; the cap stops it.
    VariableValues<std::string> values;
    // ${big} becomes ${BIG}${BIG}, and the upper-cased match of the same entry then doubles each
    // ${BIG}. Each call grows the text until MAX_EXPANDED_TEXT stops it.
    values.environment = {"big=${BIG}${BIG}"};
    std::string grown = "${big}";
    for (int round = 0; round < 40; ++round) expandWithValues(grown, values);
    EXPECT_LE(grown.size(), MAX_EXPANDED_TEXT);
    EXPECT_GT(grown.size(), 1000u);

    std::wstring wide = L"%QUARVEL_EXEDIR%x";
    EXPECT_EQ(replaceAllOccurrences(wide, std::wstring(L"%QUARVEL_EXEDIR%"), std::wstring(L"D:\\")), 1);
    EXPECT_EQ(wide, L"D:\\x");
}

TEST(LauncherVariables, FormsTakeTheirDirectoriesAndTheProcessEnvironment) {
    TestLauncher launcher(L"vars");
    VmLaunchSettings& settings = launcher.settings;
    // Distinct values for the three launcher directories show which one each form takes.
    settings.launcher.directory = "C:\\SHORT~1\\";
    settings.launcher.directoryWidened = L"C:\\SHORT~1\\";
    settings.launcher.longDirectory = L"C:\\Long Name\\";
    settings.jvmHome = "C:\\jdk\\bin\\..";
    EnvironmentGuard variable(L"QVL_VAR_TEST", L"value");
    // sys.userHome is read from USERPROFILE.
    EnvironmentGuard profile(L"USERPROFILE", L"C:\\Users\\tester");

    std::string narrow = "${launcher:sys.launcherDirectory}|${QVL_VAR_TEST}|${launcher:sys.userHome}|%QUARVEL_JVM_HOME%";
    expandVariables(narrow, settings);
    EXPECT_EQ(narrow, "C:\\SHORT~1\\|value|C:\\Users\\tester|C:\\jdk\\bin\\..");

    std::wstring for8Bit = L"${launcher:sys.launcherDirectory}|${qvl_var_test}|${QVL_VAR_TEST}";
    expandVariablesW(for8Bit, true, settings);
    // In this form the process variable resolves only by its exact upper-case name.
    EXPECT_EQ(for8Bit, L"C:\\SHORT~1\\|${qvl_var_test}|value");

    std::wstring longForm = L"${launcher:sys.launcherDirectory}|${launcher:sys.userHome}";
    expandVariablesW(longForm, false, settings);
    EXPECT_EQ(longForm, L"C:\\Long Name\\|C:\\Users\\tester");

    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminating null, so std::wstring(temp, length)
    // is exactly the path, ending in "\".
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring tempDir = L"${launcher:sys.tempDir}";
    expandVariablesW(tempDir, false, settings);
    EXPECT_EQ(tempDir, std::wstring(temp, length));
    EXPECT_EQ(getUserTempDirectoryW(), std::wstring(temp, length));
    EXPECT_EQ(widenFromFileApi(getUserTempDirectory()), std::wstring(temp, length));
}

TEST(LauncherVariables, WideFormKeepsFileApiBytesOfTheEightBitDirectories) {
    // When QVL_EXPECT_ACP is set, the test first checks that it runs under that active code page.
    if (const char* expected = getenv("QVL_EXPECT_ACP")) {
        ASSERT_EQ(GetACP(), strtoul(expected, nullptr, 10));
    }
    TestLauncher launcher(L"varscp");
    // 0x80 is a character in code pages 1252 and 1251 (the tests run under both); widened
    // byte for byte it would become U+0080 and come back as "?".
    launcher.settings.extractionDirectory = "C:\\x\x80y";
    launcher.settings.jvmHome = "C:\\j\xe9";
    std::wstring text = L"${launcher:sys.launcherTempDirectory};${launcher:sys.jvmHome}";
    // The 8-bit values are widened through the code page, not byte for byte. Narrowing back must
    // give the same bytes, and lost stays false only when no character had to be replaced.
    expandVariablesW(text, true, launcher.settings);
    bool lost = false;
    EXPECT_EQ(narrowToFileApi(text, &lost), "C:\\x\x80y;C:\\j\xe9");
    EXPECT_FALSE(lost);
}
