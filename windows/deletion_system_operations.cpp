/*
 * Fills a DeletionOperations with the real Windows calls used by the sweeps and the finish. Tests
 * can build the same structure from other functions instead.
 */
#include <windows.h>

#include "deletion_operations.h"
#include "deletion_reboot.h"
#include "deletion_routine.h"
#include "deletion_self_delete.h"
#include "deletion_semaphore.h"

namespace {
constexpr DWORD SWEEP_PAUSE_MS = 500;
const wchar_t MESSAGE_CAPTION[] = L"quarvel";
}  // namespace

DeletionOperations systemDeletionOperations() {
    DeletionOperations operations;
    operations.waitForSemaphoreRelease = waitForSemaphoreRelease;
    operations.deleteFile = [](const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; };
    operations.removeDirectory = [](const std::wstring& path) { return RemoveDirectoryW(path.c_str()) != 0; };
    operations.entryExists = entryExists;
    operations.scheduleDeletionAtReboot = [](const std::wstring& path) {
        // A null target with MOVEFILE_DELAY_UNTIL_REBOOT records the path for deletion at the next
        // system start.
        return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    };
    // With 60 sweeps and no pause after the last one, the pauses add up to at most 59 × 500 ms =
    // 29.5 s.
    operations.pauseBetweenSweeps = [] { Sleep(SWEEP_PAUSE_MS); };
    operations.rebootNow = rebootNow;
    operations.askToReboot = [](const std::wstring& question) {
        return MessageBoxW(nullptr, question.c_str(), MESSAGE_CAPTION, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    operations.showRebootFailure = [](const std::wstring& warning) {
        MessageBoxW(nullptr, warning.c_str(), MESSAGE_CAPTION, MB_ICONWARNING);
    };
    operations.recordPendingReboot = recordPendingReboot;
    operations.startSelfDeletion = startSelfDeletion;
    return operations;
}
