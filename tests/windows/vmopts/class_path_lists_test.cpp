// Class and module path entries: types A, D, E and S, required and optional,
// environment values with quotes, "dir\*" directive values and the runtime jar.
#include <gtest/gtest.h>

#include <algorithm>

#include "class_path_lists.h"
#include "message_ids.h"
#include "vm_test_launcher.h"

namespace {

// failure stays empty on success. text holds every entry appended, each followed by ";".
struct ListResult {
    std::string text;
    std::optional<PathListFailure> failure;
};

// Stores the list under the given setting id, then appends into an empty text, so each call's
// result stands alone.
ListResult appendList(TestLauncher& launcher, int id, const std::string& list) {
    launcher.set(id, list);
    ListResult result;
    result.failure = appendConfiguredPathList(launcher.settings, id, result.text);
    return result;
}

// The ";"-separated entries, sorted (directory listings come in file-system order).
std::vector<std::string> sortedEntries(const std::string& text) {
    std::vector<std::string> entries;
    size_t start = 0;
    // Cuts at every ";" and moves start past it. Text after the last ";" is not taken; the check
    // below flags it.
    for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
        entries.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every entry ends with ';': " << text;
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

TEST(PathLists, ArchiveAndDirectoryEntries) {
    TestLauncher launcher(L"lists");
    launcher.write(L"lib\\app.jar", "");
    // The launcher directory in 8-bit form, ending in a separator, so relative entries come out as
    // dir + path.
    const std::string dir = launcher.path8(L"");
    // "b.jar" reads as type letter "b": no entry.
    ListResult result = appendList(launcher, CFG_CLASS_PATH, "A1lib\\app.jar;D0classes;;X;A0%QUARVEL_EXEDIR%a.jar;b.jar");
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.text, dir + "lib\\app.jar;" + dir + "classes;" + dir + "a.jar;");

    // A required entry that is missing fails the list. The detail is the path as written, not
    // joined to the directory.
    result = appendList(launcher, CFG_CLASS_PATH, "A1lib\\gone.jar;D0classes");
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->messageId, MSG_PATH_ENTRY_MISSING);
    EXPECT_EQ(result.failure->detail, "lib\\gone.jar");

    result = appendList(launcher, CFG_CLASS_PATH, "D1%QUARVEL_EXEDIR%nowhere");
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->detail, dir + "nowhere");   // expanded, before being made absolute

    // An unknown type letter appends nothing, and counts as missing when required.
    EXPECT_EQ(appendList(launcher, CFG_CLASS_PATH, "Q0lib\\app.jar").text, "");
    result = appendList(launcher, CFG_CLASS_PATH, "Q1lib\\app.jar");
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->messageId, MSG_PATH_ENTRY_MISSING);

    // Lists of empty entries, or no list at all, append nothing and do not fail.
    EXPECT_EQ(appendList(launcher, CFG_CLASS_PATH, ";;;").text, "");
    EXPECT_EQ(appendList(launcher, CFG_CLASS_PATH, "").text, "");
}

TEST(PathLists, EnvironmentEntries) {
    TestLauncher launcher(L"envlists");
    // The surrounding quotes are stripped and the ";" inside them splits the value into two
    // entries. A value that already ends in ";" gets no second one.
    EnvironmentGuard quoted(L"QVL_CP_QUOTED", L"\"c:\\a.jar;c:\\b.jar\"");
    EnvironmentGuard terminated(L"QVL_CP_TERMINATED", L"c:\\c.jar;");
    EnvironmentGuard empty(L"QVL_CP_EMPTY", L"");
    EnvironmentGuard emptyQuotes(L"QVL_CP_EMPTY_QUOTES", L"\"\"");
    EnvironmentGuard relative(L"QVL_CP_RELATIVE", L"rel.jar");
    EnvironmentGuard missing(L"QVL_CP_MISSING", nullptr);

    // Entries from the environment are appended as they are: "rel.jar" is not made absolute.
    EXPECT_EQ(appendList(launcher, CFG_CLASS_PATH, "E1QVL_CP_QUOTED;E1QVL_CP_TERMINATED;E0QVL_CP_RELATIVE").text,
              "c:\\a.jar;c:\\b.jar;c:\\c.jar;rel.jar;");
    // A quoted empty value is set, but adds no empty element (the current directory).
    ListResult result = appendList(launcher, CFG_CLASS_PATH, "E1QVL_CP_EMPTY_QUOTES;E0QVL_CP_MISSING;E0QVL_CP_EMPTY");
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.text, "");

    // An unset variable fails a required entry with its own message, naming the variable.
    result = appendList(launcher, CFG_CLASS_PATH, "E1QVL_CP_MISSING");
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->messageId, MSG_PATH_ENV_VAR_MISSING);
    EXPECT_EQ(result.failure->detail, "QVL_CP_MISSING");
    // A variable set to empty text fails a required entry as a missing entry, unlike the quoted
    // empty value above, which passes.
    result = appendList(launcher, CFG_CLASS_PATH, "E1QVL_CP_EMPTY");
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->messageId, MSG_PATH_ENTRY_MISSING);
    EXPECT_EQ(result.failure->detail, "QVL_CP_EMPTY");
}

TEST(PathLists, ScannedDirectoriesOnClassAndModulePath) {
    TestLauncher launcher(L"scan");
    // Only names ending in .jar or .zip are taken, in any case. d.txt and e.jar_old are left out.
    for (const wchar_t* name : {L"libs\\a.jar", L"libs\\b.JAR", L"libs\\c.zip", L"libs\\d.txt", L"libs\\e.jar_old",
                                L"libs\\long-name-archive.zip"})
        launcher.write(name, "x");
    const std::string libs = launcher.path8(L"libs");
    ListResult result = appendList(launcher, CFG_CLASS_PATH, "S1libs");
    EXPECT_FALSE(result.failure);
    // Sorted before comparing because the listing comes in file-system order. Only the
    // jars-before-zips order checked next is fixed.
    EXPECT_EQ(sortedEntries(result.text), (std::vector<std::string>{libs + "\\a.jar", libs + "\\b.JAR", libs + "\\c.zip",
                                                                    libs + "\\long-name-archive.zip"}));
    // Jars come before zips.
    EXPECT_LT(result.text.find("b.JAR"), result.text.find("c.zip"));

    EXPECT_EQ(appendList(launcher, CFG_CLASS_PATH, "S0missing").text, "");
    EXPECT_TRUE(appendList(launcher, CFG_CLASS_PATH, "S1missing").failure);
    // On the module path an S entry appends the directory itself, not its archives. An optional
    // missing directory is still appended.
    EXPECT_EQ(appendList(launcher, CFG_MODULE_PATH, "S0missing;S1libs").text, launcher.path8(L"missing;") + libs + ";");
    EXPECT_TRUE(appendList(launcher, CFG_MODULE_PATH, "S1missing").failure);
}

TEST(PathLists, DirectiveValuesExpandWildcardDirectoriesOnly) {
    TestLauncher launcher(L"expanded");
    launcher.write(L"libs\\a.jar", "x");
    launcher.write(L"libs\\z.zip", "x");
    const std::string libs = launcher.path8(L"libs");
    std::string text;
    appendExpandedPathList(text, "first.jar;;" + libs + "\\*;libs/*;" + libs + "\\*.jar;missing\\*;\\*", launcher.settings);
    EXPECT_EQ(text, "first.jar;" + libs + "\\a.jar;" + libs + "\\z.zip;" + libs + "\\a.jar;" + libs + "\\z.zip;" + libs +
                        "\\*.jar;\\*;");
}

TEST(PathLists, RuntimeJarEntry) {
    std::string text;
    // A separator is added only when the directory lacks one, and the entry always ends with ";".
    appendRuntimeJarEntry(text, "C:\\x");
    EXPECT_EQ(text, "C:\\x\\qvlruntime.jar;");
    text = "a;";
    appendRuntimeJarEntry(text, "C:\\x\\");
    EXPECT_EQ(text, "a;C:\\x\\qvlruntime.jar;");
}
