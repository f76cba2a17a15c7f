// LauncherContext: the process-wide launcher flags. Members are written on the main
// thread during start-up, before the threads that read them start.
#pragma once
#include <windows.h>
#include <atomic>
#include <string>

struct LauncherContext {
    char productMode = 0;            // 'i' installer builder, 'e' tobrin
    std::string productName;         // "quarvel" or "tobrin"
    std::wstring productNameW;
    bool createLogRequested = false;
    bool consoleAvailable = false;
    HINSTANCE ownerInstance = nullptr;

    bool errorDialogs = true;
    HWND ownerWindow = nullptr;
    std::atomic<long> cancelFlag{0};

    bool deletionHelperMode = false;
    bool msiWrapper = false;
    bool noProgressDialog = false;
    bool quiet = false;
    bool languageRestart = false;
    bool extractAndExit = false;
    bool integrityCheck = true;
    bool manualJre = false;
    bool restartFilesMissing = false;
    bool jreIncluded = false;
    bool jvmOverride = false;
    int progressBase = 0;
    unsigned long jreUntarMillis = 0;
    std::atomic<bool> packedJreDone{false};
    HANDLE workerThread = nullptr;

    std::string extractionDirectory;
    std::string manualTempDirectory;
    std::wstring manualTempDirectoryW;
    std::string semaphoreName;
    bool previousJdkUsed = false;
    bool serviceMode = false;
    bool noRedirect = false;
};

extern LauncherContext launcherContext;
