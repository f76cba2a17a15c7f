/*
 * Reads VM options line by line and routes each one to the options list, a class-path directive or
 * a nested include. readVmOptionsStream cleans and expands a line, then processVmOptionLine
 * classifies it. "-include-options" lines recurse into readVmOptionsStream through
 * includeOptionsFile, bounded by the reader's includeDepth. addOptionTokens sends already split
 * tokens through the same classification.
 */
#include "vm_options_reader.h"

#include "native_log.h"

namespace {

const std::wstring INCLUDE_OPTIONS = L"-include-options";

bool startsWith(const std::wstring& text, const wchar_t* prefix, std::wstring* rest) {
    size_t length = std::char_traits<wchar_t>::length(prefix);
    if (text.compare(0, length, prefix) != 0) return false;
    *rest = text.substr(length);
    return true;
}

bool isCWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One line without its line feed; false at the end of the stream or on a read error.
bool readLine(FILE* stream, std::string& line) {
    line.clear();
    char chunk[4096];
    while (fgets(chunk, sizeof chunk, stream)) {
        line += chunk;
        // Lines longer than a chunk are joined across fgets calls until the line feed arrives.
        if (!line.empty() && line.back() == '\n') return true;
    }
    // A last line without a line feed still counts unless a read error occurred.
    return !line.empty() && !ferror(stream);
}

void includeOptionsFile(VmOptionsReader& reader, const std::wstring* includingFile, const std::wstring& written) {
    std::wstring expanded = written;
    // The include path is expanded with the long path forms, unlike option lines.
    reader.expand(expanded, false);
    logMessage(L"after exp from %ls %ls", expanded.c_str(), written.c_str());
    std::wstring absolute = reader.makeAbsolute(expanded, includingFile);
    // Checked before opening, so a file that includes itself stops after MAX_INCLUDE_DEPTH levels
    // instead of recursing without end.
    if (reader.includeDepth >= MAX_INCLUDE_DEPTH) {
        logError(L"vmoptions nested too deeply, not reading %ls", absolute.c_str());
        return;
    }
    FILE* stream = reader.openForReading(absolute);
    logMessage(L"adding vmoptions from (%d) <%ls> (%ls)", stream ? 1 : 0, absolute.c_str(), expanded.c_str());
    // Raised around the nested read and lowered after it, so the depth counts the current nesting,
    // not the total number of includes.
    ++reader.includeDepth;
    readVmOptionsStream(reader, &absolute, stream);
    --reader.includeDepth;
    if (stream) fclose(stream);
    logMessage(L"adding vmoptions 2");
    logMessage(L"adding vmoptions 3");
}

}  // namespace

void trimWhitespace(std::string& text) {
    size_t start = 0;
    while (start < text.size() && isCWhitespace(text[start])) ++start;
    size_t end = text.size();
    while (end > start && isCWhitespace(text[end - 1])) --end;
    text = text.substr(start, end - start);
}

void processVmOptionLine(VmOptionsReader& reader, const std::wstring* includingFile, const std::wstring& line) {
    std::wstring rest;
    // Each prefix is tested with its trailing space, which keeps "-classpath " apart from
    // "-classpath/p "; a bare "-classpath" falls through as a plain option.
    if (startsWith(line, L"-include-options ", &rest)) {
        includeOptionsFile(reader, includingFile, rest);
    } else if (startsWith(line, L"-classpath ", &rest)) {
        reader.directives->replaceClassPath = reader.toOptionText(rest);
    } else if (startsWith(line, L"-classpath/p ", &rest)) {
        reader.directives->prependClassPath = reader.toOptionText(rest);
    } else if (startsWith(line, L"-classpath/a ", &rest)) {
        reader.directives->appendClassPath = reader.toOptionText(rest);
    } else {
        reader.options->push_back(reader.toOptionText(line));
    }
}

void readVmOptionsStream(VmOptionsReader& reader, const std::wstring* file, FILE* stream) {
    if (!stream) return;
    std::string line;
    while (readLine(stream, line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        trimWhitespace(line);
        // A comment counts only when "#" is the first non-blank character.
        if (line.empty() || line[0] == '#') continue;
        std::wstring wide = reader.widenLine(line);
        // Expansion comes before classification, so an include path is expanded here with the
        // 8-bit forms before includeOptionsFile expands it again.
        reader.expand(wide, true);
        processVmOptionLine(reader, file, wide);
    }
}

void addOptionTokens(VmOptionsReader& reader, const std::vector<std::wstring>& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        // "-include-options" takes the next token as its file and both are consumed; as the last
        // token it falls through as a plain option.
        if (tokens[i] == INCLUDE_OPTIONS && i + 1 < tokens.size()) {
            processVmOptionLine(reader, nullptr, tokens[i] + L" " + tokens[i + 1]);
            ++i;
        } else {
            processVmOptionLine(reader, nullptr, tokens[i]);
        }
    }
}
