// Self-deletion: a hidden command interpreter that deletes the helper's executable
// (and its staging directory) once the helper has ended.
#pragma once
#include <optional>
#include <string>

struct SelfDeletionCommand {
    std::wstring interpreterPath;    // "<system>\cmd.exe", the application name
    std::wstring commandLine;
    std::wstring workingDirectory;
};

// Builds the command; nullopt when a name rule fails or the system directory is
// unusable. Pure: the system directory is passed in.
std::optional<SelfDeletionCommand> buildSelfDeletionCommand(const std::wstring& executablePath,
                                                            bool removeStagingDirectory,
                                                            const std::wstring& systemDirectory);

// Starts the command hidden and does not wait; does nothing when it cannot be built
// or started.
void startSelfDeletion(const std::wstring& executablePath, bool removeStagingDirectory);
