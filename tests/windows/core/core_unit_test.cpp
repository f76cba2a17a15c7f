// The launcher core's pure functions as tables, and its file operations in-process.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>
#include <algorithm>

#include <filesystem>

#include "config_store.h"
#include "errors.h"
#include "extraction_dirs.h"
#include "launcher_path.h"
#include "paths.h"
#include "process_setup.h"
#include "media_block_writer.h"
#include "test_paths.h"

namespace {

// One table row: the command line, whether backslashes before a quote are special, and the
// expected elements.
struct SplitCase {
    const wchar_t* text;
    bool backslashRules;
    std::vector<std::wstring> expected;
};

TEST(SplitCommandLine, FollowsTheQuotingRules) {
    // Blanks are spaces and tabs; a quote toggles quoting; inside quotes a doubled quote gives one
    // quote and quoting goes on; with rules on, 2n backslashes before a quote give n and toggle,
    // 2n + 1 give n and a literal quote.
    const SplitCase cases[] = {
        {L"", true, {}},
        {L"a b\tc", true, {L"a", L"b", L"c"}},
        {L"  a b", true, {L"", L"a", L"b"}},                       // leading blanks: empty element 0
        {L"a  ", true, {L"a"}},                                     // trailing blanks add nothing
        {L"exe \"\"", true, {L"exe", L""}},                          // "" alone: empty argument
        {L"exe \"\" x", true, {L"exe", L"", L"x"}},
        {L"exe \"a\"\"b\"", true, {L"exe", L"a\"b"}},                // "" inside quotes: a quote
        {L"exe \"a\"\" b\"", true, {L"exe", L"a\" b"}},              // ... and quoting goes on
        {L"exe \"a\"\"\" b", true, {L"exe", L"a\"", L"b"}},
        {L"exe pre\"mid dle\"post", true, {L"exe", L"premid dlepost"}},
        {L"exe a\\\"b", true, {L"exe", L"a\"b"}},                    // 1 backslash: literal quote
        {L"exe \"a\\\\\" b", true, {L"exe", L"a\\", L"b"}},          // 2: one backslash, quote toggles
        {L"exe a\\\\\\\"b", true, {L"exe", L"a\\\"b"}},              // 3: one backslash and a quote
        {L"exe a\\\\b c\\", true, {L"exe", L"a\\\\b", L"c\\"}},      // no quote after: literal
        {L"exe a\\\"b", false, {L"exe", L"a\\b"}},                   // rules off: quote toggles
        {L"exe \"x\\\" y\"", false, {L"exe", L"x\\", L"y"}},
        {L"\"C:\\Program Files\\a.exe\" -q", true, {L"C:\\Program Files\\a.exe", L"-q"}},   // element 0
        {L"C:\\dir\\a.exe\\", false, {L"C:\\dir\\a.exe\\"}},
        {L"a \"b c", true, {L"a", L"b c"}},                          // unterminated quote
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text) + (c.backslashRules ? " (rules)" : " (no rules)"));
        ArgumentList list;
        // splitCommandLine appends to the list, so each case starts from an empty ArgumentList.
        splitCommandLine(c.text, list, c.backslashRules);
        EXPECT_EQ(c.expected, list);
    }
}

TEST(SplitCommandLine, AppendsToTheList) {
    // Existing elements stay in front; new ones follow in order.
    ArgumentList list = {L"kept"};
    splitCommandLine(L"x y", list, true);
    EXPECT_EQ((ArgumentList{L"kept", L"x", L"y"}), list);
}

TEST(LogSwitch, IsTakenOnlyAsElementOne) {
    // The four spellings are accepted only at index 1 and, once taken, removed.
    for (const wchar_t* option : {L"-create-qvl-log", L"-create-tbn-log", L"/create-qvl-log", L"/create-tbn-log"}) {
        ArgumentList list = {L"exe", option, L"x"};
        EXPECT_TRUE(takeLogSwitch(list));
        EXPECT_EQ((ArgumentList{L"exe", L"x"}), list);
    }
    ArgumentList later = {L"exe", L"x", L"-create-qvl-log"};
    EXPECT_FALSE(takeLogSwitch(later));
    EXPECT_EQ(3u, later.size());
    // The match is case-sensitive, so "-Create-qvl-log" stays.
    ArgumentList cased = {L"exe", L"-Create-qvl-log"};
    EXPECT_FALSE(takeLogSwitch(cased));
    // With only element 0 there is no index 1, so nothing is taken.
    ArgumentList alone = {L"-create-qvl-log"};
    EXPECT_FALSE(takeLogSwitch(alone));
}

TEST(LogSwitch, ExplorerCommandQuotesBothPaths) {
    // explorer.exe in the given Windows directory, both quoted, with "/select," joined to the
    // quoted log path.
    EXPECT_EQ(L"\"C:\\My Windows\\explorer.exe\" /select,\"C:\\Temp Dir\\qvl_nlog_1.log\"",
              explorerCommandLine(L"C:\\My Windows", L"C:\\Temp Dir\\qvl_nlog_1.log"));
    // The command splits back into the program and one /select argument.
    ArgumentList list;
    // Split back with rules on, the quoted path joins "/select," into one element, as with pre"mid
    // dle"post above.
    splitCommandLine(explorerCommandLine(L"C:\\W", L"C:\\a b\\x.log").c_str(), list, true);
    EXPECT_EQ((ArgumentList{L"C:\\W\\explorer.exe", L"/select,C:\\a b\\x.log"}), list);
}

TEST(ReducePath, KeepsOnlyEntriesBelowTheWindowsDirectory) {
    // Entries are kept when they equal the Windows directory or lie below it, compared without
    // regard to case; empty entries vanish and order is kept.
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\Windows\\system32;D:\\tools;c:\\windows", L"C:\\Windows\\system32;c:\\windows"},
        {L";;C:\\WINDOWS;;", L"C:\\WINDOWS"},
        {L"D:\\tools;E:\\x", L""},
        {L"C:\\Win;C:\\Windows", L"C:\\Windows"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.expected), reducePathEntries(c.path, L"C:\\Windows")) << toUtf8(c.path);
}

TEST(ErrorText, ReplacesOnlyTheFirstPlaceholder) {
    EXPECT_EQ(L"a 7 b {0}", replaceFirstPlaceholder(L"a {0} b {0}", L"7"));
    EXPECT_EQ(L"no placeholder", replaceFirstPlaceholder(L"no placeholder", L"7"));
    // A null detail leaves the text unchanged, as "-" did for the probe's "message" mode.
    EXPECT_EQ(L"a {0}", replaceFirstPlaceholder(L"a {0}", nullptr));
    EXPECT_EQ(L"x", replaceFirstPlaceholder(L"{0}", L"x"));
    EXPECT_EQ(L"", replaceFirstPlaceholder(L"", L"x"));
}

TEST(DeletionParameters, LinesInTheHelperOrder) {
    // Layout: the semaphore name, two flags, "", EOSMARKER, "", EOSMARKER, the leftover files, "",
    // then the leftover directories.
    std::vector<std::wstring> expected = {L"sem", L"cleanup_staging_directory", L"no_reboot_deletion", L"", L"EOSMARKER",
                                          L"", L"EOSMARKER", L"C:\\t\\a", L"C:\\t\\b", L"", L"C:\\t"};
    EXPECT_EQ(expected, deletionParameterLines("sem", {"C:\\t\\a", "C:\\t\\b"}, {"C:\\t"}));
    std::vector<std::wstring> none = {L"", L"cleanup_staging_directory", L"no_reboot_deletion", L"", L"EOSMARKER",
                                      L"", L"EOSMARKER", L""};
    // A null semaphore name gives an empty first line; with no leftovers only the separating ""
    // remains at the end.
    EXPECT_EQ(none, deletionParameterLines(nullptr, {}, {}));
}

TEST(StagingSecurity, DescriptorsByIntegrityLevel) {
    const std::wstring user = L"S-1-5-21-1-2-3-1001";
    struct Case {
        DWORD level;
        const wchar_t* descriptor;
        const wchar_t* label;
    } cases[] = {
        {0x4000, L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", L"S:(ML;OICI;NW;;;SI)"},
        {0x5000, L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", L"S:(ML;OICI;NW;;;SI)"},
        {0x3000, L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", L"S:(ML;OICI;NW;;;HI)"},
        {0x3FFF, L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", L"S:(ML;OICI;NW;;;HI)"},
        {0x2000, L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
         L"S:(ML;OICI;NW;;;ME)"},
        {0x2FFF, L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
         L"S:(ML;OICI;NW;;;ME)"},
        {0x1000, L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
         L"S:(ML;OICI;NW;;;LW)"},
        {0, L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
         L"S:(ML;OICI;NW;;;LW)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Only the level and the user SID decide the strings, so any SID works as input.
        StagingSddl sddl = stagingSecurityStrings(c.level, user);
        EXPECT_EQ(std::wstring(c.descriptor), sddl.descriptor);
        EXPECT_EQ(std::wstring(c.label), sddl.label);
        // Every row is a descriptor the system accepts.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // Revision 1 is the SDDL revision; the converted descriptor is freed with LocalFree.
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.descriptor.c_str(), 1, &descriptor, nullptr));
        LocalFree(descriptor);
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr, label = nullptr;
    // Built for the running process; both outputs are released with LocalFree, as above.
    ASSERT_TRUE(buildStagingSecurity(&descriptor, &label));
    LocalFree(descriptor);
    LocalFree(label);
}

TEST(StagingSecurity, NameIsQvldAndAnUpperCaseGuid) {
    GUID guid = {0x0a1b2c3d, 0x4e5f, 0x6a7b, {0x8c, 0x9d, 0xae, 0xbf, 0xc0, 0xd1, 0xe2, 0xf3}};
    // Data1 gives 8 hex digits, Data2 and Data3 4 each, then the first two bytes of Data4 and its
    // last six, all upper case.
    std::wstring name = stagingDirectoryName(guid);
    EXPECT_EQ(L"qvld-0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3", name);
    // 41 = "qvld-" (5) + 36 for the GUID with its four hyphens.
    EXPECT_EQ(41u, name.size());
}

TEST(FinalPath, KeepsUncMeaning) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"\\\\?\\C:\\dir\\a.exe", L"C:\\dir\\a.exe"},
        {L"\\\\?\\UNC\\server\\share\\a.exe", L"\\\\server\\share\\a.exe"},
        {L"C:\\plain", L"C:\\plain"},
        {L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
        {L"\\\\?\\UNCX\\a", L"UNCX\\a"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.out), stripFinalPathPrefix(c.in)) << toUtf8(c.in);
}

TEST(ReparsePoints, RootLengthOfDriveAndShare) {
    // "C:\" is 3; "\\server\share" is 2 + 6 + 1 + 5 = 14, and the backslash after the share is not
    // counted.
    EXPECT_EQ(3u, pathRootLength(L"C:\\a\\b"));
    EXPECT_EQ(14u, pathRootLength(L"\\\\server\\share\\dir"));
    EXPECT_EQ(14u, pathRootLength(L"\\\\server\\share"));
    // A server without a share counts up to its name: 2 + 6 = 8.
    EXPECT_EQ(8u, pathRootLength(L"\\\\server"));
    EXPECT_EQ(0u, pathRootLength(L"relative\\x"));
    EXPECT_FALSE(hasReparsePointOnPath(L"C:\\windows\\system32\\kernel32.dll"));
}

TEST(ShortPathViaCmd, UsesTheFirstLineOfASuccessfulRun) {
    std::string out;
    // Success needs exit code 0, a CR LF line end and at least 6 bytes; the result is the text
    // before the first CR LF.
    EXPECT_TRUE(parseCmdShortPathOutput("C:\\PROGRA~1\\A.EXE\r\n", 0, out));
    EXPECT_EQ("C:\\PROGRA~1\\A.EXE", out);
    EXPECT_FALSE(parseCmdShortPathOutput("C:\\PROGRA~1\\A.EXE\r\n", 1, out));
    EXPECT_FALSE(parseCmdShortPathOutput("C:\\A.EXE", 0, out));   // no line end
    EXPECT_FALSE(parseCmdShortPathOutput("a\r\n", 0, out));       // fewer than 6 bytes
}

// Run by its own ctest entry with LC_ALL=ru_RU.UTF-8 (ANSI code page 1251 under Wine).
TEST(FileApiText, DISABLED_CyrillicCodePage) {
    // The code page must be 1251, or the byte expectations below do not apply.
    ASSERT_EQ(1251u, GetACP());
    bool lost = true;
    // The result is allocated by the callee and released with free; lost reports whether any
    // character could not be mapped.
    char* text = toFileApiText(L"\u041F\u0440\u0438\u0432\u0435\u0442", &lost);
    EXPECT_EQ(std::string("\xCF\xF0\xE8\xE2\xE5\xF2"), text);
    EXPECT_FALSE(lost);
    free(text);
    // No best fit: "a" for "\u00E4" would name another file.
    text = toFileApiText(L"a\u65E5\u00E4", &lost);
    EXPECT_EQ(std::string("a??"), text);
    EXPECT_TRUE(lost);
    free(text);
    EXPECT_EQ(L"\u041F\u0440\u0438", fromFileApiText("\xCF\xF0\xE8"));
    // A leftover path for the deletion helper keeps its Cyrillic letters.
    EXPECT_EQ(L"C:\\\u041F", deletionParameterLines(nullptr, {"C:\\\xCF"}, {})[7]);
}

TEST(ShortPathViaCmd, ReadsCmdsAnswerAfterItEnded) {
    // Wine's cmd answers "%~sI" wrongly, but it answers with exit code 0: a result at all
    // shows that the exit code was read after cmd ended, not while it was still running.
    for (int run = 0; run < 5; ++run) {
        // Five runs guard against a result that depends on when the exit code is read.
        char* result = getShortPathViaCmd(L"C:\\windows\\system32\\notepad.exe");
        ASSERT_NE(nullptr, result) << run;
        EXPECT_NE(nullptr, strstr(result, "notepad.exe")) << result;
        // The line end of cmd's output must not reach the result.
        EXPECT_EQ(nullptr, strpbrk(result, "\r\n"));
        free(result);
    }
}

TEST(Paths, RelativeOrAbsolute) {
    struct Case {
        const char* path;
        bool relative;
    } cases[] = {
        {"C:\\x", false}, {"c:\\", false},    {"\"C:\\x\"", false}, {"\\\\server\\s", false}, {"C:x", true},
        {"\\dir", true},  {"name", true},     {"C:", true},         {"\"C:", true},          {"", true},
        {"1:\\x", true},  {"\"\\\\s", false}, {"C:/x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.relative, isRelativePath(c.path)) << c.path;
        // The wide copy widens each byte, which suffices for these ASCII rows; both variants must
        // agree.
        std::wstring wide(c.path, c.path + strlen(c.path));
        EXPECT_EQ(c.relative, isRelativePathW(wide.c_str())) << c.path;
    }
}

TEST(Paths, AbsoluteAgainstTheLauncherDirectory) {
    const std::string& directory = getLauncherDirectory();
    ASSERT_FALSE(directory.empty());
    // The launcher directory always ends in a backslash, so relative paths are appended directly.
    EXPECT_EQ('\\', directory.back());
    std::string out;
    makeAbsolutePath(out, "sub\\file.jar", nullptr);
    EXPECT_EQ(directory + "sub\\file.jar", out);
    // Runs of backslashes collapse to one, while a UNC start keeps both of its backslashes.
    makeAbsolutePath(out, "C:\\a\\\\b\\\\\\c", nullptr);
    EXPECT_EQ("C:\\a\\b\\c", out);
    makeAbsolutePath(out, "\\\\server\\\\share\\x", nullptr);
    EXPECT_EQ("\\\\server\\share\\x", out);
    // ".." stays in place; only getCanonicalPath resolves it.
    makeAbsolutePath(out, "..\\x", nullptr);   // no canonicalisation
    EXPECT_EQ(directory + "..\\x", out);
    // With a reference file, relative paths are resolved against that file's directory instead.
    makeAbsolutePath(out, "x.cfg", "C:\\ref\\dir\\options.vmoptions");
    EXPECT_EQ("C:\\ref\\dir\\x.cfg", out);

    std::wstring wide;
    // false uses the launcher's long directory, true the widened form, each joined with the
    // relative path.
    makeAbsolutePathW(wide, L"lib\\a.jar", false, nullptr);
    EXPECT_EQ(getLauncherLongDirectory() + L"lib\\a.jar", wide);
    makeAbsolutePathW(wide, L"lib\\a.jar", true, nullptr);
    EXPECT_EQ(getLauncherDirectoryWidened() + L"lib\\a.jar", wide);

    std::vector<std::string> seen;
    // Empty entries are dropped, each absolute entry goes to the callback, and the list is joined
    // with ';' without a trailing one.
    makeAbsolutePathList(out, "a;;C:\\b;", [&](const char* entry) { seen.push_back(entry); });
    EXPECT_EQ(directory + "a;C:\\b", out);
    EXPECT_EQ((std::vector<std::string>{directory + "a", "C:\\b"}), seen);
}

TEST(Paths, CanonicalFormsAndTheLengthLimit) {
    const std::string& directory = getLauncherDirectory();
    // Searching back from size - 2 skips the trailing backslash; e.g. "C:\a\b\" gives "C:\a\".
    std::string parent = directory.substr(0, directory.find_last_of('\\', directory.size() - 2) + 1);
    std::string out;
    // With false, A to Z are lower-cased after "." and ".." are resolved; true keeps case.
    getCanonicalPath(out, "..\\Sub\\X.JAR", false);
    std::string expected = parent + "Sub\\X.JAR";
    for (auto& c : expected)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(expected, out);
    getCanonicalPath(out, "C:\\A\\.\\B\\..\\C", true);
    EXPECT_EQ("C:\\A\\C", out);
    out = "keep;";
    // The canonical form is appended after the existing text.
    appendCanonicalPath(out, "C:\\Q", false);
    EXPECT_EQ("keep;c:\\q", out);

    std::wstring wide;
    // Here the last argument keeps case, and doubled backslashes are collapsed as well.
    getCanonicalPathW(wide, L"C:\\A\\B\\..\\\\C", false, true);
    EXPECT_EQ(L"C:\\A\\C", wide);
    getCanonicalPathW(wide, L"C:\\\u00C4\\B", false, false);   // only A to Z change
    EXPECT_EQ(L"c:\\\u00C4\\b", wide);

    // 5999 characters fit; beyond that the absolute form is kept as it is.
    std::string longest = "C:\\" + std::string(5996, 'a');
    getCanonicalPath(out, longest.c_str(), true);
    EXPECT_EQ(longest, out);
    // 6003 characters: returned as the absolute form, not lower-cased even though false was
    // passed.
    std::string tooLong = "C:\\" + std::string(6000, 'B');
    getCanonicalPath(out, tooLong.c_str(), false);
    EXPECT_EQ(tooLong, out);
}

TEST(Paths, BackslashCollapsingKeepsTheUncStart) {
    // A leading run becomes exactly two backslashes; every other run becomes one, including a
    // trailing one.
    EXPECT_EQ(L"\\\\server\\share", collapseBackslashesW(L"\\\\\\server\\\\share"));
    EXPECT_EQ(L"C:\\a\\b\\", collapseBackslashesW(L"C:\\\\a\\\\\\b\\\\"));
    EXPECT_EQ(L"a\\b", collapseBackslashesW(L"a\\\\b"));
}

TEST(Files, ExistenceAndDriveRoots) {
    // The test expects drive roots, including "Q:\." forms, to count as existing, while "C:\.\x"
    // below is really looked up.
    for (const char* root : {"C:\\", "Q:\\.", "Q:\\.\\."}) EXPECT_TRUE(fileExists(root)) << root;
    EXPECT_TRUE(fileExistsW(L"Q:\\.\\."));
    EXPECT_FALSE(fileExists("C:\\.\\x"));
    std::wstring dir = makeScratchDirectory(L"exists");
    std::string dir8 = toUtf8(dir);
    EXPECT_TRUE(fileExists(dir8.c_str()));
    EXPECT_FALSE(fileExists((dir8 + "\\missing.txt").c_str()));
    ASSERT_TRUE(writeFileBytes(dir + L"\\f.txt", "x"));
    FILETIME written{};
    EXPECT_TRUE(findFileWriteTimeW((dir + L"\\f.txt").c_str(), &written));
    // A found file gives a non-zero write time.
    EXPECT_NE(0u, written.dwLowDateTime | written.dwHighDateTime);
    // A wildcard pattern counts as existing when any file matches it.
    EXPECT_TRUE(fileExists((dir8 + "\\*.txt").c_str()));   // wildcards match
    removeTree(dir);
}

TEST(Files, ExeExtension) {
    EXPECT_TRUE(hasExeExtension("a.exe"));
    EXPECT_TRUE(hasExeExtension("C:\\x\\SETUP.EXE"));
    EXPECT_TRUE(hasExeExtension("a.ExE"));
    // At least one character must come before ".exe", and the match ignores case.
    EXPECT_FALSE(hasExeExtension(".exe"));
    EXPECT_FALSE(hasExeExtension("a.exe.txt"));
    EXPECT_FALSE(hasExeExtension("aexe"));
}

TEST(Files, ListingKeepsOnlyTheRealExtension) {
    std::wstring dir = makeScratchDirectory(L"list");
    for (const wchar_t* name : {L"a.jar", L"B.JAR", L"x.jarx", L"lib.jar_old", L"c.txt", L"long name.jar"})
        ASSERT_TRUE(writeFileBytes(dir + L"\\" + name, "x"));
    std::string dir8 = toUtf8(dir);
    // The extension is accepted with or without its dot, matched without regard to case against
    // the last extension only.
    for (const char* extension : {"jar", ".jar"}) {
        std::vector<std::string> names;
        EXPECT_EQ(3, listFilesWithExtension(dir8.c_str(), extension, names)) << extension;
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::string>{"B.JAR", "a.jar", "long name.jar"}), names);
    }
    std::vector<std::string> untouched = {"before"};
    // With no match the count is 0 and existing entries stay; found names are appended.
    EXPECT_EQ(0, listFilesWithExtension(dir8.c_str(), "zip", untouched));
    EXPECT_EQ(1u, untouched.size());
    removeTree(dir);
}

TEST(EmptyDirectory, CollectsWhatItCannotDelete) {
    std::wstring dir = makeScratchDirectory(L"empty");
    std::string dir8 = toUtf8(dir);
    CreateDirectoryW((dir + L"\\sub").c_str(), nullptr);
    CreateDirectoryW((dir + L"\\sub\\deeper").c_str(), nullptr);
    CreateDirectoryW((dir + L"\\emptysub").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(dir + L"\\a.txt", "a"));
    ASSERT_TRUE(writeFileBytes(dir + L"\\readonly.txt", "r"));
    ASSERT_TRUE(writeFileBytes(dir + L"\\sub\\b.txt", "b"));
    SetFileAttributesW((dir + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    // Depth 0: own files, and only empty subdirectories.
    std::vector<std::string> files, directories;
    // Depth 0: own deletable files go, empty subdirectories go, a non-empty subdirectory and the
    // read-only file are reported as leftovers.
    emptyDirectory(dir8.c_str(), &files, &directories, 0);
    EXPECT_EQ((std::vector<std::string>{dir8 + "\\readonly.txt"}), files);
    EXPECT_EQ((std::vector<std::string>{dir8 + "\\sub"}), directories);
    EXPECT_FALSE(fileExists((dir8 + "\\a.txt").c_str()));
    EXPECT_FALSE(fileExists((dir8 + "\\emptysub").c_str()));
    EXPECT_TRUE(fileExists((dir8 + "\\sub\\b.txt").c_str()));

    files.clear();
    directories.clear();
    SetFileAttributesW((dir + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    // With depth 2 the nested file and directories are deleted too, and nothing is left over.
    emptyDirectory((dir8 + "\\").c_str(), &files, &directories, 2);   // trailing backslash: no doubled one
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(directories.empty());
    EXPECT_TRUE(fileExists(dir8.c_str()));   // the directory itself stays
    EXPECT_TRUE(RemoveDirectoryW(dir.c_str()));

    // An empty path and a missing relative path add no leftovers.
    emptyDirectory("", &files, &directories, 5);
    emptyDirectory(".\\x", &files, &directories, 5);
    EXPECT_TRUE(files.empty());
}

TEST(EmptyDirectory, RemovesALinkWithoutFollowingIt) {
    // A symbolic link made on the Linux side shows as a reparse point under Wine.
    std::wstring dir = makeScratchDirectory(L"link");
    std::wstring target = makeScratchDirectory(L"target");
    ASSERT_TRUE(writeFileBytes(target + L"\\precious.txt", "keep"));
    char unixDir[MAX_PATH], unixTarget[MAX_PATH];
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // lookupFunction gives null outside Wine, which skips the test.
    auto toUnix = lookupFunction<ToUnix>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!toUnix) GTEST_SKIP() << "needs Wine to make the link";
    char* d = toUnix(dir.c_str());
    char* t = toUnix(target.c_str());
    // Copied into fixed buffers before the Wine-allocated strings are freed on the process heap.
    snprintf(unixDir, sizeof unixDir, "%s", d);
    snprintf(unixTarget, sizeof unixTarget, "%s", t);
    HeapFree(GetProcessHeap(), 0, d);
    HeapFree(GetProcessHeap(), 0, t);
    // Made through the host's ln; Win32 cannot make junctions under Wine 8.
    std::wstring command = L"/bin/ln -s " + std::wstring(unixTarget, unixTarget + strlen(unixTarget)) + L" " +
                           std::wstring(unixDir, unixDir + strlen(unixDir)) + L"/link";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // A host program's process handle may be signalled before the program is done.
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    // Polls every 10 ms, up to 5 s, until the link is visible.
    for (int i = 0; i < 500 && attributes == INVALID_FILE_ATTRIBUTES; ++i) {
        attributes = GetFileAttributesW((dir + L"\\link").c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) Sleep(10);
    }
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);

    std::vector<std::string> files, directories;
    // Depth 5 would reach into the target through the link if emptyDirectory followed it.
    emptyDirectory(toUtf8(dir).c_str(), &files, &directories, 5);
    EXPECT_TRUE(fileExists(toUtf8(target + L"\\precious.txt").c_str())) << "the link's target was emptied";
    EXPECT_TRUE(fileExists(toUtf8(target).c_str()));
    // The link itself is removed, or (Wine cannot remove a host symbolic link to a
    // directory) reported as left over; never emptied.
    bool linkGone = GetFileAttributesW((dir + L"\\link").c_str()) == INVALID_FILE_ATTRIBUTES;
    // A link that survives must be the one reported directory.
    if (!linkGone) EXPECT_EQ((std::vector<std::string>{toUtf8(dir) + "\\link"}), directories);
    else EXPECT_TRUE(directories.empty());
    EXPECT_TRUE(files.empty());
    removeTree(dir);
    removeTree(target);
}

}  // namespace

namespace {

// A configuration read from a launcher image written by the MediaBlock writer.
void loadTestConfig(const std::vector<std::pair<int, std::string>>& values) {
    MediaBlockSpec spec;
    for (const auto& [id, value] : values) addConfig(spec, id, value);
    std::wstring directory = makeScratchDirectory(L"config");
    std::wstring launcher = directory + L"\\configured.exe";
    std::string error;
    ASSERT_TRUE(writeLauncherWithBlock(std::filesystem::path(buildPath(L"tests/windows/core/core_probe.exe")),
                                       std::filesystem::path(launcher), spec, error))
        << error;
    loadConfigFrom(launcher.c_str());
}

TEST(NativeLibraryPath, PrependsTheConfiguredDirectoriesInBothCopies) {
    // One relative entry, one absolute entry with a doubled backslash, and an empty trailing
    // entry.
    loadTestConfig({{CFG_NATIVE_LIBRARY_DIRS, "lib;C:\\abs\\\\x;"}});
    SetEnvironmentVariableA("PATH", "C:\\old;D:\\older");
    setNativeLibraryPath();
    // The relative entry is joined with the launcher directory, the doubled backslash collapses,
    // the empty entry is dropped, and the old PATH follows.
    std::string expected = getLauncherDirectory() + "lib;C:\\abs\\x;C:\\old;D:\\older";
    char path[32767];
    ASSERT_NE(0u, GetEnvironmentVariableA("PATH", path, sizeof path));
    EXPECT_EQ(expected, path);
    ASSERT_NE(nullptr, getenv("PATH"));
    // Both the process environment and the C runtime's copy read by getenv must hold the new
    // value.
    EXPECT_EQ(expected, getenv("PATH"));   // the runtime's own copy
}

TEST(NativeLibraryPath, WithoutDirectoriesPathIsSetAgainUnchanged) {
    loadTestConfig({});
    // _putenv writes both copies, then SetEnvironmentVariableA changes only the process
    // environment, so the two differ.
    _putenv("PATH=stale");                       // the runtime's copy (and the process's)
    SetEnvironmentVariableA("PATH", "C:\\only");   // the process's alone
    ASSERT_STREQ("stale", getenv("PATH"));
    setNativeLibraryPath();
    char path[32767];
    ASSERT_NE(0u, GetEnvironmentVariableA("PATH", path, sizeof path));
    EXPECT_STREQ("C:\\only", path);
    // With no directories configured, the process value is still written into the runtime's copy,
    // replacing "stale".
    EXPECT_STREQ("C:\\only", getenv("PATH"));
}

}  // namespace
