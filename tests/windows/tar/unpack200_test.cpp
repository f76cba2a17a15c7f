// The unpack200 runner against a stand-in tool in a fake runtime's bin directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "native_log.h"
#include "process_runner.h"
#include "tar_test_helpers.h"
#include "unpack200.h"

namespace {

// A Java home with bin\unpack200.exe (the stand-in), lib and lib\ext.
void makeRuntime(const std::wstring& home) {
    // The empty suffix makes home itself first; CreateDirectoryW makes one level only, so parents
    // come before children, and failures such as an existing directory are not checked.
    for (const wchar_t* sub : {L"", L"\\bin", L"\\lib", L"\\lib\\ext"})
        CreateDirectoryW((home + sub).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(buildPath(L"tests/windows/tar/unpack200_standin.exe").c_str(),
                          (home + L"\\bin\\unpack200.exe").c_str(), FALSE));
}

// The stand-in's recorded calls, sorted (the enumeration order is the file system's).
std::vector<std::string> toolCalls(const std::wstring& home) {
    std::istringstream text(readFileBytes(home + L"\\bin\\unpack200-calls.txt"));
    std::vector<std::string> calls;
    for (std::string line; std::getline(text, line);) calls.push_back(line);
    std::sort(calls.begin(), calls.end());
    return calls;
}

// This process's native log so far (each test case runs in a process of its own).
std::string logSoFar() {
    // An empty path from handOverLogFile is read as an empty log.
    std::wstring path = handOverLogFile();
    return path.empty() ? "" : readFileBytes(path);
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits all count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct DirectoryScope {
    // saved is filled by its initializer before the constructor body changes directory, and the
    // destructor goes back to it when the scope ends.
    std::wstring saved = currentDirectory();
    explicit DirectoryScope(const std::wstring& directory) { SetCurrentDirectoryW(directory.c_str()); }
    ~DirectoryScope() { SetCurrentDirectoryW(saved.c_str()); }
};

TEST(Unpack200, RestoresMissingJarsAndKeepsPacksThatFailed) {
    std::wstring scratch = makeScratchDirectory(L"unpack");
    std::wstring home = scratch + L"\\jre";
    makeRuntime(home);
    writeFileBytes(home + L"\\lib\\a.jar.pack", "ok");                // tool removes the pack (-r)
    writeFileBytes(home + L"\\lib\\ext\\b.jar.pack", "ok-keep");      // the runner removes it
    writeFileBytes(home + L"\\lib\\c.jar", "present");
    writeFileBytes(home + L"\\lib\\c.jar.pack", "ok");                // jar present: left alone
    writeFileBytes(home + L"\\lib\\d.jar.pack", "fail");              // no jar: pack is the only copy
    writeFileBytes(home + L"\\lib\\e.jar.pack", "partial");           // jar written, tool failed
    writeFileBytes(home + L"\\lib\\notes.pack", "ok");                // not a packed jar
    {
        DirectoryScope inScratch(scratch);
        // Paths handed to the tool are built from the relative home given here, as the recorded
        // calls show; c.jar.pack and notes.pack lead to no call, the first because c.jar exists,
        // the second because it does not end in .jar.pack.
        unpackJreJars("jre");
        unpackJreJars("jre\\jre");   // the nested home is absent here
    }
    EXPECT_EQ((std::vector<std::string>{"-r|jre\\lib\\a.jar.pack|jre\\lib\\a.jar",
                                        "-r|jre\\lib\\d.jar.pack|jre\\lib\\d.jar",
                                        "-r|jre\\lib\\e.jar.pack|jre\\lib\\e.jar",
                                        "-r|jre\\lib\\ext\\b.jar.pack|jre\\lib\\ext\\b.jar"}),
              toolCalls(home));
    EXPECT_EQ("unpacked from ok", readFileBytes(home + L"\\lib\\a.jar"));
    EXPECT_FALSE(pathExists(home + L"\\lib\\a.jar.pack"));
    EXPECT_EQ("unpacked from ok-keep", readFileBytes(home + L"\\lib\\ext\\b.jar"));
    EXPECT_FALSE(pathExists(home + L"\\lib\\ext\\b.jar.pack"));
    EXPECT_EQ("present", readFileBytes(home + L"\\lib\\c.jar"));
    EXPECT_TRUE(pathExists(home + L"\\lib\\c.jar.pack"));
    EXPECT_FALSE(pathExists(home + L"\\lib\\d.jar"));
    EXPECT_EQ("fail", readFileBytes(home + L"\\lib\\d.jar.pack"));
    // Packs whose run failed are kept, whether or not the tool left a jar behind.
    EXPECT_EQ("partial", readFileBytes(home + L"\\lib\\e.jar.pack"));
    EXPECT_TRUE(pathExists(home + L"\\lib\\notes.pack"));
    std::string log = logSoFar();
    // The second call, on an absent home, added no Unpacking JRE lines, so each marker appears
    // once.
    EXPECT_EQ(1u, countOf(log, "] Unpacking JRE\r\n")) << log;
    EXPECT_EQ(1u, countOf(log, "] Unpacking JRE done\r\n")) << log;
    EXPECT_EQ(1u, countOf(log, "checking jre\\lib\\c.jar\r\n")) << log;
    EXPECT_EQ(1u, countOf(log, "unpack200 did not restore jre\\lib\\d.jar (exit code 1)")) << log;
    EXPECT_EQ(1u, countOf(log, "unpack200 did not restore jre\\lib\\e.jar (exit code 2)")) << log;
    EXPECT_TRUE(removeTree(scratch));
}

TEST(Unpack200, NestedRuntimeWithBlanksInItsPath) {
    std::wstring scratch = makeScratchDirectory(L"unpack-nested");
    std::wstring outer = scratch + L"\\my jre";
    CreateDirectoryW(outer.c_str(), nullptr);
    std::wstring home = outer + L"\\jre";
    makeRuntime(home);
    writeFileBytes(home + L"\\lib\\ext\\x y.jar.pack", "ok");
    std::string outerPath = narrowPath(outer);
    unpackJreJars(outerPath.c_str());   // no lib here: nothing to do
    unpackJreJars((outerPath + "\\jre").c_str());
    std::string homePath = outerPath + "\\jre";
    // The whole path with its blanks arrives as a single argument; a split at the blank would have
    // put more | marks in the recorded line.
    EXPECT_EQ(std::vector<std::string>{"-r|" + homePath + "\\lib\\ext\\x y.jar.pack|" + homePath +
                                       "\\lib\\ext\\x y.jar"},
              toolCalls(home));
    EXPECT_EQ("unpacked from ok", readFileBytes(home + L"\\lib\\ext\\x y.jar"));
    EXPECT_TRUE(removeTree(scratch));
}

TEST(Unpack200, StartsNoToolWithoutWork) {
    std::wstring scratch = makeScratchDirectory(L"unpack-idle");
    std::wstring home = scratch + L"\\jre";
    makeRuntime(home);
    writeFileBytes(home + L"\\lib\\rt.jar", "jar");
    writeFileBytes(home + L"\\lib\\ext\\z.jar", "jar");
    writeFileBytes(home + L"\\lib\\ext\\z.jar.pack", "ok");
    std::string homePath = narrowPath(home);
    unpackJreJars(homePath.c_str());
    unpackPackFile(homePath.c_str(), (homePath + "\\lib\\rt.jar").c_str());          // not ".pack"
    unpackPackFile(homePath.c_str(), (homePath + "\\lib\\gone.jar.pack").c_str());   // missing
    unpackPackFile(homePath.c_str(), ".pack");
    // rt.jar exists, so it must be the call logged as an invalid pack path, and the missing
    // gone.jar.pack and the bare .pack give the two doesn't-exist lines; no tool ran, as no calls
    // file was written.
    EXPECT_FALSE(pathExists(home + L"\\bin\\unpack200-calls.txt"));
    EXPECT_TRUE(pathExists(home + L"\\lib\\ext\\z.jar.pack"));
    std::string log = logSoFar();
    EXPECT_EQ(1u, countOf(log, "checking " + homePath + "\\lib\\ext\\z.jar\r\n")) << log;
    EXPECT_EQ(0u, countOf(log, "Unpacking JRE")) << log;
    EXPECT_EQ(1u, countOf(log, "invalid pack path")) << log;
    EXPECT_EQ(2u, countOf(log, "pack path doesn't exists")) << log;
    EXPECT_TRUE(removeTree(scratch));
}

TEST(Unpack200, ToolThatCannotStartEndsTheProcess) {
    std::wstring scratch = makeScratchDirectory(L"unpack-notool");
    std::wstring temp = scratch + L"\\temp";
    CreateDirectoryW(temp.c_str(), nullptr);
    CreateDirectoryW((scratch + L"\\lib").c_str(), nullptr);
    writeFileBytes(scratch + L"\\lib\\a.jar.pack", "ok");
    ProcessOptions options;
    options.tempDirectory = temp;
    // QUARVEL_LOG is set so the child writes the native log that readLauncherLog then finds in
    // temp.
    options.environment[L"QUARVEL_LOG"] = L"yes";
    ProcessResult result = runProcess(buildPath(L"tests/windows/tar/tar_child.exe"),
                                      {L"unpack", scratch, scratch + L"\\lib\\a.jar.pack"}, options);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(1u, result.exitCode);
    std::string log = readLauncherLog(temp);
    EXPECT_NE(std::string::npos, log.find("could not create unpack process")) << log;
    EXPECT_EQ(std::string::npos, log.find("unpack done")) << log;
    EXPECT_TRUE(pathExists(scratch + L"\\lib\\a.jar.pack"));
}

}  // namespace
