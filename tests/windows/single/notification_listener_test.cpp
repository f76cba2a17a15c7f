// The listener of the own process's mailslot, fed by sendToMailslot and delivering
// into a fake Java VM. Each test runs in a process of its own, so each may create
// the mailslot of its own pid.
#include <gtest/gtest.h>
#include <windows.h>
#include "fake_jvm.h"
#include "jvm_state.h"
#include "notification_mailslot.h"
#include "notification_message.h"

namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::optional<std::wstring>>;

void createFakeJvm() {
    jvmState.javaVm = fakeJavaVm();
    jvmState.jvmCreated.store(true, std::memory_order_release);
}

TEST(NotificationListener, MessagesBeforeTheJvmWaitForIt) {
    ASSERT_TRUE(startNotificationListener());
    sendToMailslot(GetCurrentProcessId(), L"first -a \"b c\"");
    sendToMailslot(GetCurrentProcessId(), L"");
    Sleep(500);
    EXPECT_TRUE(waitForStartupCalls(1, 0ms).empty());
    EXPECT_EQ(fakeJvmCounters().attaches, 0);

    createFakeJvm();
    EXPECT_EQ(waitForStartupCalls(2, 5s), (Calls{L"first -a \"b c\"", std::nullopt}));

    // Later messages reuse the attachment and the method lookup.
    std::wstring longest(32767, L'x');
    longest[0] = L'\u0416';
    longest[32766] = L'\u00e9';
    sendToMailslot(GetCurrentProcessId(), longest);
    sendToMailslot(GetCurrentProcessId(), std::wstring(EMPTY_COMMAND_LINE_SENTINEL) + L" ");
    Calls calls = waitForStartupCalls(4, 5s);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], longest);
    EXPECT_EQ(calls[3], std::wstring(EMPTY_COMMAND_LINE_SENTINEL) + L" ");
    FakeJvmCounters counters = fakeJvmCounters();
    EXPECT_EQ(counters.attaches, 1);
    EXPECT_EQ(counters.findClassCalls, 1);
    EXPECT_EQ(counters.liveStrings, 0) << "each forwarded string is released";
}

TEST(NotificationListener, MissingControllerSkipsTheMessageAndIsLookedUpAgain) {
    setFakeControllerPresent(false);
    createFakeJvm();
    ASSERT_TRUE(startNotificationListener());
    sendToMailslot(GetCurrentProcessId(), L"lost");
    ASSERT_TRUE(waitForFindClassCalls(1, 5s));
    Sleep(200);
    FakeJvmCounters counters = fakeJvmCounters();
    EXPECT_FALSE(counters.exceptionPending) << "the lookup's exception must be cleared";
    EXPECT_EQ(counters.liveStrings, 0);

    setFakeControllerPresent(true);
    sendToMailslot(GetCurrentProcessId(), L"kept");
    EXPECT_EQ(waitForStartupCalls(1, 5s), (Calls{L"kept"}));
}

TEST(NotificationListener, ExceptionFromTheApplicationIsClearedAndListeningGoesOn) {
    createFakeJvm();
    ASSERT_TRUE(startNotificationListener());
    throwFromNextStartupPerformed();
    sendToMailslot(GetCurrentProcessId(), L"one");
    sendToMailslot(GetCurrentProcessId(), L"two");
    // The fake aborts when startupPerformed is called with an exception pending.
    EXPECT_EQ(waitForStartupCalls(2, 5s), (Calls{L"one", L"two"}));
    EXPECT_FALSE(fakeJvmCounters().exceptionPending);
}

TEST(NotificationListener, SecondListenerOnTheSameNameFails) {
    ASSERT_TRUE(startNotificationListener());
    EXPECT_FALSE(startNotificationListener());
}

}  // namespace
