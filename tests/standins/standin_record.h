// What every Java runtime stand-in shares: its configuration file and the event
// record it appends to, both in the line format of standin_line_format.h.
// A configuration line is "<key>\t<value>..."; lines that are empty or start with
// "#" are skipped. A record line is "<pid>\t<thread id>\t<sequence>\t<event>\t<field>...",
// UTF-8, written with one WriteFile in append mode, so that lines of several processes
// interleave whole and survive a hard process end.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "standin_line_format.h"

struct StandinConfig {
    std::vector<StandinFields> lines;   // each with at least the key
};
// A missing file gives an empty configuration.
StandinConfig readStandinConfig(const std::wstring& path);
// The value (field 1) of the last line with the key, or the fallback.
std::string standinConfigValue(const StandinConfig& config, const std::string& key,
                               const std::string& fallback = {});
long long standinConfigNumber(const StandinConfig& config, const std::string& key, long long fallback);

std::wstring standinModulePath(HMODULE module);   // nullptr: the executable
std::wstring standinWiden(const std::string& utf8);
std::string standinNarrow(const std::wstring& wide);

// Opens the record file for appending; an empty path turns recording off.
void openStandinRecord(const std::wstring& path);
void writeStandinRecord(const std::string& event, const StandinFields& fields = {});
