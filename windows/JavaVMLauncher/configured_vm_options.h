// VM options from the configuration: the configured options, the first matching
// version-specific line and the locale options of the command line.
#pragma once
#include "argument_list.h"
#include "vm_launch_settings.h"
#include "vm_options_reader.h"

void addConfiguredVmOptions(const VmLaunchSettings& settings, const ArgumentList& args, VmOptionsReader& reader);
// The configured options string: expanded (VM option form), split, handed to the reader.
void addConfiguredOptionString(VmOptionsReader& reader, std::wstring text);
