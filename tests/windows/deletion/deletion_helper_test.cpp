// The deletion routine as the shipped programs run it: "temp.exe __qvl_windel <file>"
// on x64, "delhelper.exe <file>" on x86. No test here may lead to a reboot or to a
// question box: no "force_reboot", and no question text where a reboot could be needed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "deletion_fixture.h"
#include "media_block_writer.h"
#include "process_runner.h"
#include "test_paths.h"

namespace {

#ifdef QVL_ARCH_X64
// The setup launcher reads its configuration before it looks at the marker, so it
// runs as an installer does: with a configuration block appended.
std::wstring helperPath() {
    // Built once per test process: the launcher is copied into a fresh scratch directory with an
    // empty MediaBlockSpec block appended. ADD_FAILURE is not fatal, so after a write error the
    // path is still cached and returned, and every later launch of it fails on its own instead of
    // here.
    static const std::wstring path = [] {
        std::wstring installer = makeScratchDirectory(L"installer") + L"\\temp.exe";
        std::string error;
        if (!writeLauncherWithBlock(buildPath(L"windows/temp.exe"), installer, MediaBlockSpec{}, error))
            ADD_FAILURE() << error;
        return installer;
    }();
    return path;
}
// With this marker first, temp.exe runs the deletion routine on the parameters path that follows.
// runHelper puts it before every argument list, and tests that call runProcess directly copy it in
// themselves.
const std::vector<std::wstring> HELPER_MARKER = {L"__qvl_windel"};
#else
// On x86 the separate helper takes the parameters path as its first argument, so the prefix list
// is empty.
std::wstring helperPath() { return buildPath(L"windows/delhelper.exe"); }
const std::vector<std::wstring> HELPER_MARKER = {};
#endif

// Runs the given program with the marker followed by the arguments, and a 20 s default limit. A
// test that expects long retries passes a larger limit, as the sixty-sweep test does with 90 s.
ProcessResult runHelper(const std::wstring& program, const std::vector<std::wstring>& arguments,
                        DWORD timeoutMs = 20000) {
    std::vector<std::wstring> all = HELPER_MARKER;
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    return runProcess(program, all, options);
}

// Runs the shared helperPath(). Tests that copied the helper somewhere else use the overload
// above.
ProcessResult runHelper(const std::vector<std::wstring>& arguments, DWORD timeoutMs = 20000) {
    return runHelper(helperPath(), arguments, timeoutMs);
}

// Polls every 100 ms; the check after the loop catches a removal during the final Sleep. With
// 20000 ms this makes about 200 checks. A path that never existed gives true on the first check.
bool waitUntilGone(const std::wstring& path, DWORD timeoutMs) {
    for (ULONGLONG until = GetTickCount64() + timeoutMs; GetTickCount64() < until; Sleep(100)) {
        if (!pathExists(path)) return true;
    }
    return !pathExists(path);
}

// The self-deletion pauses with the system's timeout.exe; Wine has none, so ours goes
// into the prefix's system directory (system32 or syswow64, as this process sees it).
class SelfDeletion : public testing::Test {
protected:
    // Copies into a name suffixed with this process id, then moves it without
    // MOVEFILE_REPLACE_EXISTING, so two test processes never write the same timeout.exe at once.
    // If the move fails, the staged copy is dropped, and the final assertion accepts whichever
    // copy is in place.
    static void SetUpTestSuite() {
        wchar_t system[MAX_PATH];
        UINT length = GetSystemDirectoryW(system, MAX_PATH);
        ASSERT_GT(length, 0u);
        const std::wstring target = std::wstring(system, length) + L"\\timeout.exe";
        if (pathExists(target)) return;
        const std::wstring staged = target + L"." + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CopyFileW(buildPath(L"tests/windows/deletion/timeout.exe").c_str(), staged.c_str(), FALSE));
        if (!MoveFileExW(staged.c_str(), target.c_str(), 0)) DeleteFileW(staged.c_str());   // another test won
        ASSERT_TRUE(pathExists(target));
    }
};

// One row of the header table. prefixBytes is handed to writeParametersFile as raw bytes ahead of
// the lines, as the byte-order-mark row does. directory names the scratch directory the row works
// in, so the staging row can use a name without the qvld- prefix.
struct HeaderCase {
    const char* name;
    Lines lines;              // "<target>" stands for the file that the row lists
    int exitCode;
    const char* prefixBytes = "";
    const wchar_t* directory = L"rows";
};

TEST(DeletionHelper, ReadsChecksAndAlwaysRemovesTheParametersFile) {
    // half is 4095 units, so two such lines joined with one LF make 4095 + 1 + 4095 = 8191 units
    // and pass, while one more q makes 8192 and is refused. A lone line is limited with its CR
    // counted: 8189 units plus CR make 8190 and pass, 8190 plus CR make 8191 and fail.
    const std::wstring half(4095, L'q');
    const std::wstring T = L"<target>";
    const HeaderCase cases[] = {
        {"minimal valid file", {L"", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", T, L""}, 0},
        {"cleanup_staging_directory as the last line", {L"", L"cleanup_staging_directory"}, 1},
        {"misspelt mode", {L"", L"no-reboot-deletion", L"EOSMARKER", L"EOSMARKER", T, L""}, 1},
        {"no empty line after the second marker", {L"", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", T}, 1},
        {"joined text of 8191 units", {L"", L"no_reboot_deletion", half, half, L"EOSMARKER", L"EOSMARKER", T, L""}, 0},
        {"joined text of 8192 units",
         {L"", L"no_reboot_deletion", half + L"q", half, L"EOSMARKER", L"EOSMARKER", T, L""}, 1},
        {"line of 8190 units with its CR",
         {L"", L"no_reboot_deletion", std::wstring(8189, L'q'), L"EOSMARKER", L"EOSMARKER", T, L""}, 0},
        {"line of 8191 units with its CR",
         {L"", L"no_reboot_deletion", std::wstring(8190, L'q'), L"EOSMARKER", L"EOSMARKER", T, L""}, 1},
        {"a text line that begins with the marker",
         {L"", L"no_reboot_deletion", L"EOSMARKER and more", L"EOSMARKER", L"EOSMARKER", T, L""}, 0},
        // The mark joins the semaphore name, which then names nothing: no wait.
        {"byte-order mark", {L"<held semaphore>", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", T, L""}, 0,
         "\xff\xfe"},
        {"staging directory outside a qvld- directory",
         {L"", L"cleanup_staging_directory", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", T, L""}, 1,
         "", L"stage-1234"},
    };
    // Held for the whole loop. In the byte-order-mark row, the first line read is the mark
    // followed by this name, so the helper looks for an object that does not exist and goes on at
    // once. Had it reached this held semaphore instead, it would wait past the 20 s limit and the
    // timedOut assertion would fail.
    const std::wstring heldName = L"Local\\qvl-deletion-bom-" + std::to_wstring(GetCurrentProcessId());
    HANDLE held = CreateSemaphoreW(nullptr, 1, 1, heldName.c_str());
    ASSERT_TRUE(held);
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring directory = makeScratchDirectory(c.directory);
        const std::wstring target = directory + L"\\target.txt", parameters = directory + L"\\parameters";
        ASSERT_TRUE(createFileWithText(target));
        Lines lines = c.lines;
        // Placeholders become this row's real target path and the held semaphore's name before the
        // file is written.
        for (std::wstring& line : lines) {
            if (line == T) line = target;
            if (line == L"<held semaphore>") line = heldName;
        }
        ASSERT_TRUE(writeParametersFile(parameters, lines, c.prefixBytes));

        // Every row, accepted or refused, must remove the parameters file. The target survives
        // exactly when the exit code is nonzero, so a refused header deletes nothing.
        ProcessResult result = runHelper({parameters});
        ASSERT_TRUE(result.started);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(static_cast<DWORD>(c.exitCode), result.exitCode);
        EXPECT_FALSE(pathExists(parameters));
        EXPECT_EQ(c.exitCode != 0, pathExists(target));
    }
    CloseHandle(held);
}

TEST(DeletionHelper, WaitsUntilTheLauncherSemaphoreHasGone) {
    const std::wstring directory = makeScratchDirectory(L"held");
    const std::wstring target = directory + L"\\target.txt", parameters = directory + L"\\parameters";
    ASSERT_TRUE(createFileWithText(target));
    const std::wstring name = L"Local\\qvl-deletion-held-" + std::to_wstring(GetCurrentProcessId());
    Lines lines = parametersHeader(name, L"no_reboot_deletion");
    lines.insert(lines.end(), {target, L""});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    // This process plays the launcher: it holds the semaphore, and checks that the
    // target is still there just before it lets go.
    HANDLE held = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    ASSERT_TRUE(held);
    // Set by the helper thread after runHelper returns. It is read here to show that the helper is
    // still waiting while the semaphore is held.
    std::atomic<bool> finished{false};
    ProcessResult result;
    std::thread helper([&] {
        result = runHelper({parameters});
        finished = true;
    });
    // The file goes before the wait: the signal the launcher waits for.
    EXPECT_TRUE(waitUntilGone(parameters, 30000));
    // Gives a helper that skipped the wait a full second to delete the target and return. A target
    // still present and finished still false show that it is blocked.
    Sleep(1000);
    EXPECT_TRUE(pathExists(target));
    EXPECT_FALSE(finished);
    // Closing this process's handle, the only one it holds, lets the named object go away. The
    // helper must then delete the target and exit with 0 within runHelper's 20 s limit.
    CloseHandle(held);
    helper.join();
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_FALSE(pathExists(target));
}

TEST(DeletionHelper, DeletesEntriesOnceTheyAreReleased) {
    const std::wstring directory = makeScratchDirectory(L"release");
    const std::wstring readOnly = directory + L"\\read-only.txt", inUse = directory + L"\\in-use.dll";
    const std::wstring subdirectory = directory + L"\\sub";
    ASSERT_TRUE(createFileWithText(readOnly) && createFileWithText(inUse));
    ASSERT_TRUE(CreateDirectoryW(subdirectory.c_str(), nullptr));
    // The read-only attribute and the open handle below keep these two files from being deleted
    // until both blocks are lifted, several sweeps later.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE hold = holdOpen(inUse);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    const std::wstring parameters = directory + L"\\parameters";
    // The parent is listed before its child: it goes in a later sweep.
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    // One file list ended by an empty line, then the directories. directory holds every other
    // entry and the parameters file, so it can go only after subdirectory and both files are gone.
    lines.insert(lines.end(), {readOnly, inUse, L"", directory, L"", subdirectory});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    ProcessResult result;
    std::thread helper([&] { result = runHelper({parameters}); });
    EXPECT_TRUE(waitUntilGone(parameters, 30000));
    Sleep(1500);   // a few sweeps

    // Both blocked files survive the early sweeps, which shows that the helper retries instead of
    // failing at once.
    EXPECT_TRUE(pathExists(readOnly));
    EXPECT_TRUE(pathExists(inUse));
    // Lifting both blocks must let a later sweep delete them. The whole run, including the time
    // already slept, must fit within runHelper's 20 s limit.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    CloseHandle(hold);
    helper.join();
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_FALSE(pathExists(directory));
}

TEST(DeletionHelper, GivesUpOnAFileThatStaysInUseAfterSixtySweeps) {
    const std::wstring directory = makeScratchDirectory(L"in-use");
    const std::wstring inUse = directory + L"\\in-use.dll", parameters = directory + L"\\parameters";
    ASSERT_TRUE(createFileWithText(inUse));
    HANDLE hold = holdOpen(inUse);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    lines.insert(lines.end(), {inUse, L""});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    ULONGLONG started = GetTickCount64();
    // 90 s, so that runProcess does not stop a helper that spends about 30 s in its pauses.
    ProcessResult result = runHelper({parameters}, 90000);
    ULONGLONG elapsed = GetTickCount64() - started;
    // Closed only after the run, so the file stays in use for every sweep.
    CloseHandle(hold);
    ASSERT_FALSE(result.timedOut);
    // Giving up still exits with 0. In no_reboot_deletion mode the file is neither deleted nor
    // scheduled for deletion at reboot.
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_GE(elapsed, 29000u);   // 59 pauses of half a second
    EXPECT_LT(elapsed, 80000u);
    EXPECT_TRUE(pathExists(inUse));
    EXPECT_FALSE(isPendingDeletion(inUse));
}

TEST(DeletionHelper, TakesAQuotedPathWithBlanksAsOneArgumentAndIgnoresMore) {
    const std::wstring directory = makeScratchDirectory(L"with blanks");
    // Both the scratch directory and the parameters file name contain blanks, so the path reaches
    // the helper intact only as a single argument.
    const std::wstring target = directory + L"\\target file.txt", parameters = directory + L"\\the parameters";
    ASSERT_TRUE(createFileWithText(target));
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    lines.insert(lines.end(), {target, L""});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    // The two extra arguments, one of them with a blank, must neither fail the run nor be read as
    // parameters files.
    ProcessResult result = runHelper({parameters, L"ignored", L"C:\\also ignored"});
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_FALSE(pathExists(target));
    EXPECT_FALSE(pathExists(parameters));
}

TEST(DeletionHelper, TakesARelativeParametersPathFromItsOwnDirectory) {
    const std::wstring directory = makeScratchDirectory(L"relative");
    const std::wstring elsewhere = makeScratchDirectory(L"elsewhere");
    const std::wstring helper = directory + L"\\helper.exe";
    // A private copy of the helper, so that its own directory differs from the working directory.
    ASSERT_TRUE(CopyFileW(helperPath().c_str(), helper.c_str(), FALSE));
    const std::wstring target = directory + L"\\target.txt";
    ASSERT_TRUE(createFileWithText(target));
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    lines.insert(lines.end(), {target, L""});
    ASSERT_TRUE(writeParametersFile(directory + L"\\parameters", lines));
    // Both places get the same lines. Only which parameters file disappears shows where the
    // relative name was resolved.
    ASSERT_TRUE(writeParametersFile(elsewhere + L"\\parameters", lines));

    std::vector<std::wstring> arguments = HELPER_MARKER;
    arguments.push_back(L"parameters");
    ProcessOptions options;
    options.workingDirectory = elsewhere;
    // Started in elsewhere with the bare name parameters. The copy in the helper's directory must
    // be used and removed, and the one in the working directory kept.
    ProcessResult result = runProcess(helper, arguments, options);
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_FALSE(pathExists(directory + L"\\parameters"));
    EXPECT_TRUE(pathExists(elsewhere + L"\\parameters"));
    EXPECT_FALSE(pathExists(target));
}

// No log is asked for: neither the routine nor the start-up before it may leave a file
// in the temporary directory.
TEST(DeletionHelper, LeavesNothingInTheTemporaryDirectory) {
    const std::wstring directory = makeScratchDirectory(L"no-log");
    const std::wstring temp = directory + L"\\temp";
    // Empty at the start, and handed to the child as its temporary directory through
    // options.tempDirectory.
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    const std::wstring target = directory + L"\\target.txt", parameters = directory + L"\\parameters";
    ASSERT_TRUE(createFileWithText(target));
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    lines.insert(lines.end(), {target, L""});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    std::vector<std::wstring> arguments = HELPER_MARKER;
    arguments.push_back(parameters);
    ProcessOptions options;
    options.tempDirectory = temp;
    options.environment[L"QUARVEL_LOG"] = std::nullopt;
    options.environment[L"TOBRIN_LOG"] = std::nullopt;
    ProcessResult result = runProcess(helperPath(), arguments, options);
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_FALSE(pathExists(target));
    // RemoveDirectoryW succeeds only on an empty directory, so success shows that nothing was
    // written there, and it also removes the directory.
    EXPECT_TRUE(RemoveDirectoryW(temp.c_str())) << "the temporary directory is not empty";
}

#ifndef QVL_ARCH_X64
// x86 only: started without any argument, the helper exits with 1.
TEST(DeletionHelper, WithoutArgumentGivesOne) {
    ProcessResult result = runProcess(helperPath(), {});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(1u, result.exitCode);
}
#endif

// The helper runs from inside a qvld- staging directory that also holds the parameters file. The
// target lies outside it, in parent.
TEST_F(SelfDeletion, RemovesTheHelperAndItsStagingDirectory) {
    const std::wstring parent = makeScratchDirectory(L"self");
    const std::wstring staging = parent + L"\\qvld-s3lf0001";
    ASSERT_TRUE(CreateDirectoryW(staging.c_str(), nullptr));
    const std::wstring helper = staging + L"\\qvld_helper.exe";
    ASSERT_TRUE(CopyFileW(helperPath().c_str(), helper.c_str(), FALSE));
    const std::wstring target = parent + L"\\leftover.txt", parameters = staging + L"\\parameters";
    ASSERT_TRUE(createFileWithText(target));
    Lines lines = {L"", L"self_delete_executable", L"cleanup_staging_directory", L"no_reboot_deletion",
                   L"EOSMARKER", L"EOSMARKER", target, L""};
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    ProcessResult result = runHelper(helper, {parameters});
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_FALSE(pathExists(target));
    // The helper and its staging directory can go only after the helper has exited, during the
    // pause taken with timeout.exe, hence the wait. parent must stay, since only the staging
    // directory is cleaned up.
    EXPECT_TRUE(waitUntilGone(staging, 20000));
    EXPECT_TRUE(pathExists(parent));
}

TEST_F(SelfDeletion, RemovesTheHelperAloneWithoutStagingDirectory) {
    const std::wstring directory = makeScratchDirectory(L"plain");
    // The helper sits in a directory without the qvld- prefix, and cleanup_staging_directory is
    // not given, so only the executable itself may disappear.
    const std::wstring helper = directory + L"\\qvldhelp.exe";
    ASSERT_TRUE(CopyFileW(helperPath().c_str(), helper.c_str(), FALSE));
    const std::wstring parameters = directory + L"\\parameters";
    Lines lines = {L"", L"self_delete_executable", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", L""};
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    ProcessResult result = runHelper(helper, {parameters});
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_TRUE(waitUntilGone(helper, 20000));
    EXPECT_TRUE(pathExists(directory));
}

}  // namespace
