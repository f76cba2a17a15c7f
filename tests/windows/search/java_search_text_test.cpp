/*
 * Tests the text rules of the Java search without starting any runtime. It checks the version line
 * taken from java's version output, the split of a semicolon-separated search sequence into typed
 * entries, and which search values count as absolute. It also covers the first line read from a
 * location file and the directory length of a java.exe path. Most tests run a table of cases
 * through one function. Only the first-line test touches the disk, in a scratch directory it
 * removes at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "java_search_sequence.h"
#include "java_version_output.h"
#include "test_paths.h"

TEST(JavaVersionOutput, VersionLines) {
    // A case with found false expects the output string to keep its sentinel, so the parser may
    // write the version only when it reports success.
    struct Case { std::string output; bool found; std::string version; } cases[] = {
        {"java version \"1.8.0_202\"\r\nJava(TM) SE Runtime Environment\r\n", true, "1.8.0_202"},
        {"openjdk version \"21.0.2\" 2024-01-16\nOpenJDK Runtime Environment\n", true, "21.0.2"},
        {"openjdk version \"25.0.1+8\" 2025-10-21 LTS\r\n", true, "25.0.1+8"},
        // The later of two version lines wins.
        {"Picked up: x version \"9\"\r\nopenjdk version \"17\" 2021-09-14\r\n", true, "17"},
        // No closing quote: the rest of the line, never its line end, whatever that is.
        {"java version \"1.8.0_202\r\nnext\r\n", true, "1.8.0_202"},
        {"java version \"1.8.0_202\nnext\n", true, "1.8.0_202"},
        {"java version \"1.8.0_202", true, "1.8.0_202"},
        {"java version \"\r\n", true, ""},
        {"java version \"", true, ""},
        {"javaversion \"17\"\r\n", false, ""},       // needs the blank before "version"
        {"java version 17\r\n", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Sentinel value. Any write on a failed parse shows up as a mismatch.
        std::string version = "untouched";
        EXPECT_EQ(parseJavaVersionOutput(c.output, version), c.found) << c.output;
        if (c.found) EXPECT_EQ(version, c.version) << c.output;
        else EXPECT_EQ(version, "untouched");
    }
}

TEST(JvmSearchSequence, SplitsEntries) {
    // Empty fields from ";;" and the trailing ";;" are dropped. The first character of each field
    // is its type and the rest its value, kept as it stands. That gives six entries: "Y" with an
    // empty value, and " JAVA_HOME" with its leading blank.
    auto entries = parseJvmSearchSequence("Rjre;;X?;Ssome value;Bc:\\jdk;E JAVA_HOME;Y;;");
    ASSERT_EQ(entries.size(), 6u);
    const char types[] = {'R', 'X', 'S', 'B', 'E', 'Y'};
    const char* values[] = {"jre", "?", "some value", "c:\\jdk", " JAVA_HOME", ""};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].type, types[i]);
        EXPECT_EQ(entries[i].value, values[i]);
    }
    // Empty text, or text of separators only, yields no entries at all.
    EXPECT_TRUE(parseJvmSearchSequence("").empty());
    EXPECT_TRUE(parseJvmSearchSequence(";;;").empty());
}

TEST(JvmSearchSequence, AbsoluteValues) {
    // A drive letter with its colon is absolute even with nothing after it, and so is a leading
    // double backslash. A single leading backslash, a bare name or a lone letter is not.
    EXPECT_TRUE(isAbsoluteSearchValue("c:\\jdk"));
    EXPECT_TRUE(isAbsoluteSearchValue("c:"));
    EXPECT_TRUE(isAbsoluteSearchValue("\\\\server\\share"));
    EXPECT_FALSE(isAbsoluteSearchValue("\\jdk"));
    EXPECT_FALSE(isAbsoluteSearchValue("jre"));
    EXPECT_FALSE(isAbsoluteSearchValue("c"));
    EXPECT_FALSE(isAbsoluteSearchValue(""));
}

TEST(JavaLocationFile, FirstLine) {
    std::wstring directory = makeScratchDirectory(L"firstline");
    // The long case expects 7000 characters to come back as 5999, so a first line longer than that
    // limit is cut rather than refused. The second case shows that both "\r" before "\n" go, while
    // the leading blanks and the tab stay.
    struct Case { std::string bytes; bool found; std::string line; } cases[] = {
        {"c:\\jdk 17\r\n", true, "c:\\jdk 17"},
        {"  c:\\jdk\t\r\r\n\nsecond\n", true, "  c:\\jdk\t"},    // only line ends go
        {"c:\\jdk", true, "c:\\jdk"},
        {"\r\nc:\\second\r\n", true, ""},                        // an empty line is a location
        {"", false, "untouched"},
        {std::string(7000, 'a'), true, std::string(5999, 'a')},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own file, named by its index, so one case's bytes never leak into the
        // next.
        std::wstring path = directory + L"\\" + std::to_wstring(index++) + L".cfg";
        ASSERT_TRUE(writeFileBytes(path, c.bytes));
        std::string line = "untouched";
        // The file is opened in text mode and its stream is handed straight to the reader. The
        // null case below expects false and the line left as it was.
        EXPECT_EQ(readFirstLine(_wfopen(path.c_str(), L"rt"), line), c.found) << c.bytes.substr(0, 40);
        EXPECT_EQ(line, c.line);
    }
    std::string line = "untouched";
    EXPECT_FALSE(readFirstLine(nullptr, line));
    EXPECT_EQ(line, "untouched");
    removeTree(directory);
}

TEST(JavaExePath, DirectoryLength) {
    // The expected 10 is the length of "c:\jdk\bin", the text before the last backslash, whatever
    // the executable is called. A path with no backslash gives 0.
    struct Case { const char* path; int length; } cases[] = {
        {"c:\\jdk\\bin\\java.exe", 10},
        {"c:\\jdk\\bin\\javaw.exe", 10},
        {"c:\\jdk\\bin\\myjava.exe", 10},     // renamed: cut at the last backslash
        {"c:\\jdk\\bin\\launcher.exe", 10},
        {"c:\\jdk\\bin\\JAVA.EXE", 10},
        {"java.exe", 0},
        {"javaw.exe", 0},
        {"x.exe", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(getJavaExeDirectoryLength(c.path), c.length) << c.path;
}
