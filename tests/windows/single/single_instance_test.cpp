// Two or more launcher processes meeting on their InstanceSemaphore.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include "launcher_pids.h"
#include "probe_support.h"
#include "registry_guard.h"
#include "test_paths.h"

namespace {

using namespace std::chrono_literals;

// Unsigned DWORD subtraction keeps the result right across a GetTickCount wrap.
DWORD elapsedSince(DWORD start) {
    return GetTickCount() - start;
}

// A semaphore that exists but that nobody may open: the DACL denies everyone all
// access.
HANDLE createUnopenableSemaphore(const std::string& name) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    // Everyone, so the single deny entry below covers every caller.
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    alignas(ACL) unsigned char aclBuffer[256];
    ACL* acl = reinterpret_cast<ACL*>(aclBuffer);
    InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION);
    AddAccessDeniedAce(acl, ACL_REVISION, GENERIC_ALL | SEMAPHORE_ALL_ACCESS, everyone);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    // A present DACL holding only a deny entry refuses all access, while a null DACL would grant
    // it all. So opening the semaphore by name fails for everyone, this process included.
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
    HANDLE semaphore = CreateSemaphoreA(&security, 1, 1, name.c_str());
    // The SID is only needed while the semaphore is created.
    FreeSid(everyone);
    return semaphore;
}

// Normal mode appends the lowest free number: 0, then 1, and once the first run has stopped, 0
// again for the third.
TEST(SingleInstanceProcesses, NormalModeNumbersRunsAndReusesAFreedNumber) {
    std::wstring work = makeScratchDirectory(L"normal");
    std::wstring probe = installProbe(work, L"Probe App.exe");
    // Per user by default: "Global\" + SID, then the path without '\' and ' '.
    std::string expected = expectedSemaphoreName("Global\\" + currentUserSid(), probe);
    // The file name has a blank, so this checks that the helper replaced every space before names
    // are compared.
    ASSERT_EQ(expected.find(' '), std::string::npos);

    ProbeRun first = startProbe(probe, L"", work, L"1");
    std::string firstReady = waitForReady(first, 30s);
    ProbeRun second = startProbe(probe, L"", work, L"2");
    std::string secondReady = waitForReady(second, 30s);
    EXPECT_EQ(readySemaphoreName(firstReady), expected + "0");
    EXPECT_EQ(readySemaphoreName(secondReady), expected + "1");

    EXPECT_EQ(stopProbe(first).exitCode, 0u);
    ProbeRun third = startProbe(probe, L"", work, L"3");
    EXPECT_EQ(readySemaphoreName(waitForReady(third, 30s)), expected + "0");
    stopProbe(second);
    stopProbe(third);

    // Another copy of the same program is another launcher.
    std::wstring otherProbe = installProbe(work, L"other.exe");
    // local drops the SID prefix, and the other path alone makes the name differ.
    ProbeRun other = startProbe(otherProbe, L"local", work, L"4");
    EXPECT_EQ(readySemaphoreName(waitForReady(other, 30s)), expectedSemaphoreName("Local\\", otherProbe) + "0");
    stopProbe(other);
    removeTree(work);
}

TEST(SingleInstanceProcesses, SecondStartForwardsItsCommandLineAndExitsZero) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"single");
    std::wstring probe = installProbe(work, L"Single App.exe");
    std::string expectedName = expectedSemaphoreName("Local\\", probe);

    // The first instance's (fake) JVM comes up only after both messages were sent.
    ProbeRun first = startProbe(probe, L"single,notify,local", work, L"first");
    // The gate file is not written yet, so this notify probe has no VM to deliver into.
    std::string ready = waitForReady(first, 30s);
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(readySemaphoreName(ready), expectedName) << "no suffix in single-instance mode";
    // A first instance in single mode leaves its pid where readLauncherPid finds it under the
    // canonical path.
    EXPECT_EQ(readLauncherPid(canonicalLowerPath(probe)), readyPid(ready));

    ProcessOptions options = probeOptions(L"single,notify,local", work, L"second");
    options.environment[L"QUARVEL_LOG"] = L"yes";
    DWORD start = GetTickCount();
    ProcessResult withArguments =
        runCommandLine(probe, quoteArgument(probe) + L"    -open \"d e.txt\"  \u00e9x", options);
    ProcessResult withoutArguments =
        runCommandLine(probe, quoteArgument(probe) + L"   ", probeOptions(L"single,notify,local", work, L"third"));
    // Both starts forward at once because a pid was stored; compare the five-second wait when none
    // is.
    EXPECT_LT(elapsedSince(start), 5000u) << "the pid was there: no waiting";
    EXPECT_EQ(withArguments.exitCode, 0u);
    EXPECT_EQ(withoutArguments.exitCode, 0u);
    // The probe prints its ready text only after the check returns, so empty output shows the
    // process ended inside the check.
    EXPECT_EQ(withArguments.standardOutput, "") << "a second instance ends inside the check";

    // Each run has its own TEMP from probeOptions, so this log belongs to the second start alone.
    std::string log = readFileBytes(work + L"\\temp-second\\qvl_nlog_1.log");
    std::string pid = std::to_string(readyPid(ready));
    for (const std::string& line :
         {std::string("single instance mode\r\n"), "semaphore name " + expectedName + ", code 183, value ", "other pid " + pid + "\r\n",
          "mailslot name \\\\.\\mailslot\\quarvel_notification_" + pid + "\r\n", std::string("exiting\r\n")})
        EXPECT_NE(log.find(line), std::string::npos) << "log line: " << line << "\nlog:\n" << log;

    Sleep(300);
    // The gate is not open yet, so the record stays empty even though both messages were sent.
    EXPECT_EQ(readFileBytes(work + L"\\record-first"), "") << "nothing is delivered before the JVM exists";
    letProbeCreateJvm(first);
    std::wstring record = work + L"\\record-first";
    std::string expectedRecord = "-open \"d e.txt\"  \xc3\xa9x\n<null>\n";
    // Polls up to 200 times 50 ms, about 10 s, until the record reaches the expected length.
    for (int i = 0; i < 200 && readFileBytes(record).size() < expectedRecord.size(); ++i) Sleep(50);
    EXPECT_EQ(readFileBytes(record), expectedRecord);
    EXPECT_EQ(stopProbe(first).exitCode, 0u);

    // The pid value stays behind; the next first instance overwrites it.
    ProbeRun next = startProbe(probe, L"single,local", work, L"next");
    std::string nextReady = waitForReady(next, 30s);
    EXPECT_EQ(readLauncherPid(canonicalLowerPath(probe)), readyPid(nextReady));
    EXPECT_NE(readyPid(nextReady), readyPid(ready));
    stopProbe(next);
    removeTree(work);
}

TEST(SingleInstanceProcesses, SecondStartWithoutAStoredPidWaitsAboutFiveSecondsThenExits) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"nopid");
    std::wstring probe = installProbe(work, L"nopid.exe");
    // Held by this test, which stores no pid.
    HANDLE held = CreateSemaphoreA(nullptr, 1, 1, expectedSemaphoreName("Local\\", probe).c_str());
    ASSERT_NE(held, nullptr);
    DWORD start = GetTickCount();
    ProcessResult result = runProcess(probe, {L"x"}, probeOptions(L"single,notify,local,activate", work, L"p"));
    DWORD elapsed = elapsedSince(start);
    EXPECT_EQ(result.exitCode, 0u);
    // Between 4.9 and 15 s: about five seconds of waiting, with room for a slow machine.
    EXPECT_GE(elapsed, 4900u);
    EXPECT_LT(elapsed, 15000u);
    EXPECT_EQ(result.standardOutput, "");
    CloseHandle(held);
    removeTree(work);
}

TEST(SingleInstanceProcesses, ForwardingToAnInstanceWithoutMailslotGivesUpAndStillExitsZero) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"nomailslot");
    std::wstring probe = installProbe(work, L"deaf.exe");
    // The first instance does not listen.
    ProbeRun first = startProbe(probe, L"single,local", work, L"first");
    // Without notify this first instance does not listen, so the second start's CreateFile on the
    // mailslot keeps failing.
    std::string ready = waitForReady(first, 30s);
    ASSERT_FALSE(ready.empty());

    ProcessOptions options = probeOptions(L"single,notify,local", work, L"second");
    options.environment[L"QUARVEL_LOG"] = L"yes";
    DWORD start = GetTickCount();
    ProcessResult second = runProcess(probe, {L"a"}, options);
    DWORD elapsed = elapsedSince(start);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_GE(elapsed, 4900u) << "about 5 s of retries";
    EXPECT_LT(elapsed, 15000u);
    std::string log = readFileBytes(work + L"\\temp-second\\qvl_nlog_1.log");
    EXPECT_NE(log.find("error mailslot CreateFile 2\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("exiting\r\n"), std::string::npos) << log;
    stopProbe(first);
    removeTree(work);
}

TEST(SingleInstanceProcesses, ASemaphoreThatCannotBeOpenedCountsAsTaken) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"denied");
    std::wstring probe = installProbe(work, L"denied.exe");
    std::string name = expectedSemaphoreName("Local\\", probe);

    // Normal mode: the unopenable number is skipped.
    HANDLE numbered = createUnopenableSemaphore(name + "0");
    ASSERT_NE(numbered, nullptr);
    // Some systems let the open through despite the deny entry. The case cannot be shown there, so
    // the test is skipped.
    if (HANDLE opened = OpenSemaphoreA(SYNCHRONIZE, FALSE, (name + "0").c_str())) {
        CloseHandle(opened);
        CloseHandle(numbered);
        GTEST_SKIP() << "this system does not check the access of named semaphores (Wine)";
    }
    // Number 0 exists but cannot be opened, so it counts as taken and this run gets 1. With no
    // stop file the probe exits right after writing ready-n.
    ProcessResult normal = runProcess(probe, {}, probeOptions(L"local", work, L"n"));
    EXPECT_EQ(normal.exitCode, 0u);
    EXPECT_EQ(readySemaphoreName(readFileBytes(work + L"\\ready-n")), name + "1");

    // Single-instance mode: another instance runs (here: this test, by its pid).
    HANDLE single = createUnopenableSemaphore(name);
    ASSERT_NE(single, nullptr);
    HKEY key;
    // The test stores its own pid, a live process, as the running instance for this launcher path.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, LAUNCHER_PIDS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD pid = GetCurrentProcessId();
    RegSetValueExA(key, canonicalLowerPath(probe).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&pid), sizeof pid);
    RegCloseKey(key);
    // Without notify the second start forwards nothing, yet it still ends inside the check with
    // exit code 0.
    ProcessResult second = runProcess(probe, {}, probeOptions(L"single,local", work, L"s"));
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_EQ(second.standardOutput, "") << "the second start must end inside the check";
    CloseHandle(numbered);
    CloseHandle(single);
    removeTree(work);
}

}  // namespace
