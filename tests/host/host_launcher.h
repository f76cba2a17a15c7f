// The launcher around the JNI start sequence, as the host tests provide it:
// configuration, log and launcher facts that each test sets and reads.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "java_start_platform.h"

struct HostLauncher {
    std::map<int, std::string> config;
    char productMode = 'i';
    std::wstring longPath = L"C:\\Program Files\\My App\\setup.exe";
    std::wstring modulePath = L"C:\\Program Files\\My App\\setup.exe";
    std::wstring pidValueName = L"c:\\program files\\my app\\setup.exe";
    RegisterNativesExFunction registerNativesEx = nullptr;
    bool hasModule = true;
    std::vector<std::wstring> log;
    int cleanupCalls = 0;
    int safeLogModeCalls = 0;
};

extern HostLauncher host;

bool logContains(const std::wstring& text);
