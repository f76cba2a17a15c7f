// The String[] handed to the launcher class's main, and the class and package names
// of the runtime by product mode.
#pragma once
#include <string>

#include "argument_list.h"
#include "vm_launch_settings.h"
#include "vm_option_types.h"

// "com/quarvel/runtime/launcher/WinLauncher" in product mode 'i', else "com/tobrin/runtime/WinLauncher".
const char* getMainLauncherClass(char productMode);
// "com.quarvel.runtime" in product mode 'i', else "com.tobrin.runtime".
const char* getRuntimePackageName(char productMode);

// The same for this process's product mode.
const char* getMainLauncherClass();
const char* getRuntimePackageName();

// Elements 0 to 4: GUI flag, main class, the two file arguments, the main flag.
void buildJavaMainArguments(const VmLaunchSettings& settings, JavaMainArguments& list);
// The rest: the executable as typed, the configured application arguments, then the
// command-line arguments without "-J" options (when those are VM options) and without
// the locale option.
void appendJavaMainArgumentRest(const VmLaunchSettings& settings, const ArgumentList& args, JavaMainArguments& list);
