// Reading VM option lines from option files and configured strings into the option
// list and the class path directives. The file syntax is shared with the macOS
// launcher, so the system-dependent steps are the reader's functions.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vm_option_types.h"

// Include nesting is bounded so that a file including itself ends.
constexpr int MAX_INCLUDE_DEPTH = 16;

struct VmOptionsReader {
    VmOptionList* options = nullptr;
    ClassPathDirectives* directives = nullptr;
    // Expands the launcher variables (usePathsFrom8Bit: the form for VM options).
    std::function<void(std::wstring& text, bool usePathsFrom8Bit)> expand;
    // A wide option or directive value as 8-bit option text.
    std::function<std::string(const std::wstring& text)> toOptionText;
    // A line of an options file (8-bit bytes) as wide text.
    std::function<std::wstring(const std::string& line)> widenLine;
    // A path made absolute against the directory of the including file, or the
    // launcher's long directory when there is none.
    std::function<std::wstring(const std::wstring& path, const std::wstring* includingFile)> makeAbsolute;
    // Opens a file for reading (shared with other readers and writers); null on failure.
    std::function<FILE*(const std::wstring& path)> openForReading;
    int includeDepth = 0;
};

// White space of the C locale (blank, tab, LF, CR, VT, FF) from both ends.
void trimWhitespace(std::string& text);
// One option line: "-include-options ", "-classpath ", "-classpath/p ", "-classpath/a "
// directives, else the whole line as an option.
void processVmOptionLine(VmOptionsReader& reader, const std::wstring* includingFile, const std::wstring& line);
// Reads every line of an open stream; a null stream adds nothing. Does not close it.
void readVmOptionsStream(VmOptionsReader& reader, const std::wstring* file, FILE* stream);
// Tokens of a split option string: "-include-options" takes the next token as its value.
void addOptionTokens(VmOptionsReader& reader, const std::vector<std::wstring>& tokens);
