#include "deletion_sweeps.h"

namespace {

// A text of 5 characters or fewer counts as absent.
constexpr size_t MIN_MESSAGE_TEXT = 6;

// Leftovers of the installer runtime's own temporary directories are handed to the
// next reboot at once and do not hold up the sweeps.
bool isRuntimeTemporaryEntry(const std::wstring& path) {
    return path.find(L"tbn") != std::wstring::npos && path.find(L".tmp_dir") != std::wstring::npos;
}

// One sweep over a list; returns true when an entry remains pending.
bool sweepEntries(std::vector<std::wstring>& entries, bool directories, bool lastSweep,
                  const DeletionParameters& parameters, const DeletionOperations& operations, bool& rebootNeeded) {
    bool pending = false;
    for (size_t i = 0; i < entries.size();) {
        const std::wstring& path = entries[i];
        bool removed = directories ? operations.removeDirectory(path) : operations.deleteFile(path);
        if (removed || !operations.entryExists(path)) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (isRuntimeTemporaryEntry(path)) {
            operations.scheduleDeletionAtReboot(path);
        } else {
            pending = true;
            if (lastSweep && parameters.rebootDeletion && operations.scheduleDeletionAtReboot(path) && !directories)
                rebootNeeded = true;
        }
        ++i;
    }
    return pending;
}

void rebootOrWarn(const DeletionParameters& parameters, bool rebootNeeded, const DeletionOperations& operations) {
    if (operations.rebootNow()) return;
    if (parameters.failureText.size() >= MIN_MESSAGE_TEXT) operations.showRebootFailure(parameters.failureText);
    // The scheduled deletions still wait for a reboot: leave the marker for them.
    if (rebootNeeded) operations.recordPendingReboot();
}

}  // namespace

SweepOutcome runDeletionSweeps(const DeletionParameters& parameters, const DeletionOperations& operations) {
    SweepOutcome outcome;
    outcome.remainingFiles = parameters.files;
    outcome.remainingDirectories = parameters.directories;
    for (int sweep = 0; sweep < DELETION_SWEEPS; ++sweep) {
        outcome.sweeps = sweep + 1;
        // Returns at once after the first sweep, unless the launcher started again.
        if (!parameters.semaphoreName.empty()) operations.waitForSemaphoreRelease(parameters.semaphoreName);
        const bool lastSweep = sweep == DELETION_SWEEPS - 1;
        bool pending = sweepEntries(outcome.remainingFiles, false, lastSweep, parameters, operations,
                                    outcome.rebootNeeded);
        pending |= sweepEntries(outcome.remainingDirectories, true, lastSweep, parameters, operations,
                                outcome.rebootNeeded);
        if (!pending) break;
        if (!lastSweep) operations.pauseBetweenSweeps();
    }
    return outcome;
}

void finishDeletion(const DeletionParameters& parameters, bool rebootNeeded, const std::wstring& ownExecutablePath,
                    const DeletionOperations& operations) {
    const bool selfDelete = parameters.selfDeleteExecutable && !ownExecutablePath.empty();
    // Fallback for the self-deletion below, which cannot run once the system reboots.
    if (selfDelete && parameters.rebootDeletion) operations.scheduleDeletionAtReboot(ownExecutablePath);

    if (parameters.forceReboot) {
        rebootOrWarn(parameters, rebootNeeded, operations);
    } else if (rebootNeeded) {
        if (parameters.questionText.size() >= MIN_MESSAGE_TEXT && operations.askToReboot(parameters.questionText))
            rebootOrWarn(parameters, rebootNeeded, operations);
        else
            operations.recordPendingReboot();
    }

    if (selfDelete) operations.startSelfDeletion(ownExecutablePath, parameters.cleanupStagingDirectory);
}
