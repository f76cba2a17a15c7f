// The system operations the deletion routine uses, passed in so that the sweeps and
// the finish can run against recorders in tests. systemDeletionOperations() gives the
// real ones; the shipped programs use nothing else.
#pragma once
#include <functional>
#include <string>

struct DeletionOperations {
    std::function<void(const std::wstring& semaphoreName)> waitForSemaphoreRelease;
    std::function<bool(const std::wstring& path)> deleteFile;
    std::function<bool(const std::wstring& path)> removeDirectory;
    std::function<bool(const std::wstring& path)> entryExists;
    std::function<bool(const std::wstring& path)> scheduleDeletionAtReboot;
    std::function<void()> pauseBetweenSweeps;
    std::function<bool()> rebootNow;
    std::function<bool(const std::wstring& question)> askToReboot;     // true on Yes
    std::function<void(const std::wstring& warning)> showRebootFailure;
    std::function<void()> recordPendingReboot;
    std::function<void(const std::wstring& executablePath, bool removeStagingDirectory)> startSelfDeletion;
};

DeletionOperations systemDeletionOperations();
