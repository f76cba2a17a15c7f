// A minimal Java VM for the notification listener: enough JNI to attach a thread,
// find com/tobrin/Controller.startupPerformed, make strings and call it. Every call
// of startupPerformed is recorded (nullopt for a null argument).
#pragma once
#include <jni.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct FakeJvmCounters {
    int attaches = 0;
    int detaches = 0;
    int findClassCalls = 0;
    int exceptionClears = 0;
    int liveStrings = 0;           // made by NewString and not yet deleted
    bool exceptionPending = false;
};

JavaVM* fakeJavaVm();
void setFakeControllerPresent(bool present);
// The next call of startupPerformed leaves an exception pending.
void throwFromNextStartupPerformed();
// Waits until at least count calls were recorded; returns what was recorded.
std::vector<std::optional<std::wstring>> waitForStartupCalls(size_t count, std::chrono::milliseconds timeout);
// Waits until FindClass was called at least count times.
bool waitForFindClassCalls(int count, std::chrono::milliseconds timeout);
FakeJvmCounters fakeJvmCounters();
// Called for every recorded startupPerformed (on the listener thread).
void setStartupPerformedObserver(void (*observer)(const std::optional<std::wstring>& tail));
