// The lists that the VM start is assembled from.
#pragma once
#include <optional>
#include <string>
#include <vector>

// Ordered 8-bit VM options (file-API code page).
using VmOptionList = std::vector<std::string>;

// Values of the "-classpath", "-classpath/p" and "-classpath/a" directives; a later
// directive of the same kind replaces an earlier one.
struct ClassPathDirectives {
    std::optional<std::string> replaceClassPath;
    std::optional<std::string> prependClassPath;
    std::optional<std::string> appendClassPath;
};

// The String[] handed to the launcher class's main.
using JavaMainArguments = std::vector<std::wstring>;
