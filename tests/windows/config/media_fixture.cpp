/*
 * Builds launcher copies that carry an appended media block, runs them as child processes and
 * collects their output for the config tests. writeProbeLauncher takes the prebuilt probe launcher
 * named by probeLauncherPath and writes it with the block described by a MediaBlockSpec. runProbe
 * then starts such a launcher with arguments and environment overrides, and turns each "key=value"
 * line of its UTF-8 standard output into an entry of ProbeReport::values. value() reads an entry
 * back and gives "<missing>" for a key the probe never printed.
 */
#include "media_fixture.h"
#include <windows.h>
#include <gtest/gtest.h>
#include "test_paths.h"

std::wstring probeLauncherPath() {
    return buildPath(L"tests/windows/config/config_probe.exe");
}

std::wstring writeProbeLauncher(const std::wstring& directory, const std::wstring& name, const MediaBlockSpec& spec) {
    std::wstring path = directory + L"\\" + name;
    std::string error;
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros need a void function, so the
    // path is still returned when writing fails; the writer's error text is added to the failure
    // message.
    EXPECT_TRUE(writeLauncherWithBlock(std::filesystem::path(probeLauncherPath()), std::filesystem::path(path), spec, error))
        << error;
    return path;
}

uint64_t fileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A file that cannot be queried, such as a missing one, reports size 0.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The two 32-bit halves are joined; for example, high 1 and low 5 give 4294967301.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring ProbeReport::value(const std::wstring& key) const {
    auto found = values.find(key);
    return found == values.end() ? L"<missing>" : found->second;
}

ProbeReport runProbe(const std::wstring& launcher, const std::vector<std::wstring>& arguments,
                     const std::map<std::wstring, std::optional<std::wstring>>& environment) {
    ProcessOptions options;
    options.timeoutMs = 30000;
    options.environment = environment;
    ProbeReport report;
    report.process = runProcess(launcher, arguments, options);
    std::wstring output = fromUtf8(report.process.standardOutput);
    size_t start = 0;
    // A line may end in \n or \r\n, and the last line may have no terminator. Lines without '='
    // are skipped. The key ends at the first '=', so a value may itself contain '='. A repeated
    // key keeps its last value.
    while (start < output.size()) {
        size_t end = output.find(L'\n', start);
        if (end == std::wstring::npos)
            end = output.size();
        std::wstring line = output.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        size_t equals = line.find(L'=');
        if (equals != std::wstring::npos)
            report.values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return report;
}
