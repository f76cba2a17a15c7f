// The sweeps and the finish against a scripted file system and recorded reboots,
// questions and markers (nothing here touches the real system).
#include <gtest/gtest.h>

#include <map>

#include "deletion_sweeps.h"

namespace {

// Scripted entries: how many delete attempts fail before one succeeds (-1: never).
struct FakeSystem {
    // Delete attempts that still fail, per path. In attempt, operator[] inserts 0 for a path with
    // no script, so such a path is deleted on its first try; -1 makes every attempt fail.
    std::map<std::wstring, int> failuresLeft;
    // What entryExists reports. A path absent from this map counts as present, and a successful
    // attempt sets its entry to false.
    std::map<std::wstring, bool> exists;
    // Every call that matters to the order checks, one line of text each: waits, schedulings,
    // reboots, questions, warnings, markers and self-deletion starts.
    std::vector<std::wstring> events;
    // Counts pauseBetweenSweeps calls; the sweep tests expect one fewer than the number of sweeps.
    int pauses = 0;
    bool rebootSucceeds = false;
    bool answerYes = false;
    bool scheduleSucceeds = true;

    // Example: with 2 scripted failures, the first call leaves 1, the second leaves 0 and the
    // third succeeds. A negative count is never decremented, so it never reaches the success
    // branch.
    bool attempt(const std::wstring& path) {
        int& left = failuresLeft[path];
        if (left == 0) {
            exists[path] = false;
            return true;
        }
        if (left > 0) --left;
        return false;
    }

    // Each lambda captures this, so the returned operations are usable only while this FakeSystem
    // lives. All of them share its maps, counters and event list.
    DeletionOperations operations() {
        DeletionOperations o;
        o.waitForSemaphoreRelease = [this](const std::wstring& name) { events.push_back(L"wait " + name); };
        o.deleteFile = [this](const std::wstring& path) { return attempt(path); };
        o.removeDirectory = [this](const std::wstring& path) { return attempt(path); };
        o.entryExists = [this](const std::wstring& path) { return exists.count(path) ? exists[path] : true; };
        o.scheduleDeletionAtReboot = [this](const std::wstring& path) {
            events.push_back(L"schedule " + path);
            return scheduleSucceeds;
        };
        o.pauseBetweenSweeps = [this] { ++pauses; };
        o.rebootNow = [this] {
            events.push_back(L"reboot");
            return rebootSucceeds;
        };
        o.askToReboot = [this](const std::wstring& question) {
            events.push_back(L"ask " + question);
            return answerYes;
        };
        o.showRebootFailure = [this](const std::wstring& warning) { events.push_back(L"warn " + warning); };
        o.recordPendingReboot = [this] { events.push_back(L"marker"); };
        o.startSelfDeletion = [this](const std::wstring& path, bool staging) {
            events.push_back(L"self-delete " + path + (staging ? L" with staging" : L""));
        };
        return o;
    }
};

// force_reboot sets both flags and reboot_deletion sets only rebootDeletion. Any other text, such
// as no_reboot_deletion, sets neither.
DeletionParameters withMode(const std::wstring& mode) {
    DeletionParameters p;
    p.forceReboot = mode == L"force_reboot";
    p.rebootDeletion = p.forceReboot || mode == L"reboot_deletion";
    return p;
}

using Events = std::vector<std::wstring>;

// C:\a and C:\d have no script and go on the first try. C:\gone-already fails every attempt but is
// marked absent, and the test expects it to count as gone: one sweep, no pause and no scheduling.
TEST(DeletionSweeps, DeletesEverythingDeletableInOneSweepWithoutPause) {
    FakeSystem fake;
    DeletionParameters p = withMode(L"no_reboot_deletion");
    p.files = {L"C:\\a", L"C:\\gone-already"};
    p.directories = {L"C:\\d"};
    fake.failuresLeft[L"C:\\gone-already"] = -1;
    fake.exists[L"C:\\gone-already"] = false;   // removed by another party
    SweepOutcome outcome = runDeletionSweeps(p, fake.operations());
    EXPECT_EQ(1, outcome.sweeps);
    EXPECT_EQ(0, fake.pauses);
    EXPECT_TRUE(outcome.remainingFiles.empty());
    EXPECT_TRUE(outcome.remainingDirectories.empty());
    EXPECT_EQ(Events{}, fake.events);   // no semaphore line: no wait
}

// Worked numbers: C:\busy fails twice and goes in sweep 3, and C:\parent fails once and goes in
// sweep 2. So three sweeps run, with two pauses between them and one semaphore wait per sweep,
// three in all.
TEST(DeletionSweeps, WaitsForTheSemaphoreInEverySweepAndRetriesHalfASecondApart) {
    FakeSystem fake;
    DeletionParameters p = withMode(L"no_reboot_deletion");
    p.semaphoreName = L"Local\\launcher0";
    p.files = {L"C:\\busy"};
    p.directories = {L"C:\\parent", L"C:\\parent\\child"};
    fake.failuresLeft[L"C:\\busy"] = 2;
    fake.failuresLeft[L"C:\\parent"] = 1;   // not empty until its child has gone
    SweepOutcome outcome = runDeletionSweeps(p, fake.operations());
    EXPECT_EQ(3, outcome.sweeps);
    EXPECT_EQ(2, fake.pauses);
    EXPECT_EQ(Events(3, L"wait Local\\launcher0"), fake.events);
    EXPECT_TRUE(outcome.remainingFiles.empty());
    EXPECT_TRUE(outcome.remainingDirectories.empty());
}

// events is the expected record of calls; rebootNeeded is the expected outcome flag.
struct LeftoverCase {
    const char* name;
    std::wstring mode;
    bool leftoverIsFile;
    bool scheduleSucceeds;
    Events events;
    bool rebootNeeded;
};

// A leftover scripted to fail forever runs to the limit of 60 sweeps and 59 pauses in every mode.
// After that, no_reboot_deletion schedules nothing. A scheduled leftover sets rebootNeeded only
// when it is a file and the scheduling succeeded.
TEST(DeletionSweeps, LeftoversAfterSixtySweepsFollowTheMode) {
    const LeftoverCase cases[] = {
        {"no_reboot_deletion leaves a file", L"no_reboot_deletion", true, true, {}, false},
        {"reboot_deletion schedules a file", L"reboot_deletion", true, true, {L"schedule C:\\left"}, true},
        {"force_reboot schedules a file", L"force_reboot", true, true, {L"schedule C:\\left"}, true},
        {"a directory alone needs no reboot", L"reboot_deletion", false, true, {L"schedule C:\\left"}, false},
        {"a failed scheduling needs no reboot", L"reboot_deletion", true, false, {L"schedule C:\\left"}, false},
    };
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem fake;
        fake.scheduleSucceeds = c.scheduleSucceeds;
        DeletionParameters p = withMode(c.mode);
        (c.leftoverIsFile ? p.files : p.directories) = {L"C:\\left"};
        fake.failuresLeft[L"C:\\left"] = -1;
        SweepOutcome outcome = runDeletionSweeps(p, fake.operations());
        EXPECT_EQ(60, outcome.sweeps);
        EXPECT_EQ(59, fake.pauses);
        EXPECT_EQ(c.events, fake.events);
        EXPECT_EQ(c.rebootNeeded, outcome.rebootNeeded);
        EXPECT_EQ(Events{L"C:\\left"}, c.leftoverIsFile ? outcome.remainingFiles : outcome.remainingDirectories);
    }
}

// Both paths lie inside a directory whose name starts with tbn and ends with .tmp_dir, and neither
// can ever be deleted. Yet one sweep suffices, each path is scheduled once (file first, then
// directory), and no reboot is needed, even in no_reboot_deletion mode.
TEST(DeletionSweeps, RuntimeTemporaryEntriesAreScheduledAtOnceAndHoldNothingUp) {
    const std::wstring file = L"C:\\t\\tbn123.tmp_dir\\lib.dll";
    const std::wstring directory = L"C:\\t\\tbn123.tmp_dir";
    FakeSystem alone;
    DeletionParameters p = withMode(L"no_reboot_deletion");
    p.files = {file};
    p.directories = {directory};
    alone.failuresLeft[file] = -1;
    alone.failuresLeft[directory] = -1;
    SweepOutcome outcome = runDeletionSweeps(p, alone.operations());
    EXPECT_EQ(1, outcome.sweeps);
    EXPECT_EQ((Events{L"schedule " + file, L"schedule " + directory}), alone.events);
    EXPECT_FALSE(outcome.rebootNeeded);

    // Only "tbn" or only ".tmp_dir" is an ordinary entry.
    FakeSystem withOthers;
    // Reuses p with three files and no directories. Each of the two other names matches only half
    // of the pattern, so each is an ordinary entry.
    p.files = {file, L"C:\\t\\tbn-only", L"C:\\t\\x.tmp_dir"};
    p.directories = {};
    withOthers.failuresLeft[file] = -1;
    withOthers.failuresLeft[L"C:\\t\\tbn-only"] = 1;
    withOthers.failuresLeft[L"C:\\t\\x.tmp_dir"] = 2;
    outcome = runDeletionSweeps(p, withOthers.operations());
    // The ordinary entries set the count: one goes in sweep 2, the other in sweep 3. The runtime
    // file is scheduled again in each of the three sweeps and is still reported as remaining.
    EXPECT_EQ(3, outcome.sweeps);
    EXPECT_EQ(Events(3, L"schedule " + file), withOthers.events);
    EXPECT_EQ(Events{file}, outcome.remainingFiles);
}

// question and failure become questionText and failureText, and rebootNeeded is passed straight to
// finishDeletion. rebootSucceeds and answerYes script the fake, ownPath is the running
// executable's path, and events is the expected record.
struct FinishCase {
    const char* name;
    std::wstring mode;
    std::wstring question;
    std::wstring failure;
    bool rebootNeeded;
    bool rebootSucceeds;
    bool answerYes;
    bool selfDelete;
    bool cleanup;
    std::wstring ownPath;
    Events events;
};

// The expected records fix the order: scheduling of the own executable, then the reboot or the
// question, then the warning, the marker and the self-deletion start. A 5-character question or
// warning is treated like an empty one. The marker appears only when rebootNeeded is true and no
// reboot succeeded.
TEST(DeletionFinish, RebootsAsksOrLeavesTheMarkerThenDeletesItself) {
    const std::wstring exe = L"C:\\t\\qvld-abc1\\qvldhelper.exe";
    const FinishCase cases[] = {
        {"nothing left over", L"reboot_deletion", L"Reboot now?", L"Failed!", false, false, false, false, false, L"",
         {}},
        {"force_reboot reboots without asking", L"force_reboot", L"Reboot now?", L"Failed!", false, true, false, false,
         false, L"", {L"reboot"}},
        {"a failed forced reboot warns", L"force_reboot", L"", L"Failed!", false, false, false, false, false, L"",
         {L"reboot", L"warn Failed!"}},
        {"a warning of 5 characters is absent", L"force_reboot", L"", L"Fail!", false, false, false, false, false, L"",
         {L"reboot"}},
        {"a failed forced reboot with scheduled files leaves the marker", L"force_reboot", L"", L"", true, false, false,
         false, false, L"", {L"reboot", L"marker"}},
        {"question answered Yes", L"reboot_deletion", L"Reboot now?", L"Failed!", true, true, true, false, false, L"",
         {L"ask Reboot now?", L"reboot"}},
        {"Yes, but the reboot fails", L"reboot_deletion", L"Reboot now?", L"Failed!", true, false, true, false, false,
         L"", {L"ask Reboot now?", L"reboot", L"warn Failed!", L"marker"}},
        {"question answered No", L"reboot_deletion", L"Reboot now?", L"", true, false, false, false, false, L"",
         {L"ask Reboot now?", L"marker"}},
        {"a question of 5 characters is absent", L"reboot_deletion", L"Boot?", L"", true, false, true, false, false,
         L"", {L"marker"}},
        {"self-deletion scheduled as a fallback, then started", L"reboot_deletion", L"", L"", false, false, false, true,
         true, exe, {L"schedule " + exe, L"self-delete " + exe + L" with staging"}},
        {"self-deletion follows a failed forced reboot", L"force_reboot", L"", L"Failed!", false, false, false, true,
         false, exe, {L"schedule " + exe, L"reboot", L"warn Failed!", L"self-delete " + exe}},
        {"no reboot fallback without a reboot mode", L"no_reboot_deletion", L"", L"", false, false, false, true, false,
         exe, {L"self-delete " + exe}},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem fake;
        fake.rebootSucceeds = c.rebootSucceeds;
        fake.answerYes = c.answerYes;
        DeletionParameters p = withMode(c.mode);
        p.questionText = c.question;
        p.failureText = c.failure;
        p.selfDeleteExecutable = c.selfDelete;
        p.cleanupStagingDirectory = c.cleanup;
        // ownPath is empty in the cases without self-deletion; the own executable is scheduled
        // only in a reboot mode.
        finishDeletion(p, c.rebootNeeded, c.ownPath, fake.operations());
        EXPECT_EQ(c.events, fake.events);
    }
}

}  // namespace
