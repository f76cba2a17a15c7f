// The deletion sweeps and the finish that follows them.
#pragma once
#include <string>
#include <vector>

#include "deletion_operations.h"
#include "deletion_parameters.h"

constexpr int DELETION_SWEEPS = 60;

struct SweepOutcome {
    bool rebootNeeded = false;                  // a file was scheduled for the next reboot
    std::vector<std::wstring> remainingFiles;
    std::vector<std::wstring> remainingDirectories;
    int sweeps = 0;
};

// Deletes the listed files and directories in up to 60 sweeps; what resists after the
// last one is scheduled for the next reboot when the mode asks for it.
SweepOutcome runDeletionSweeps(const DeletionParameters& parameters, const DeletionOperations& operations);

// Reboot, reboot question or pending-reboot marker, then the self-deletion.
// ownExecutablePath is empty unless the executable is to delete itself.
void finishDeletion(const DeletionParameters& parameters, bool rebootNeeded, const std::wstring& ownExecutablePath,
                    const DeletionOperations& operations);
