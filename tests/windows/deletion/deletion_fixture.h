// Shared by the deletion tests that touch the file system: parameters files, locked
// files and the pending-rename list.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

using Lines = std::vector<std::wstring>;

// Writes lines as UTF-16LE, each followed by CR LF (the launcher's own form).
bool writeParametersFile(const std::wstring& path, const Lines& lines, const std::string& prefixBytes = "");
// The header that the sections of files and directories follow.
Lines parametersHeader(const std::wstring& semaphoreName, const std::wstring& mode);

bool createFileWithText(const std::wstring& path, const std::string& text = "x");
bool pathExists(const std::wstring& path);
// Opened without share-delete: nobody can delete it while the handle is open.
HANDLE holdOpen(const std::wstring& path);

// The file names of PendingFileRenameOperations, without their "\??\" prefix.
std::vector<std::wstring> pendingRenameSources();
bool isPendingDeletion(const std::wstring& path);

// The REG_SZ "RebootCheckFile" of the given hive, "" when absent.
std::wstring rebootCheckFile(HKEY root);
