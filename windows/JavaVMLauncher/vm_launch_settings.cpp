/*
 * Typed access to the configuration reader of a VmLaunchSettings; an unset reader acts like an
 * absent id.
 */
#include "vm_launch_settings.h"

#include "file_api_text.h"
#include "version_numbers.h"

std::string configText(const VmLaunchSettings& settings, int id) {
    if (!settings.config) return std::string();
    std::optional<std::string> value = settings.config(id);
    return value ? *value : std::string();
}

std::wstring configTextW(const VmLaunchSettings& settings, int id) {
    return widenBytes(configText(settings, id));
}

long configNumber(const VmLaunchSettings& settings, int id) {
    // parseLeadingDecimal clamps to int32, so the result never leaves that range.
    return parseLeadingDecimal(configText(settings, id));
}
