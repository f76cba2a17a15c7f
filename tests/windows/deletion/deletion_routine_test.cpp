// The whole routine in this process, on the real file system and registry. Rebooting,
// the question and the warning are recorded instead (a real reboot would end every
// process of the Wine prefix), and the pause between sweeps is skipped.
#include <gtest/gtest.h>

#include <thread>

#include "deletion_fixture.h"
#include "deletion_routine.h"
#include "deletion_semaphore.h"
#include "registry_guard.h"
#include "test_paths.h"

namespace {

// events keeps the recorded calls in call order, so a test can check which calls happened, or that
// none did. pauses counts the skipped pauses between sweeps.
struct Recorded {
    std::vector<std::wstring> events;
    int pauses = 0;
};

// Starts from systemDeletionOperations, so deleting and scheduling stay real. Only the pause,
// reboot, question, warning and self-deletion are replaced with recorders. rebootNow and
// askToReboot both return false.
DeletionOperations recordingOperations(Recorded& recorded) {
    DeletionOperations operations = systemDeletionOperations();
    operations.pauseBetweenSweeps = [&recorded] { ++recorded.pauses; };
    operations.rebootNow = [&recorded] {
        recorded.events.push_back(L"reboot");
        return false;
    };
    operations.askToReboot = [&recorded](const std::wstring& question) {
        recorded.events.push_back(L"ask " + question);
        return false;
    };
    operations.showRebootFailure = [&recorded](const std::wstring& text) { recorded.events.push_back(L"warn " + text); };
    operations.startSelfDeletion = [&recorded](const std::wstring& path, bool staging) {
        recorded.events.push_back(L"self-delete " + path + (staging ? L" with staging" : L""));
    };
    return operations;
}

class DeletionRoutine : public testing::Test {
protected:
    // Each test gets its own scratch directory. TMP and TEMP are set in this process, so the
    // routine, running in-process, puts its marker where tempFiles can list it.
    void SetUp() override {
        scratch = makeScratchDirectory(L"routine");
        ASSERT_FALSE(scratch.empty());
        // The marker file goes to the temporary directory: give it one of its own.
        temp = scratch + L"\\temp";
        ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
        SetEnvironmentVariableW(L"TMP", temp.c_str());
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
    }
    // Returns the full paths of the files directly in temp. Directories, including . and .., are
    // left out, and a temp that cannot be listed gives an empty list.
    std::vector<std::wstring> tempFiles() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((temp + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(temp + L"\\" + data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }
    std::wstring scratch;
    std::wstring temp;
    RegistryGuard registry;
};

TEST_F(DeletionRoutine, RebootDeletionSchedulesALeftoverFileAndLeavesTheMarker) {
    const std::wstring locked = scratch + L"\\locked.dll", freed = scratch + L"\\free.txt";
    ASSERT_TRUE(createFileWithText(locked) && createFileWithText(freed));
    HANDLE hold = holdOpen(locked);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    const std::wstring parameters = scratch + L"\\parameters";
    // reboot_deletion mode, with Boot? as the question and no failure text. locked stays in use
    // for the whole run.
    Lines lines = {L"", L"reboot_deletion", L"Boot?", L"EOSMARKER", L"EOSMARKER", locked, freed, L""};
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    Recorded recorded;
    EXPECT_EQ(0, runDeletionRoutine(parameters, recordingOperations(recorded)));
    // The hold is released only after the routine returns, so locked fails in every sweep.
    CloseHandle(hold);

    EXPECT_FALSE(pathExists(parameters));
    EXPECT_FALSE(pathExists(freed));
    EXPECT_TRUE(pathExists(locked));
    EXPECT_TRUE(isPendingDeletion(locked));
    // Sixty sweeps with a pause between each pair give 59 pauses before the leftover is scheduled.
    EXPECT_EQ(59, recorded.pauses);
    EXPECT_TRUE(recorded.events.empty());   // a question of 5 characters is no question

    std::vector<std::wstring> markers = tempFiles();
    // Exactly one marker file is created. It is itself scheduled for deletion at reboot, and its
    // path is stored under both HKLM and HKCU.
    ASSERT_EQ(1u, markers.size());
    EXPECT_TRUE(isPendingDeletion(markers[0]));
    EXPECT_EQ(markers[0], rebootCheckFile(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(markers[0], rebootCheckFile(HKEY_CURRENT_USER));
}

// Runs "reboot_deletion" with one file that stays in use, so that a reboot is needed.
std::wstring runWithLockedLeftover(const std::wstring& scratch) {
    // This helper returns a value, so gtest ASSERT macros cannot be used in it. Its setup steps go
    // unchecked and the routine's result is ignored, which leaves the checks to the caller.
    const std::wstring locked = scratch + L"\\locked.dll";
    createFileWithText(locked);
    HANDLE hold = holdOpen(locked);
    Lines lines = parametersHeader(L"", L"reboot_deletion");
    lines.insert(lines.end(), {locked, L""});
    writeParametersFile(scratch + L"\\parameters", lines);
    Recorded recorded;
    runDeletionRoutine(scratch + L"\\parameters", recordingOperations(recorded));
    CloseHandle(hold);
    return locked;
}

TEST_F(DeletionRoutine, WithoutAUniqueNameTheMarkerIsCreatedUnderAFormedName) {
    // Too long for GetTempFileNameW (at most MAX_PATH - 14), short enough for the file.
    std::wstring longTemp = scratch + L"\\";
    // Pads the whole path to 248 units.
    longTemp += std::wstring(248 - longTemp.size(), L'd');
    ASSERT_TRUE(CreateDirectoryW(longTemp.c_str(), nullptr));
    // temp is switched, so that tempFiles lists the long directory.
    temp = longTemp;
    // Only TMP changes. The temporary path is looked up from TMP before TEMP, so TEMP still naming
    // the old directory does not matter.
    SetEnvironmentVariableW(L"TMP", longTemp.c_str());

    const std::wstring locked = runWithLockedLeftover(scratch);
    EXPECT_TRUE(isPendingDeletion(locked));
    std::vector<std::wstring> markers = tempFiles();
    ASSERT_EQ(1u, markers.size());
    // The fallback name lies directly in longTemp and starts with tbn.
    EXPECT_EQ(0u, markers[0].find(longTemp + L"\\tbn"));
    EXPECT_TRUE(isPendingDeletion(markers[0]));
    EXPECT_EQ(markers[0], rebootCheckFile(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(markers[0], rebootCheckFile(HKEY_CURRENT_USER));
}

TEST_F(DeletionRoutine, NoMarkerFileMeansNoRebootCheckValue) {
    // Neither a unique nor a formed name can be created below a missing parent.
    const std::wstring unusable = scratch + L"\\missing\\temp";
    SetEnvironmentVariableW(L"TMP", unusable.c_str());

    const std::wstring locked = runWithLockedLeftover(scratch);
    EXPECT_TRUE(isPendingDeletion(locked));
    // The routine does not create the missing directories. The locked file is still scheduled, but
    // nothing is stored under either key.
    EXPECT_FALSE(pathExists(unusable));
    EXPECT_EQ(L"", rebootCheckFile(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(L"", rebootCheckFile(HKEY_CURRENT_USER));
}

TEST_F(DeletionRoutine, ALeftoverDirectoryIsScheduledWithoutMarker) {
    const std::wstring directory = scratch + L"\\kept";
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    ASSERT_TRUE(createFileWithText(directory + L"\\unlisted"));   // keeps it from going
    const std::wstring parameters = scratch + L"\\parameters";
    Lines lines = parametersHeader(L"", L"reboot_deletion");
    // An empty file list, then the directory as the only directory entry.
    lines.insert(lines.end(), {L"", directory});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    Recorded recorded;
    EXPECT_EQ(0, runDeletionRoutine(parameters, recordingOperations(recorded)));
    // A leftover directory is scheduled without a marker, a registry value, a question or a
    // warning.
    EXPECT_TRUE(isPendingDeletion(directory));
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(L"", rebootCheckFile(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(L"", rebootCheckFile(HKEY_CURRENT_USER));
    EXPECT_TRUE(recorded.events.empty());
}

TEST_F(DeletionRoutine, RuntimeTemporaryLeftoversAreScheduledInEveryModeWithoutExtraSweeps) {
    const std::wstring directory = scratch + L"\\tbn42.tmp_dir";
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    const std::wstring locked = directory + L"\\in-use.dll";
    ASSERT_TRUE(createFileWithText(locked));
    HANDLE hold = holdOpen(locked);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    const std::wstring parameters = scratch + L"\\parameters";
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    // The locked file inside the directory, then the directory itself.
    lines.insert(lines.end(), {locked, L"", directory});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    Recorded recorded;
    EXPECT_EQ(0, runDeletionRoutine(parameters, recordingOperations(recorded)));
    CloseHandle(hold);
    // No pause at all, even though the file stays in use and the mode is no_reboot_deletion. Both
    // entries are scheduled for deletion at reboot at once, and no marker is written.
    EXPECT_EQ(0, recorded.pauses);
    EXPECT_TRUE(isPendingDeletion(locked));
    EXPECT_TRUE(isPendingDeletion(directory));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(DeletionRoutine, ADirectoryListedWithClosingBackslashStaysListedUntilEmpty) {
    const std::wstring parent = scratch + L"\\parent", child = parent + L"\\child";
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr) && CreateDirectoryW(child.c_str(), nullptr));
    const std::wstring parameters = scratch + L"\\parameters";
    Lines lines = parametersHeader(L"", L"no_reboot_deletion");
    // parent, with a closing backslash, comes before its own child, so the first sweep can remove
    // only child.
    lines.insert(lines.end(), {L"", parent + L"\\", child});
    ASSERT_TRUE(writeParametersFile(parameters, lines));

    Recorded recorded;
    EXPECT_EQ(0, runDeletionRoutine(parameters, recordingOperations(recorded)));
    // One pause: parent goes in the second sweep, so the closing backslash does not drop it from
    // the list.
    EXPECT_EQ(1, recorded.pauses);
    EXPECT_FALSE(pathExists(parent));
}

TEST_F(DeletionRoutine, RemovesTheEmptiedStagingDirectory) {
    const std::wstring staging = scratch + L"\\qvld-st4g1ng";
    ASSERT_TRUE(CreateDirectoryW(staging.c_str(), nullptr));
    const std::wstring target = scratch + L"\\leftover.txt";
    ASSERT_TRUE(createFileWithText(target));
    // The parameters file itself lies inside the staging directory, which must disappear once the
    // routine has deleted that file and the target.
    Lines lines = {L"", L"cleanup_staging_directory", L"no_reboot_deletion", L"", L"EOSMARKER", L"",
                   L"EOSMARKER", target, L""};
    ASSERT_TRUE(writeParametersFile(staging + L"\\parameters", lines));

    Recorded recorded;
    EXPECT_EQ(0, runDeletionRoutine(staging + L"\\parameters", recordingOperations(recorded)));
    EXPECT_FALSE(pathExists(staging));
    EXPECT_FALSE(pathExists(target));
}

TEST_F(DeletionRoutine, RefusesStagingAndSelfDeletionThatDoNotFit) {
    struct Case {
        const char* name;
        std::wstring directory;   // below scratch
        Lines flags;
    };
    const Case cases[] = {
        {"staging directory not named qvld-", L"stage-123", {L"cleanup_staging_directory"}},
        {"staging directory name with an underscore", L"qvld-a_b12", {L"cleanup_staging_directory"}},
        // This test program does not lie in the staging directory.
        {"executable outside the staging directory", L"qvld-s3lf",
         {L"self_delete_executable", L"cleanup_staging_directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring directory = scratch + L"\\" + c.directory;
        ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
        const std::wstring target = directory + L"\\target.txt", parameters = directory + L"\\parameters";
        ASSERT_TRUE(createFileWithText(target));
        Lines lines = {L""};
        lines.insert(lines.end(), c.flags.begin(), c.flags.end());
        lines.insert(lines.end(), {L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", target, L""});
        ASSERT_TRUE(writeParametersFile(parameters, lines));

        Recorded recorded;
        // Each refusal exits with 1, still removes the parameters file, keeps the target and the
        // directory, and starts no self-deletion.
        EXPECT_EQ(1, runDeletionRoutine(parameters, recordingOperations(recorded)));
        EXPECT_FALSE(pathExists(parameters));
        EXPECT_TRUE(pathExists(target));
        EXPECT_TRUE(pathExists(directory));
        EXPECT_TRUE(recorded.events.empty());
    }
}

TEST_F(DeletionRoutine, SelfDeletionIsStartedWithTheOwnPath) {
    const std::wstring parameters = scratch + L"\\parameters";
    Lines lines = {L"", L"self_delete_executable", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", L""};
    ASSERT_TRUE(writeParametersFile(parameters, lines));
    wchar_t own[MAX_PATH];
    // The path this process runs from. The routine must pass the same path, with no staging
    // suffix, since cleanup_staging_directory is absent.
    GetModuleFileNameW(nullptr, own, MAX_PATH);

    Recorded recorded;
    EXPECT_EQ(0, runDeletionRoutine(parameters, recordingOperations(recorded)));
    EXPECT_EQ(std::vector<std::wstring>{L"self-delete " + std::wstring(own)}, recorded.events);
}

TEST_F(DeletionRoutine, AMissingParametersFileGivesOne) {
    Recorded recorded;
    // An unreadable parameters file exits with 1 and records no call.
    EXPECT_EQ(1, runDeletionRoutine(scratch + L"\\no-such-file", recordingOperations(recorded)));
    EXPECT_TRUE(recorded.events.empty());
}

// The launcher names its semaphore with 8-bit text; the routine must reach the same
// object through the ANSI code page.
TEST(SemaphoreWait, FindsASemaphoreNamedInTheAnsiCodePage) {
    // The name has bytes above 0x7f. fromFile widens each byte to a unit of the same value.
    std::string narrow = "Local\\qvl-del-\x80\xe4-" + std::to_string(GetCurrentProcessId());
    std::wstring fromFile;
    for (char c : narrow) fromFile += static_cast<wchar_t>(static_cast<unsigned char>(c));
    HANDLE held = CreateSemaphoreA(nullptr, 1, 1, narrow.c_str());
    ASSERT_TRUE(held);
    // If the widened name already opens the object, this code page maps the bytes unchanged and
    // the test proves nothing. It then closes both handles and skips.
    HANDLE direct = OpenSemaphoreW(SYNCHRONIZE, FALSE, fromFile.c_str());
    if (direct) {
        CloseHandle(direct);
        CloseHandle(held);
        GTEST_SKIP() << "the ANSI code page maps these bytes to the same units";
    }

    // Another thread closes the only handle after a second, while waitForSemaphoreRelease blocks
    // here.
    std::thread release([held] {
        Sleep(1000);
        CloseHandle(held);
    });
    ULONGLONG started = GetTickCount64();
    waitForSemaphoreRelease(fromFile);
    ULONGLONG waited = GetTickCount64() - started;
    release.join();
    // At least about the one second of holding, and well under 5 s. The wait must have found the
    // object and returned soon after it went.
    EXPECT_GE(waited, 900u);
    EXPECT_LT(waited, 5000u);

    // Waiting never creates it.
    HANDLE after = OpenSemaphoreW(SYNCHRONIZE, FALSE, semaphoreObjectName(fromFile).c_str());
    EXPECT_EQ(nullptr, after);
    if (after) CloseHandle(after);
}

}  // namespace
