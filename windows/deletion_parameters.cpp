/*
 * Turns the parameters file into lines and then into DeletionParameters. The file is read whole,
 * reinterpreted as 16-bit units, checked for NULs and line length, and split at LF with trailing
 * CRs dropped. parseDeletionParameters then walks the lines in a fixed order: the semaphore name,
 * the optional flag lines, the mode, two text sections closed by EOSMARKER, the files up to an
 * empty line, and finally the directories.
 */
#include "deletion_parameters.h"

#include <windows.h>
#include <cstring>

namespace {

const wchar_t END_OF_SECTION[] = L"EOSMARKER";

bool isModeLine(const std::wstring& line) {
    return line == L"force_reboot" || line == L"reboot_deletion" || line == L"no_reboot_deletion";
}

}  // namespace

bool splitParameterLines(const std::string& bytes, std::vector<std::wstring>& lines) {
    // UTF-16LE on every processor we build for; an odd last byte is no unit and is not read.
    std::wstring units(bytes.size() / 2, L'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
    // A NUL would silently cut a path or a name short further on.
    if (units.find(L'\0') != std::wstring::npos) return false;
    // A final LF ends the last line without adding an empty one, so bytes for "a\r\nb\n" give "a"
    // and "b". No bytes give no lines and true. Lines are appended to whatever the vector already
    // holds.
    for (size_t start = 0; start < units.size();) {
        size_t lineFeed = units.find(L'\n', start);
        size_t end = lineFeed == std::wstring::npos ? units.size() : lineFeed;
        // Counted with its CR, without its LF.
        if (end - start > MAX_PARAMETER_LINE_UNITS) return false;
        size_t kept = end;
        while (kept > start && units[kept - 1] == L'\r') --kept;
        lines.emplace_back(units, start, kept - start);
        start = end + 1;
    }
    return true;
}

bool parseTextSection(const std::vector<std::wstring>& lines, size_t& index, std::wstring& text) {
    text.clear();
    size_t joinedLength = 0;
    for (size_t i = index; i < lines.size(); ++i) {
        if (lines[i] == END_OF_SECTION) {
            index = i + 1;
            return true;
        }
        // The length counts one separator for each line after the first, even when the text is
        // still empty and no separator is written.
        joinedLength += lines[i].size() + (i > index ? 1 : 0);
        if (joinedLength > MAX_PARAMETER_TEXT_UNITS) return false;
        // An empty first line adds nothing.
        if (!text.empty()) text += L'\n';
        // For the lines "a", "" and "b" the text is "a\n\nb". A marker on the first line gives
        // empty text.
        text += lines[i];
    }
    return false;
}

std::optional<DeletionParameters> parseDeletionParameters(const std::vector<std::wstring>& lines) {
    if (lines.size() < 2) return std::nullopt;
    DeletionParameters parameters;
    parameters.semaphoreName = lines[0];
    size_t index = 1;
    // Each optional flag line must be followed by at least one more line, so lines[index] stays in
    // range for the next check.
    if (lines[index] == L"self_delete_executable") {
        if (index + 1 >= lines.size()) return std::nullopt;
        parameters.selfDeleteExecutable = true;
        ++index;
    }
    if (lines[index] == L"cleanup_staging_directory") {
        if (index + 1 >= lines.size()) return std::nullopt;
        parameters.cleanupStagingDirectory = true;
        ++index;
    }
    const std::wstring& mode = lines[index];
    if (!isModeLine(mode)) return std::nullopt;
    // force_reboot sets both flags, reboot_deletion sets only rebootDeletion, and
    // no_reboot_deletion sets neither.
    parameters.forceReboot = mode == L"force_reboot";
    parameters.rebootDeletion = parameters.forceReboot || mode == L"reboot_deletion";
    ++index;
    if (!parseTextSection(lines, index, parameters.questionText)) return std::nullopt;
    if (!parseTextSection(lines, index, parameters.failureText)) return std::nullopt;

    // Files up to the first empty line (required), then directories to the end.
    size_t fileListEnd = index;
    while (fileListEnd < lines.size() && !lines[fileListEnd].empty()) ++fileListEnd;
    if (fileListEnd == lines.size()) return std::nullopt;
    parameters.files.assign(lines.begin() + index, lines.begin() + fileListEnd);
    for (size_t i = fileListEnd + 1; i < lines.size(); ++i) {
        if (!lines[i].empty()) parameters.directories.push_back(lines[i]);
    }
    // The smallest accepted file is an empty semaphore line, no_reboot_deletion, two EOSMARKER
    // lines and one empty line. It gives no files and no directories.
    return parameters;
}

bool readParameterLines(const std::wstring& path, std::vector<std::wstring>& lines) {
    // Others may read or delete the file while it is open. It is read in 64 KiB pieces until
    // ReadFile reports no more bytes, and a failed read refuses the whole file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    bool ok = true;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return ok && splitParameterLines(bytes, lines);
}
