/*
 * Scans the text that java -version prints, line by line, for the ` version "` marker and keeps
 * the text after it from the last line that matches.
 */
#include "java_version_output.h"

bool parseJavaVersionOutput(const std::string& output, std::string& version) {
    static const std::string marker = " version \"";
    bool found = false;
    size_t lineStart = 0;
    while (lineStart < output.size()) {
        size_t lineEnd = output.find('\n', lineStart);
        // next is where the following line begins; a last line without LF ends at the end of the
        // text, so the loop stops after it.
        size_t next = lineEnd == std::string::npos ? output.size() : lineEnd + 1;
        if (lineEnd == std::string::npos) lineEnd = output.size();
        // A CR before the LF belongs to the line end, not to the text.
        while (lineEnd > lineStart && output[lineEnd - 1] == '\r') --lineEnd;
        std::string line = output.substr(lineStart, lineEnd - lineStart);
        size_t at = line.find(marker);
        if (at != std::string::npos) {
            size_t start = at + marker.size();
            size_t close = line.find('"', start);
            // Example: java version "1.8.0_202" gives 1.8.0_202; with no closing quote the rest of
            // the line is taken.
            version = line.substr(start, close == std::string::npos ? std::string::npos : close - start);
            found = true;
        }
        lineStart = next;
    }
    return found;
}
