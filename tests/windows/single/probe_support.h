// Starting the instance probe (a launcher stand-in) from a copy at a path of the
// test's choosing, and what the tests expect of its semaphore name.
#pragma once
#include <windows.h>
#include <chrono>
#include <future>
#include <string>
#include <vector>
#include "process_runner.h"

struct ProbeRun {
    std::wstring readyFile;
    std::wstring stopFile;
    std::wstring jvmGateFile;
    std::future<ProcessResult> result;
    ProbeRun() = default;
    ProbeRun(ProbeRun&&) = default;
    // A probe that a failed assertion left running is stopped, not waited for.
    ~ProbeRun();
};

// Copies the probe to <directory>\<fileName>; returns the copy's path.
std::wstring installProbe(const std::wstring& directory, const std::wstring& fileName);

// Environment of a probe run with the given modes (see instance_probe.cpp).
ProcessOptions probeOptions(const std::wstring& modes, const std::wstring& workDirectory, const std::wstring& tag);

// Starts a probe that stays up until stopProbe; waits until it is ready.
// The ready text is "<pid>\n<semaphore name>".
// jvmDll: the stand-in jvm.dll that a notify probe creates its VM with ("" = the fake).
ProbeRun startProbe(const std::wstring& probe, const std::wstring& modes, const std::wstring& workDirectory,
                    const std::wstring& tag, const std::wstring& commandTail = L"", const std::wstring& jvmDll = L"");
std::string waitForReady(const ProbeRun& run, std::chrono::milliseconds timeout);
ProcessResult stopProbe(ProbeRun& run);
// A notify probe creates its Java VM only after this call.
void letProbeCreateJvm(const ProbeRun& run);

DWORD readyPid(const std::string& ready);
std::string readySemaphoreName(const std::string& ready);

// The canonical form of a path as the launcher sees itself: full, long, lower-cased.
std::string canonicalLowerPath(const std::wstring& path);
std::string currentUserSid();
// prefix + path with '\' and ' ' as '_'
std::string expectedSemaphoreName(const std::string& prefix, const std::wstring& launcher);
