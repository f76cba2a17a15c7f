// The line format of the stand-ins' configuration files and records: fields
// separated by tabs, each escaped so that it holds no tab or line break ("\\", "\t",
// "\n", "\r", and "\xNN" for other control bytes). Header-only so that the test
// helpers that write configurations and read records share it.
#pragma once
#include <string>
#include <vector>

using StandinFields = std::vector<std::string>;

inline std::string escapeStandinField(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline std::string unescapeStandinField(const std::string& text) {
    auto hexValue = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char n = text[++i];
        if (n == 't') out += '\t';
        else if (n == 'n') out += '\n';
        else if (n == 'r') out += '\r';
        else if (n == 'x' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += n;   // "\\" and unknown escapes keep the character
        }
    }
    return out;
}

// Splits a line (without its line break) at the tabs and unescapes each field.
inline StandinFields splitStandinLine(const std::string& line) {
    StandinFields fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(unescapeStandinField(line.substr(start, tab == std::string::npos ? tab : tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

inline std::string joinStandinLine(const StandinFields& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        line += escapeStandinField(fields[i]);
    }
    return line;
}
