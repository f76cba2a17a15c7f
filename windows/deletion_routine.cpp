/*
 * Runs the deletion helper. It moves to its executable's directory, reads and checks the
 * parameters file, and optionally opens and pins the staging directory that holds that file. It
 * then deletes the parameters file and runs the sweeps and finishDeletion with the given
 * operations. An unreadable or unparsable file, a staging directory that fails the checks, or an
 * own executable outside that directory all yield exit code 1. In that case nothing is removed
 * except the parameters file.
 */
#include "deletion_routine.h"

#include <vector>

#include "deletion_names.h"
#include "deletion_parameters.h"
#include "deletion_sweeps.h"

namespace {

constexpr DWORD DELETION_PATH_BUFFER = 8192;

bool ownModulePath(std::wstring& path) {
    std::vector<wchar_t> buffer(DELETION_PATH_BUFFER);
    // GetModuleFileNameW returns the buffer size when it truncates, so that length counts as
    // failure.
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DELETION_PATH_BUFFER);
    if (length == 0 || length >= DELETION_PATH_BUFFER) return false;
    path.assign(buffer.data(), length);
    return true;
}

bool equalIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The comparison is ordinal with case ignored, with no locale rules.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The executable must lie directly in the staging directory it is to remove.
bool liesDirectlyIn(const std::wstring& executablePath, const std::wstring& directory) {
    size_t nameStart = executablePath.rfind(L'\\');
    // For example, "C:\t\qvld-ab12\qvldx.exe" lies directly in "C:\t\qvld-ab12"; one level deeper
    // it does not.
    return nameStart != std::wstring::npos && equalIgnoringCase(executablePath.substr(0, nameStart), directory);
}

std::wstring executableDirectoryOf(const std::wstring& modulePath) {
    size_t nameStart = modulePath.rfind(L'\\');
    if (nameStart == std::wstring::npos) return L"";
    std::wstring directory = modulePath.substr(0, nameStart + 1);
    // A root keeps its backslash: "C:\x.exe" gives "C:\", while "C:\app\x.exe" gives "C:\app".
    if (directory.size() > 3) directory.pop_back();
    return directory;
}

}  // namespace

// Any failure leaves the current directory as it was. From here on, a relative parameters path is
// resolved against the executable's directory.
void enterExecutableDirectory() {
    std::wstring modulePath;
    if (!ownModulePath(modulePath)) return;
    std::vector<wchar_t> full(DELETION_PATH_BUFFER);
    DWORD length = GetFullPathNameW(modulePath.c_str(), DELETION_PATH_BUFFER, full.data(), nullptr);
    if (length == 0 || length >= DELETION_PATH_BUFFER) return;
    std::wstring directory = executableDirectoryOf(std::wstring(full.data(), length));
    if (!directory.empty()) SetCurrentDirectoryW(directory.c_str());
}

std::optional<std::wstring> stagingDirectoryOfParametersFile(const std::wstring& fullParametersPath) {
    size_t nameStart = fullParametersPath.rfind(L'\\');
    // For example, "C:\t\qvld-ab12\params" gives "C:\t\qvld-ab12". A path ending in a backslash, a
    // parent with no backslash, or a parent whose name fails isStagingDirectoryName gives nullopt.
    if (nameStart == std::wstring::npos || nameStart + 1 == fullParametersPath.size()) return std::nullopt;
    std::wstring directory = fullParametersPath.substr(0, nameStart);
    size_t lastStart = directory.rfind(L'\\');
    if (lastStart == std::wstring::npos) return std::nullopt;
    if (!isStagingDirectoryName(directory.substr(lastStart + 1))) return std::nullopt;
    return directory;
}

HANDLE openStagingDirectory(const std::wstring& parametersFile, std::wstring& stagingPath) {
    std::vector<wchar_t> full(DELETION_PATH_BUFFER);
    DWORD length = GetFullPathNameW(parametersFile.c_str(), DELETION_PATH_BUFFER, full.data(), nullptr);
    if (length == 0 || length >= DELETION_PATH_BUFFER) return INVALID_HANDLE_VALUE;
    std::optional<std::wstring> directory = stagingDirectoryOfParametersFile(std::wstring(full.data(), length));
    if (!directory) return INVALID_HANDLE_VALUE;
    // Sharing read and write but not delete: nobody may delete or move it meanwhile.
    HANDLE handle = CreateFileW(directory->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION information;
    // BACKUP_SEMANTICS lets CreateFileW open a directory, and OPEN_REPARSE_POINT opens a link
    // itself rather than its target. A junction or symbolic link is therefore seen here and
    // refused, as is anything that is not a directory.
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    stagingPath = *directory;
    return handle;
}

bool entryExists(const std::wstring& path) {
    // A directory search finds nothing for "C:\dir\" as given: without the closing backslash a
    // directory that is not empty yet would count as gone and leave the list.
    std::wstring searched = path;
    while (searched.size() > 3 && searched.back() == L'\\') searched.pop_back();
    WIN32_FIND_DATAW data;
    // FindFirstFileW on "C:\dir" finds the directory entry itself, whether or not the directory is
    // empty.
    HANDLE find = FindFirstFileW(searched.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

int runDeletionRoutine(const std::wstring& parametersFile, const DeletionOperations& operations) {
    enterExecutableDirectory();

    std::vector<std::wstring> lines;
    std::optional<DeletionParameters> parameters;
    if (readParameterLines(parametersFile, lines)) parameters = parseDeletionParameters(lines);
    bool usable = parameters.has_value();

    HANDLE staging = INVALID_HANDLE_VALUE;
    std::wstring stagingPath;
    if (usable && parameters->cleanupStagingDirectory) {
        staging = openStagingDirectory(parametersFile, stagingPath);
        usable = staging != INVALID_HANDLE_VALUE;
    }
    std::wstring ownPath;
    if (usable && parameters->selfDeleteExecutable) {
        // With both flags set, the executable must sit directly in the staging directory. ownPath
        // stays empty when self-deletion is off.
        usable = ownModulePath(ownPath) &&
                 (!parameters->cleanupStagingDirectory || liesDirectlyIn(ownPath, stagingPath));
    }

    // The launcher that wrote the file waits for it to go, whatever it held.
    DeleteFileW(parametersFile.c_str());

    if (!usable) {
        if (staging != INVALID_HANDLE_VALUE) CloseHandle(staging);
        return 1;
    }
    if (parameters->cleanupStagingDirectory && !parameters->selfDeleteExecutable) {
        CloseHandle(staging);
        RemoveDirectoryW(stagingPath.c_str());   // empty now that the file is gone
    }
    // With self-deletion the handle stays open until the process ends.

    SweepOutcome outcome = runDeletionSweeps(*parameters, operations);
    finishDeletion(*parameters, outcome.rebootNeeded, ownPath, operations);
    // The sweep outcome only decides the reboot inside finishDeletion; the exit code is 0 once the
    // parameters were usable.
    return 0;
}

int runDeletionHelper(const std::wstring& parametersFile) {
    return runDeletionRoutine(parametersFile, systemDeletionOperations());
}
