/*
 * Recognizes the module options that take their value as a separate option, folds each with its
 * value into one "name=value" option, and trims a path text.
 */
#include "module_options.h"

bool isModuleOptionWithValue(const std::string& option) {
    static const char* const NAMES[] = {"--upgrade-module-path", "--add-modules", "--limit-modules", "--add-exports",
                                        "--add-opens", "--add-reads", "--patch-module"};
    for (const char* name : NAMES)
        if (option == name) return true;
    return false;
}

void joinModuleOptionValues(VmOptionList& options) {
    // Erasing pulls the next option down and i then moves past the joined one, so a value that is
    // itself a module option name is absorbed rather than joined again. For example,
    // "--add-opens", "--add-reads", "x" gives "--add-opens=--add-reads", "x".
    for (size_t i = 0; i + 1 < options.size(); ++i) {
        if (!isModuleOptionWithValue(options[i])) continue;
        options[i] += "=" + options[i + 1];
        options.erase(options.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

std::string copyWithoutTrailingSemicolon(const std::string& text) {
    // Only one semicolon is removed, so "a;;" gives "a;".
    if (!text.empty() && text.back() == ';') return text.substr(0, text.size() - 1);
    return text;
}
