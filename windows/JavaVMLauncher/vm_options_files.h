// The launcher's VM options file and the reader bound to this process.
#pragma once
#include <cstdio>
#include <string>

#include "vm_launch_settings.h"
#include "vm_options_reader.h"

// A reader that expands with the process's variables, converts options to the
// file-API code page and resolves includes against the launcher's long directory.
VmOptionsReader makeVmOptionsReader(const VmLaunchSettings& settings, VmOptionList& options,
                                    ClassPathDirectives& directives);
// "<path without its last four characters>.vmoptions", else "<path>.vmoptions"; null
// when neither opens.
FILE* openVmOptionsFileFor(const std::wstring& path);
// The file of the launcher's long path, else the one of its resolved module path.
FILE* openDefaultVmOptionsFile(const VmLaunchSettings& settings);
