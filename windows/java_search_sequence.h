// The search sequence of the launcher configuration and the Java location files.
// Text handling only, so tests can call it directly.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct JvmSearchEntry {
    char type = 0;        // A, B, R, E, I, S, Y (others are skipped by the search)
    std::string value;    // as written, no variables expanded
};

// Entries are separated by ";"; consecutive separators give no entry.
std::vector<JvmSearchEntry> parseJvmSearchSequence(const std::string& sequence);

// A drive-letter path ("c:...") or a UNC path ("\\server..."), longer than one character.
bool isAbsoluteSearchValue(const std::string& value);

// The first line of a Java location file: at most 5999 characters, every trailing CR
// and LF removed, nothing else trimmed. Closes the file. False (line untouched) when
// the file is null or holds no line.
bool readFirstLine(FILE* file, std::string& line);

// The length of the directory part of a java.exe or javaw.exe path (no trailing
// backslash). Other file names are cut at the last backslash; never negative.
int getJavaExeDirectoryLength(const char* path);
