/*
 * Finds where the arguments begin in a raw command line by skipping the program name, which may be
 * quoted or unquoted.
 */
#include "command_tail.h"

std::wstring commandLineTail(const std::wstring& commandLine) {
    size_t separator;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        size_t closingQuote = commandLine.find(L'"', 1);
        if (closingQuote == std::wstring::npos) return {};
        separator = commandLine.find(L' ', closingQuote);
    } else {
        separator = commandLine.find(L' ');
    }
    // For a quoted C:\a b\x.exe followed by two spaces and -v, the tail is "-v". An unclosed
    // quote, or a name with no space after it, gives "".
    if (separator == std::wstring::npos) return {};
    size_t start = commandLine.find_first_not_of(L' ', separator);
    if (start == std::wstring::npos) return {};
    return commandLine.substr(start);
}
