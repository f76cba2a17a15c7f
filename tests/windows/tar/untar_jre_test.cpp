// untarJre in the launcher: current directory, failures before the walk, the cancel
// flag, and the end of the process for a file that cannot be created.
#include <gtest/gtest.h>
#include <windows.h>

#include "errors.h"
#include "process_runner.h"
#include "tar_reader.h"
#include "tar_test_helpers.h"

namespace {

struct DirectoryScope {
    std::wstring saved = currentDirectory();
    explicit DirectoryScope(const std::wstring& directory) { SetCurrentDirectoryW(directory.c_str()); }
    ~DirectoryScope() { SetCurrentDirectoryW(saved.c_str()); }
};

TEST(UntarJre, UnpacksIntoARelativeTargetAndRestoresTheDirectory) {
    std::wstring scratch = makeScratchDirectory(L"untar");
    ASSERT_TRUE(CreateDirectoryW((scratch + L"\\jre").c_str(), nullptr));
    {
        DirectoryScope inScratch(scratch);
        // The archive's entries start with jre/, so unpacking into the relative target jre puts
        // them under jre\jre.
        EXPECT_TRUE(untarJre(narrowPath(tarFixture(L"runtime.tar.gz")).c_str(), "jre", nullptr, 0));
        // untarJre has put the current directory back by the time it returns.
        EXPECT_EQ(scratch, currentDirectory());
    }
    EXPECT_EQ(70000u, readFileBytes(scratch + L"\\jre\\jre\\bin\\hard.dll").size());
    EXPECT_TRUE(pathExists(scratch + L"\\jre\\jre\\lib\\rt.jar"));
    EXPECT_TRUE(removeTree(scratch));
}

TEST(UntarJre, FailsWithoutArchiveOrTargetAndKeepsTheDirectory) {
    std::wstring scratch = makeScratchDirectory(L"untar-fail");
    DirectoryScope inScratch(scratch);
    // The three failures: no archive, no target directory, and an archive that ends without its
    // end block; the current directory is unchanged after each.
    EXPECT_FALSE(untarJre("missing.tar.gz", ".", nullptr, 0));
    EXPECT_FALSE(untarJre(narrowPath(tarFixture(L"runtime.tar.gz")).c_str(), "no-such-dir", nullptr, 0));
    EXPECT_FALSE(untarJre(narrowPath(tarFixture(L"no-end.tar.gz")).c_str(), ".", nullptr, 0));
    EXPECT_EQ(scratch, currentDirectory());
    EXPECT_FALSE(pathExists(scratch + L"\\jre"));
}

TEST(UntarJre, StopsAtTheCancelFlag) {
    std::wstring scratch = makeScratchDirectory(L"untar-cancel");
    // The cancel flag is set before the call: the result is still true, file0.txt is created but
    // left empty and file1.txt never appears.
    setCancelled();
    EXPECT_TRUE(untarJre(narrowPath(tarFixture(L"many.tar.gz")).c_str(), narrowPath(scratch).c_str(), nullptr, 0));
    EXPECT_EQ(0u, readFileBytes(scratch + L"\\file0.txt").size());
    EXPECT_FALSE(pathExists(scratch + L"\\file1.txt"));
}

TEST(UntarJre, FileThatCannotBeCreatedEndsTheProcess) {
    std::wstring scratch = makeScratchDirectory(L"untar-orphan");
    std::wstring temp = scratch + L"\\temp";
    CreateDirectoryW(temp.c_str(), nullptr);
    ProcessOptions options;
    options.tempDirectory = temp;
    options.environment[L"QUARVEL_LOG"] = L"yes";
    // Run in a child process because this failure ends the process; the test expects exit code 1,
    // the ERROR line in the native log and neither untaring JRE line.
    ProcessResult result = runProcess(buildPath(L"tests/windows/tar/tar_child.exe"),
                                      {L"untar", tarFixture(L"orphan-file.tar.gz"), scratch, L"0"}, options);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(1u, result.exitCode);
    std::string log = readLauncherLog(temp);
    EXPECT_NE(std::string::npos, log.find("ERROR: Could not open file missing\\one.txt")) << log;
    EXPECT_EQ(std::string::npos, log.find("untaring JRE was")) << log;
}

}  // namespace
