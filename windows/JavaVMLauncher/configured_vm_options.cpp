/*
 * Feeds configuration-defined VM options into a VmOptionsReader in a fixed order. The general
 * configured options come first. Next come the options of the first version-specific line whose
 * pattern matches the running JVM version. Last come the locale options triggered by a
 * "-Dsun.locale.formatasdefault=" element on the command line. Configured texts are expanded by
 * the reader before they are split into tokens.
 */
#include "configured_vm_options.h"

#include "file_api_text.h"
#include "native_log.h"
#include "option_text_split.h"
#include "version_patterns.h"

namespace {

const std::wstring LOCALE_OPTION = L"-Dsun.locale.formatasdefault=";

void addVersionSpecificOptions(const VmLaunchSettings& settings, VmOptionsReader& reader) {
    long count = configNumber(settings, CFG_VERSION_OPTIONS_COUNT);
    if (count <= 0) return;
    // The version is logged even when it is unknown, and the function returns right after that
    // without checking any lines.
    const char* version = settings.jvmVersion ? settings.jvmVersion->c_str() : "(null)";
    logMessage(L"check %d version specific vm option lines for %hs", static_cast<int>(count), version);
    if (!settings.jvmVersion) return;
    // Lines are tried in configuration order, and only the first match is applied because of the
    // return below.
    for (int line = 0; line < count; ++line) {
        if (!matchesVersionPattern(configText(settings, versionOptionsPatternId(line)), *settings.jvmVersion))
            continue;
        std::wstring options = configTextW(settings, versionOptionsValueId(line));
        logMessage(L"adding specific %ls", options.c_str());
        addConfiguredOptionString(reader, options);
        return;
    }
}

void addLocaleOptions(const VmLaunchSettings& settings, const ArgumentList& args, VmOptionsReader& reader) {
    const std::wstring* localeElement = nullptr;
    // The loop never stops early, so when several elements match, the last one is used.
    for (const std::wstring& element : args)
        if (element.compare(0, LOCALE_OPTION.size(), LOCALE_OPTION) == 0) localeElement = &element;
    if (!localeElement) return;
    processVmOptionLine(reader, nullptr, *localeElement);
    // Exactly "true" passes on only the element itself. Any other value, including "false" or an
    // empty one, also adds user.language and user.country when the settings hold non-empty values
    // for them.
    if (*localeElement == LOCALE_OPTION + L"true") return;
    if (settings.language && !settings.language->empty())
        processVmOptionLine(reader, nullptr, L"-Duser.language=" + widenBytes(*settings.language));
    if (settings.country && !settings.country->empty())
        processVmOptionLine(reader, nullptr, L"-Duser.country=" + widenBytes(*settings.country));
}

}  // namespace

void addConfiguredOptionString(VmOptionsReader& reader, std::wstring text) {
    // Variables are expanded before splitting, so the tokens come from the expanded text.
    reader.expand(text, true);
    addOptionTokens(reader, splitOptionText(text));
}

void addConfiguredVmOptions(const VmLaunchSettings& settings, const ArgumentList& args, VmOptionsReader& reader) {
    std::wstring configured = configTextW(settings, CFG_VM_OPTIONS);
    reader.expand(configured, true);
    std::vector<std::wstring> tokens = splitOptionText(configured);
    logMessage(L"adding options");
    addOptionTokens(reader, tokens);
    addVersionSpecificOptions(settings, reader);
    addLocaleOptions(settings, args, reader);
}
