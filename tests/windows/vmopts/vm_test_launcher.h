// A launcher for the VM option tests: a scratch directory that plays the launcher's
// directory, an in-memory configuration and the settings built from both.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "vm_launch_settings.h"

struct TestLauncher {
    std::wstring directory;   // without trailing backslash
    std::shared_ptr<std::map<int, std::string>> config = std::make_shared<std::map<int, std::string>>();
    VmLaunchSettings settings;

    explicit TestLauncher(const std::wstring& hint);
    ~TestLauncher();
    TestLauncher(const TestLauncher&) = delete;
    TestLauncher& operator=(const TestLauncher&) = delete;

    void set(int id, const std::string& value) { (*config)[id] = value; }
    // A path below the launcher directory, and the same in 8-bit form.
    std::wstring path(const std::wstring& relative) const { return directory + L"\\" + relative; }
    std::string path8(const std::wstring& relative) const;
    // Writes bytes to a file below the launcher directory (creating its directories).
    void write(const std::wstring& relative, const std::string& bytes) const;
};

// Sets an environment variable for the lifetime of the guard, then restores it.
struct EnvironmentGuard {
    std::wstring name;
    bool existed = false;
    std::wstring previous;
    EnvironmentGuard(const std::wstring& name, const wchar_t* value);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
};

// The native log written so far (UTF-8), after which the log file is deleted.
std::string takeNativeLog();
