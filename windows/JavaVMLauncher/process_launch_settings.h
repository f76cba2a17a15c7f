// VmLaunchSettings of this process: the configuration store, the launcher's
// directories and paths, the launcher context and the selected language.
#pragma once
#include <optional>
#include <string>

#include "vm_launch_settings.h"

// The Java runtime fields come from the caller (the JVM start knows the runtime in use).
VmLaunchSettings currentVmLaunchSettings(const std::string& jvmHome = std::string(),
                                         const std::optional<std::string>& jvmVersion = std::nullopt,
                                         const std::optional<std::string>& jvmBinDirectory = std::nullopt);
