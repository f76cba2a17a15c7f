/*
 * Runs copies of the instance probe as separate processes and talks to them through tagged files
 * in the work directory. startProbe names the ready, stop, record and JVM-gate files in the
 * probe's environment and runs the probe on an async thread. waitForReady polls for the ready
 * file, and letProbeCreateJvm and stopProbe write the files the probe polls for. The other helpers
 * parse the ready text and build the expected semaphore name.
 */
#include "probe_support.h"
#include <sddl.h>
#include <thread>
#include "test_paths.h"

std::wstring installProbe(const std::wstring& directory, const std::wstring& fileName) {
    std::wstring target = directory + L"\\" + fileName;
    CopyFileW(buildPath(L"tests/windows/single/qvl_instance_probe.exe").c_str(), target.c_str(), FALSE);
    return target;
}

ProcessOptions probeOptions(const std::wstring& modes, const std::wstring& workDirectory, const std::wstring& tag) {
    ProcessOptions options;
    options.environment[L"QVL_PROBE_MODE"] = modes;
    options.environment[L"QVL_PROBE_READY"] = workDirectory + L"\\ready-" + tag;
    // With no stop file the probe skips its wait loop and returns 0 right after writing its ready
    // file. The runProcess-based tests use these options in just that way.
    options.environment[L"QVL_PROBE_STOP"] = std::nullopt;
    options.environment[L"QVL_PROBE_RECORD"] = std::nullopt;
    options.environment[L"QVL_PROBE_JVM_GATE"] = std::nullopt;
    options.environment[L"QVL_PROBE_JVM"] = std::nullopt;
    // Each run's own TEMP keeps its native log apart (a second instance leaves its
    // log behind: it ends through ExitProcess).
    options.tempDirectory = workDirectory + L"\\temp-" + tag;
    CreateDirectoryW(options.tempDirectory.c_str(), nullptr);
    options.timeoutMs = 90000;
    return options;
}

ProbeRun startProbe(const std::wstring& probe, const std::wstring& modes, const std::wstring& workDirectory,
                    const std::wstring& tag, const std::wstring& commandTail, const std::wstring& jvmDll) {
    ProbeRun run;
    ProcessOptions options = probeOptions(modes, workDirectory, tag);
    run.readyFile = workDirectory + L"\\ready-" + tag;
    run.stopFile = workDirectory + L"\\stop-" + tag;
    options.environment[L"QVL_PROBE_STOP"] = run.stopFile;
    options.environment[L"QVL_PROBE_RECORD"] = workDirectory + L"\\record-" + tag;
    run.jvmGateFile = workDirectory + L"\\jvm-" + tag;
    options.environment[L"QVL_PROBE_JVM_GATE"] = run.jvmGateFile;
    if (!jvmDll.empty()) options.environment[L"QVL_PROBE_JVM"] = jvmDll;
    std::wstring commandLine = quoteArgument(probe) + (commandTail.empty() ? L"" : L" " + commandTail);
    // The lambda captures by value, so commandLine and options outlive this call. launch::async
    // runs the process on its own thread, so the caller can write the gate and stop files while it
    // runs.
    run.result = std::async(std::launch::async, [=] { return runCommandLine(probe, commandLine, options); });
    return run;
}

std::string waitForReady(const ProbeRun& run, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // wait_for serves as the 50 ms poll delay and also as the way out when the probe has ended
    // without a ready file; an empty result means there is no ready text. The probe renames its
    // ready file into place, so once the file exists its content is complete.
    while (std::chrono::steady_clock::now() < deadline) {
        if (GetFileAttributesW(run.readyFile.c_str()) != INVALID_FILE_ATTRIBUTES) return readFileBytes(run.readyFile);
        if (run.result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
    }
    return {};
}

ProbeRun::~ProbeRun() {
    // stopProbe's get() leaves the future invalid, so a run that was already stopped, or moved
    // from, is not stopped again.
    if (result.valid()) stopProbe(*this);
}

void letProbeCreateJvm(const ProbeRun& run) {
    writeFileBytes(run.jvmGateFile, "go");
}

ProcessResult stopProbe(ProbeRun& run) {
    writeFileBytes(run.stopFile, "stop");
    return run.result.get();
}

DWORD readyPid(const std::string& ready) {
    return static_cast<DWORD>(strtoul(ready.c_str(), nullptr, 10));
}

std::string readySemaphoreName(const std::string& ready) {
    size_t line = ready.find('\n');
    return line == std::string::npos ? std::string() : ready.substr(line + 1);
}

std::string canonicalLowerPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 4];
    GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    wchar_t longPath[MAX_PATH * 4];
    // Expands 8.3 short names. When that fails, for example for a path that does not exist, the
    // full path is used as it is. Only ASCII A-Z is lowered below.
    if (GetLongPathNameW(full, longPath, MAX_PATH * 4) == 0) wcscpy(longPath, full);
    std::string text = toUtf8(longPath);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string currentUserSid() {
    HANDLE token;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(TOKEN_USER) unsigned char buffer[1024];
    DWORD length;
    std::string sid;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
        char* text;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            sid = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

std::string expectedSemaphoreName(const std::string& prefix, const std::wstring& launcher) {
    std::string name = prefix;
    for (char c : canonicalLowerPath(launcher)) name += (c == '\\' || c == ' ') ? '_' : c;
    return name;
}
