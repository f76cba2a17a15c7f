/*
 * Text helpers for the Java search. They split the search sequence into typed entries, tell
 * absolute entry values apart from relative ones, read the first line of a Java location file, and
 * find the directory part of a java.exe path.
 */
#include "java_search_sequence.h"

#include <cstring>

std::vector<JvmSearchEntry> parseJvmSearchSequence(const std::string& sequence) {
    std::vector<JvmSearchEntry> entries;
    size_t start = 0;
    while (start <= sequence.size()) {
        size_t end = sequence.find(';', start);
        if (end == std::string::npos) end = sequence.size();
        if (end > start) {
            JvmSearchEntry entry;
            // The first character is the type and the rest is the value, so Rjre;;Y gives R with
            // jre and Y with an empty value.
            entry.type = sequence[start];
            entry.value = sequence.substr(start + 1, end - start - 1);
            entries.push_back(entry);
        }
        start = end + 1;
    }
    return entries;
}

bool isAbsoluteSearchValue(const std::string& value) {
    // A colon in the second place matches c:\java, and two leading backslashes match
    // \\server\share.
    return value.size() > 1 && (value[1] == ':' || (value[0] == '\\' && value[1] == '\\'));
}

bool readFirstLine(FILE* file, std::string& line) {
    if (!file) return false;
    // There is room for 5999 characters plus the terminator, so a longer first line is cut there.
    char buffer[6000];
    bool read = fgets(buffer, sizeof buffer, file) != nullptr;
    // The file is closed whether or not a line was read.
    fclose(file);
    if (!read) return false;
    size_t length = strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
    line.assign(buffer, length);
    return true;
}

static bool endsWith(const char* text, size_t length, const char* tail) {
    size_t tailLength = strlen(tail);
    return length >= tailLength && memcmp(text + length - tailLength, tail, tailLength) == 0;
}

int getJavaExeDirectoryLength(const char* path) {
    size_t length = strlen(path);
    // For example, C:\jdk\bin\java.exe gives 10, the length of C:\jdk\bin.
    if (endsWith(path, length, "\\javaw.exe")) return static_cast<int>(length - strlen("\\javaw.exe"));
    if (endsWith(path, length, "\\java.exe")) return static_cast<int>(length - strlen("\\java.exe"));
    // A renamed executable (picked by hand): its directory ends at the last backslash.
    const char* slash = strrchr(path, '\\');
    // A path with no backslash gives 0.
    return slash ? static_cast<int>(slash - path) : 0;
}
