// Launcher variables: placeholders for the launcher's directories, the Java runtime,
// the user's directories and the environment, replaced by plain text substitution in
// a fixed order. This file holds the replacement itself, free of system calls; the
// values are gathered by expandVariables/expandVariablesW (variable_values.h).
#pragma once
#include <functional>
#include <string>
#include <vector>

// The expanded text never grows beyond this (self-referring values would otherwise
// grow without bound); a replacement that would pass it is not made.
constexpr size_t MAX_EXPANDED_TEXT = 32767;

template <class Text>
struct VariableValues {
    Text launcherDirectory;     // ends with a backslash
    Text extractionDirectory;   // empty before it exists
    Text jvmHome;               // empty before a runtime was chosen
    Text tempDirectory;         // user temporary directory
    Text userHome;              // USERPROFILE
    std::vector<Text> environment;   // "NAME=VALUE" entries in block order
    // Called for every replacement made (placeholder, value); may be empty.
    std::function<void(const Text&, const Text&)> onReplace;
};

// Replaces every occurrence, left to right; the search goes on after the inserted
// value, so a value holding its own placeholder is not expanded again.
int replaceAllOccurrences(std::string& text, const std::string& placeholder, const std::string& value,
                          const std::function<void(const std::string&, const std::string&)>& onReplace = {});
int replaceAllOccurrences(std::wstring& text, const std::wstring& placeholder, const std::wstring& value,
                          const std::function<void(const std::wstring&, const std::wstring&)>& onReplace = {});

// The placeholder table in order, then "${NAME}" and its upper-cased form for every
// environment entry in block order (entries without "=" or with an empty name skipped).
void expandWithValues(std::string& text, const VariableValues<std::string>& values);
void expandWithValues(std::wstring& text, const VariableValues<std::wstring>& values);
