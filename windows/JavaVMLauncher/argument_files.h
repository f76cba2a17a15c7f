// "@" argument files among the VM options, expanded by the Java runtime's own jli.dll
// so that the VM sees what its own launcher would.
#pragma once
#include <optional>
#include <string>

#include "vm_option_types.h"

// binDirectory: the bin directory of the loaded jvm.dll. Without it, without jli.dll or
// without its functions the options stay as they are.
void expandArgumentFiles(VmOptionList& options, const std::optional<std::string>& binDirectory);
