/*
 * Expands launcher placeholders in 8-bit and UTF-16 texts through one template. The fixed
 * placeholder table is applied first, in order, with each entry mapped to a value slot of
 * VariableValues. Then every environment entry is tried as "${NAME}" and as its upper-cased form.
 * All replacement goes through replaceAll, which caps the text length and reports each
 * substitution to the optional onReplace callback. Each later placeholder is searched from the
 * start, so a value inserted by the table can itself be expanded by the environment pass.
 */
#include "launcher_variables.h"

namespace {

template <class Text>
int replaceAll(Text& text, const Text& placeholder, const Text& value,
               const std::function<void(const Text&, const Text&)>& onReplace) {
    // An empty placeholder would match at every position without advancing, so it replaces
    // nothing.
    if (placeholder.empty()) return 0;
    int count = 0;
    size_t position = 0;
    while (position + placeholder.size() <= text.size()) {
        size_t found = text.find(placeholder, position);
        if (found == Text::npos) break;
        // The check uses the length after this one replacement. Once a replacement would pass
        // MAX_EXPANDED_TEXT, the loop stops and leaves this and every later occurrence of this
        // placeholder in place.
        if (text.size() - placeholder.size() + value.size() > MAX_EXPANDED_TEXT) break;
        text.replace(found, placeholder.size(), value);
        if (onReplace) onReplace(placeholder, value);
        // Resuming after the inserted value keeps a value that contains its own placeholder from
        // being expanded again. For example, replacing "$X" by "a$X" in "$X" gives "a$X" with a
        // count of 1.
        position = found + value.size();
        ++count;
    }
    return count;
}

// The placeholders in replacement order; the second value names the value's slot.
enum Slot { LAUNCHER_DIR, TEMP_DIR_OF_LAUNCHER, SEPARATOR, JVM_HOME, USER_TEMP, USER_HOME };
struct Placeholder {
    const char* text;
    Slot slot;
};
// Replacement follows this order: the percent forms, then the "${...}" forms, then the
// "launcher:sys" names. USER_TEMP and USER_HOME appear only among the last.
constexpr Placeholder PLACEHOLDERS[] = {
    {"%TOBRIN_EXEDIR%", LAUNCHER_DIR},
    {"%QUARVEL_EXEDIR%", LAUNCHER_DIR},
    {"%TOBRIN_TEMPDIR%", TEMP_DIR_OF_LAUNCHER},
    {"%QUARVEL_TEMPDIR%", TEMP_DIR_OF_LAUNCHER},
    {"%TOBRIN_PATHLIST_SEPARATOR%", SEPARATOR},
    {"%QUARVEL_PATHLIST_SEPARATOR%", SEPARATOR},
    {"%TOBRIN_JVM_HOME%", JVM_HOME},
    {"%QUARVEL_JVM_HOME%", JVM_HOME},
    {"${TOBRIN_EXEDIR}", LAUNCHER_DIR},
    {"${QUARVEL_EXEDIR}", LAUNCHER_DIR},
    {"${TOBRIN_TEMPDIR}", TEMP_DIR_OF_LAUNCHER},
    {"${QUARVEL_TEMPDIR}", TEMP_DIR_OF_LAUNCHER},
    {"${TOBRIN_PATHLIST_SEPARATOR}", SEPARATOR},
    {"${QUARVEL_PATHLIST_SEPARATOR}", SEPARATOR},
    {"${TOBRIN_JVM_HOME}", JVM_HOME},
    {"${QUARVEL_JVM_HOME}", JVM_HOME},
    {"${launcher:sys.launcherDirectory}", LAUNCHER_DIR},
    {"${launcher:sys.launcherTempDirectory}", TEMP_DIR_OF_LAUNCHER},
    {"${launcher:sys.pathlistSeparator}", SEPARATOR},
    {"${launcher:sys.jvmHome}", JVM_HOME},
    {"${launcher:sys.tempDir}", USER_TEMP},
    {"${launcher:sys.userHome}", USER_HOME},
};

template <class Text>
Text fromAscii(const char* ascii) {
    Text out;
    for (; *ascii; ++ascii) out += static_cast<typename Text::value_type>(*ascii);
    return out;
}

template <class Text>
const Text& slotValue(const VariableValues<Text>& values, Slot slot, const Text& separator) {
    switch (slot) {
    case LAUNCHER_DIR: return values.launcherDirectory;
    case TEMP_DIR_OF_LAUNCHER: return values.extractionDirectory;
    case JVM_HOME: return values.jvmHome;
    case USER_TEMP: return values.tempDirectory;
    case USER_HOME: return values.userHome;
    case SEPARATOR: break;
    }
    // SEPARATOR shares the ";" text that the caller builds once per expansion.
    return separator;
}

template <class Text>
void expand(Text& text, const VariableValues<Text>& values) {
    using Char = typename Text::value_type;
    const Text separator = fromAscii<Text>(";");
    for (const Placeholder& placeholder : PLACEHOLDERS)
        replaceAll(text, fromAscii<Text>(placeholder.text), slotValue(values, placeholder.slot, separator),
                   values.onReplace);
    for (const Text& entry : values.environment) {
        size_t equals = entry.find(Char('='));
        // "=C:=C:\dir" style entries carry the per-drive directories: no name, no variable.
        if (equals == Text::npos || equals == 0) continue;
        const Text value = entry.substr(equals + 1);
        // For example, the entry "Path=C:\bin" replaces "${Path}" and then "${PATH}" with
        // "C:\bin". Upper-casing touches only ASCII a to z, and the value keeps its case.
        Text placeholder = fromAscii<Text>("${") + entry.substr(0, equals) + fromAscii<Text>("}");
        replaceAll(text, placeholder, value, values.onReplace);
        for (Char& c : placeholder)
            if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - Char('a') + Char('A'));
        replaceAll(text, placeholder, value, values.onReplace);
    }
}

}  // namespace

int replaceAllOccurrences(std::string& text, const std::string& placeholder, const std::string& value,
                          const std::function<void(const std::string&, const std::string&)>& onReplace) {
    return replaceAll(text, placeholder, value, onReplace);
}

int replaceAllOccurrences(std::wstring& text, const std::wstring& placeholder, const std::wstring& value,
                          const std::function<void(const std::wstring&, const std::wstring&)>& onReplace) {
    return replaceAll(text, placeholder, value, onReplace);
}

void expandWithValues(std::string& text, const VariableValues<std::string>& values) {
    expand(text, values);
}

void expandWithValues(std::wstring& text, const VariableValues<std::wstring>& values) {
    expand(text, values);
}
