// Launcher variables expanded with the values of this process.
#pragma once
#include <string>

#include "vm_launch_settings.h"

// 8-bit form: class and module path entries.
void expandVariables(std::string& text, const VmLaunchSettings& settings);
// UTF-16 form. usePathsFrom8Bit: the launcher directory is the 8-bit one (widened) and
// the temporary directory is read in 8-bit form, so the result survives the conversion
// to an 8-bit VM option; clear: the long directory and the wide temporary directory.
void expandVariablesW(std::wstring& text, bool usePathsFrom8Bit, const VmLaunchSettings& settings);

// The user temporary directory: GetTempPath, else HOMEDRIVE and HOMEPATH joined (with
// a trailing backslash), else "".
std::string getUserTempDirectory();
std::wstring getUserTempDirectoryW();
