// The deletion routine: run by the setup launcher's "__qvl_windel" mode and by the
// deletion helper on a DeletionParameters file. Its result is the exit code: 0 after
// the sweeps, 1 when the file was unreadable or failed the checks.
#pragma once
#include <windows.h>
#include <optional>
#include <string>

#include "deletion_operations.h"

int runDeletionHelper(const std::wstring& parametersFile);
int runDeletionRoutine(const std::wstring& parametersFile, const DeletionOperations& operations);

// Makes the own executable's directory the current directory (a drive root keeps its
// backslash), so that relative paths are taken from there.
void enterExecutableDirectory();

// The directory that holds the parameters file (a full path), when its name passes
// the staging directory rule.
std::optional<std::wstring> stagingDirectoryOfParametersFile(const std::wstring& fullParametersPath);
// Opens that directory (no reparse point) and keeps others from deleting or moving it;
// INVALID_HANDLE_VALUE when refused.
HANDLE openStagingDirectory(const std::wstring& parametersFile, std::wstring& stagingPath);

bool entryExists(const std::wstring& path);
