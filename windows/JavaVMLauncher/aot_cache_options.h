// AOT cache options (Java 25 and later): use the cache file of this launcher build,
// Java version and runtime, or let the VM write it in a training run.
#pragma once
#include <string>

#include "vm_launch_settings.h"
#include "vm_option_types.h"

// Appends nothing, "-XX:AOTCache=<file>", or the three training options.
void addAotCacheOptions(const VmLaunchSettings& settings, VmOptionList& options);
// Creates the directory and its missing parents; true when it exists afterwards.
bool createDirectoryTree(const std::wstring& directory);
// Deletes the "<name>-*.aot" files next to the base path (name: its last component).
void deleteStaleAotFiles(const std::wstring& basePath);
