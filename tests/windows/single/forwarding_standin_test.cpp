// Forwarding end to end: second starts hand their command lines to the first
// instance, whose listener calls com/tobrin/Controller.startupPerformed in the
// stand-in Java VM. The VM is created only after the messages were sent.
#include <gtest/gtest.h>
#include <windows.h>
#include "fake_java_home.h"
#include "probe_support.h"
#include "registry_guard.h"
#include "standin_record_reader.h"
#include "test_paths.h"

namespace {

using namespace std::chrono_literals;

std::vector<StandinEvent> startupCalls(const std::vector<StandinEvent>& events) {
    std::vector<StandinEvent> calls;
    for (const StandinEvent& event : eventsNamed(events, "call"))
        if (event.field(0) == "com/tobrin/Controller" && event.field(1) == "startupPerformed") calls.push_back(event);
    return calls;
}

size_t countMissingLookups(const std::vector<StandinEvent>& events) {
    size_t count = 0;
    for (const StandinEvent& event : eventsNamed(events, "lookup"))
        if (event.field(3) == "startupPerformed" && event.fields.back() == "missing") ++count;
    return count;
}

struct Forwarding {
    std::vector<std::string> jvmConfig;
    std::vector<std::string> expectedArguments;   // as the stand-in renders them
    size_t expectedClears;                         // exceptions cleared by the listener
    size_t expectedMissingLookups;
};

// Starts a first instance on a stand-in home, forwards two second starts (one with
// arguments, one without) and checks the record once the listener has handled both.
void forwardTwoStarts(const Forwarding& forwarding) {
    RegistryGuard registry;
    std::wstring work = makeScratchDirectory(L"standin");
    FakeJavaHomeOptions homeOptions;
    homeOptions.jvmConfig = forwarding.jvmConfig;
    FakeJavaHome home = buildFakeJavaHome(work + L"\\home", homeOptions);
    ASSERT_TRUE(home.ok) << toUtf8(home.error);
    std::wstring probe = installProbe(work, L"Forward App.exe");

    ProbeRun first = startProbe(probe, L"single,notify", work, L"first", L"", home.jvmDll);
    ASSERT_FALSE(waitForReady(first, 30s).empty());
    ProcessResult withArguments = runCommandLine(
        probe, quoteArgument(probe) + L"  -open \"c:\\my files\\\u00e4.txt\"", probeOptions(L"single,notify", work, L"2"));
    ProcessResult withoutArguments = runProcess(probe, {}, probeOptions(L"single,notify", work, L"3"));
    EXPECT_EQ(withArguments.exitCode, 0u);
    EXPECT_EQ(withoutArguments.exitCode, 0u);
    EXPECT_TRUE(eventsNamed(readStandinRecord(home.record), "create_vm").empty());
    letProbeCreateJvm(first);

    // Each message ends in a call or, without the method, in a failed lookup.
    std::vector<StandinEvent> events;
    for (int i = 0; i < 300; ++i) {
        events = readStandinRecord(home.record);
        if (startupCalls(events).size() + countMissingLookups(events) >= 2) break;
        Sleep(50);
    }
    Sleep(200);
    events = readStandinRecord(home.record);
    std::vector<std::string> arguments;
    for (const StandinEvent& call : startupCalls(events)) arguments.push_back(call.field(3));
    EXPECT_EQ(arguments, forwarding.expectedArguments);
    EXPECT_EQ(countMissingLookups(events), forwarding.expectedMissingLookups);

    std::vector<StandinEvent> attaches = eventsNamed(events, "attach_thread");
    ASSERT_EQ(attaches.size(), 1u);
    EXPECT_EQ(attaches[0].field(0), "AttachCurrentThreadAsDaemon");
    EXPECT_EQ(attaches[0].field(1), "daemon");
    for (const StandinEvent& call : startupCalls(events))
        EXPECT_EQ(call.threadId, attaches[0].threadId) << "called on the listener's own attachment";
    size_t clears = 0;
    for (const StandinEvent& event : eventsNamed(events, "exception"))
        if (event.field(0) == "cleared") ++clears;
    EXPECT_EQ(clears, forwarding.expectedClears);
    EXPECT_EQ(standinProblems(events), std::vector<std::string>());

    EXPECT_EQ(stopProbe(first).exitCode, 0u);
    removeTree(work);
}

const char* const FORWARDED_TAIL = "\"-open \"c:\\my files\\\xc3\xa4.txt\"\"";

TEST(ForwardingIntoTheJvm, TailAndEmptyCommandLineReachStartupPerformed) {
    forwardTwoStarts({{}, {FORWARDED_TAIL, "null"}, 0, 0});
}

TEST(ForwardingIntoTheJvm, AnExceptionOfTheApplicationIsClearedAndTheNextMessageDelivered) {
    forwardTwoStarts({{standinLine({"fail_call", "com/tobrin/Controller", "startupPerformed",
                                    "java/lang/IllegalStateException", "busy"})},
                      {FORWARDED_TAIL, "null"},
                      2,
                      0});
}

TEST(ForwardingIntoTheJvm, WithoutTheMethodEachMessageIsSkippedAndTheLookupRetried) {
    forwardTwoStarts({{standinLine({"remove_member", "com/tobrin/Controller", "startupPerformed"})}, {}, 2, 2});
}

}  // namespace
