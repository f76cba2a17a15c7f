#include "standin_record_reader.h"

#include <cstdlib>

#include "../standins/standin_line_format.h"
#include "test_paths.h"

std::vector<StandinEvent> readStandinRecord(const std::wstring& path) {
    std::vector<StandinEvent> events;
    std::string text = readFileBytes(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;   // a line is only complete with its break
        StandinFields fields = splitStandinLine(text.substr(start, end - start));
        start = end + 1;
        // A line with fewer than four fields lacks the fixed prefix, so it is dropped and the scan
        // goes on.
        if (fields.size() < 4) continue;
        StandinEvent event;
        // strtoul and strtol give 0 for text that is not a number, so a bad numeric field still
        // yields an event.
        event.processId = std::strtoul(fields[0].c_str(), nullptr, 10);
        event.threadId = std::strtoul(fields[1].c_str(), nullptr, 10);
        event.sequence = std::strtol(fields[2].c_str(), nullptr, 10);
        event.name = fields[3];
        event.fields.assign(fields.begin() + 4, fields.end());
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<StandinEvent> eventsNamed(const std::vector<StandinEvent>& events, const std::string& name) {
    std::vector<StandinEvent> found;
    for (const auto& event : events)
        if (event.name == name) found.push_back(event);
    return found;
}

std::vector<std::string> standinProblems(const std::vector<StandinEvent>& events) {
    std::vector<std::string> problems;
    for (const auto& event : events) {
        if (event.name == "violation") problems.push_back(event.field(0) + ": " + event.field(1));
        if (event.name == "trap") problems.push_back("trap: " + event.field(0));
    }
    return problems;
}

std::vector<std::string> recordedVmOptions(const std::vector<StandinEvent>& events) {
    std::vector<std::string> options;
    // Field 1 of each vm_option event is the option text; field 0 is not used here.
    for (const auto& event : eventsNamed(events, "vm_option")) options.push_back(event.field(1));
    return options;
}

std::vector<std::string> recordedMainArguments(const std::vector<StandinEvent>& events) {
    std::vector<StandinEvent> calls = eventsNamed(events, "main_args");
    if (calls.empty()) return {};
    // Only the last main_args event counts; its field 0 is skipped and the remaining fields are
    // the arguments.
    return std::vector<std::string>(calls.back().fields.begin() + 1, calls.back().fields.end());
}

std::vector<std::string> recordedNatives(const std::vector<StandinEvent>& events) {
    std::vector<std::string> natives;
    for (const auto& event : eventsNamed(events, "native_registered"))
        natives.push_back(event.field(0) + "." + event.field(1) + event.field(2));
    return natives;
}
