// Reads the record that the Java runtime stand-ins append to (see fake_java_home.h
// for its events) and picks out what launcher tests assert on.
#pragma once
#include <string>
#include <vector>

struct StandinEvent {
    unsigned long processId = 0;
    unsigned long threadId = 0;
    long sequence = 0;
    std::string name;
    std::vector<std::string> fields;
    // Field i, or "" when the event has fewer fields.
    std::string field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// The events in the order they were written; malformed lines are skipped.
std::vector<StandinEvent> readStandinRecord(const std::wstring& path);
std::vector<StandinEvent> eventsNamed(const std::vector<StandinEvent>& events, const std::string& name);
// "<kind>: <detail>" of every violation and trap.
std::vector<std::string> standinProblems(const std::vector<StandinEvent>& events);
// The VM options given to JNI_CreateJavaVM, in order.
std::vector<std::string> recordedVmOptions(const std::vector<StandinEvent>& events);
// The elements of the String[] handed to the launcher class's main.
std::vector<std::string> recordedMainArguments(const std::vector<StandinEvent>& events);
// "<class>.<name><signature>" of every native that RegisterNatives bound.
std::vector<std::string> recordedNatives(const std::vector<StandinEvent>& events);
