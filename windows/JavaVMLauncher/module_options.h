// Module options that take their value as the next option, and path text helpers.
#pragma once
#include <string>

#include "vm_option_types.h"

// "--upgrade-module-path", "--add-modules", "--limit-modules", "--add-exports",
// "--add-opens", "--add-reads", "--patch-module".
bool isModuleOptionWithValue(const std::string& option);
// Joins each such option with the option after it: "--add-modules", "java.sql" gives
// "--add-modules=java.sql". One at the end of the list stays alone.
void joinModuleOptionValues(VmOptionList& options);
// The text with one trailing ";" removed.
std::string copyWithoutTrailingSemicolon(const std::string& text);
