// Launchers with an appended block, made from the stripped probe launcher.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "media_block_writer.h"
#include "process_runner.h"

std::wstring probeLauncherPath();
// Writes the probe launcher with spec's block to <directory>\<name>; fails the test on error.
std::wstring writeProbeLauncher(const std::wstring& directory, const std::wstring& name, const MediaBlockSpec& spec);
uint64_t fileSizeOf(const std::wstring& path);

struct ProbeReport {
    ProcessResult process;
    std::map<std::wstring, std::wstring> values;   // "key=value" lines of standard output
    std::wstring value(const std::wstring& key) const;
};
ProbeReport runProbe(const std::wstring& launcher, const std::vector<std::wstring>& arguments,
                     const std::map<std::wstring, std::optional<std::wstring>>& environment = {});
