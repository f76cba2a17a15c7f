// DeletionParameters: the file that tells the deletion routine what to remove.
// Reading and checking are pure: bytes in, lines out; lines in, parameters out.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A line, counted with its CR but without its LF, holds at most this many units.
constexpr size_t MAX_PARAMETER_LINE_UNITS = 8190;
// A joined question or failure text holds at most this many units.
constexpr size_t MAX_PARAMETER_TEXT_UNITS = 8191;

struct DeletionParameters {
    std::wstring semaphoreName;           // empty: nothing to wait for
    bool selfDeleteExecutable = false;
    bool cleanupStagingDirectory = false;
    bool forceReboot = false;             // "force_reboot"
    bool rebootDeletion = false;          // "force_reboot" or "reboot_deletion"
    std::wstring questionText;
    std::wstring failureText;
    std::vector<std::wstring> files;
    std::vector<std::wstring> directories;
};

// Splits the file's bytes (UTF-16LE, no byte-order mark expected) into lines without
// their trailing CR and LF characters. False when a line is too long or holds a NUL.
bool splitParameterLines(const std::string& bytes, std::vector<std::wstring>& lines);

// Reads a text section from lines[index] up to its "EOSMARKER" line and joins it with
// line feeds; leaves index after the marker. False at the end of the lines or when the
// text is too long.
bool parseTextSection(const std::vector<std::wstring>& lines, size_t& index, std::wstring& text);

// The header check and the sections; nullopt when the file is not usable.
std::optional<DeletionParameters> parseDeletionParameters(const std::vector<std::wstring>& lines);

// Reads the file in binary mode; false when it cannot be opened or read, or when
// splitParameterLines refuses it.
bool readParameterLines(const std::wstring& path, std::vector<std::wstring>& lines);
