// The VM init arguments handed to JNI_CreateJavaVM, in a fixed order: system
// properties, configured and version-specific options, locale, AOT cache, the VM
// options file, "-J" arguments, class path, module path, service flags.
#pragma once
#include <jni.h>

#include <optional>
#include <string>
#include <vector>

#include "argument_list.h"
#include "class_path_lists.h"
#include "vm_launch_settings.h"
#include "vm_option_types.h"

// The options in their final order. A required path entry that is missing stops the
// assembly: failure is set and the options are incomplete.
VmOptionList assembleVmOptions(const VmLaunchSettings& settings, const std::vector<std::string>& systemProperties,
                               const ArgumentList& args, std::optional<PathListFailure>& failure);
// Fills initArgs (JNI 1.2, unrecognised options ignored); its strings live until the
// process ends. A missing required path entry ends the process with its message.
void buildVmInitArgs(JavaVMInitArgs& initArgs, const std::vector<std::string>& systemProperties,
                     const ArgumentList& args, const VmLaunchSettings& settings);
// "-J-jvm=" on the command line (when "-J" options are allowed), else the last "-jvm="
// line of the configured options and the launcher's VM options file.
std::optional<std::string> getJvmOverrideLocation(const VmLaunchSettings& settings, const ArgumentList& args);
