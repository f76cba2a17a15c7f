/*
 * Pure functions for the setup dialogs: composing the no-JRE message and deciding on dark dialogs
 * from version and registry values passed in.
 */
#include "dialog_texts.h"

std::wstring noJreDialogText(const std::wstring& message, const char* bitness, const std::wstring& minLabel,
                             const std::string& minVersion, const std::wstring& maxLabel,
                             const std::string& maxVersion) {
    std::wstring text;
    bool substituted = false;
    for (size_t i = 0; i < message.size(); ++i) {
        // "%%" is checked first, so "%%S" yields a literal "%S" and does not take the placeholder.
        if (message[i] == L'%' && i + 1 < message.size() && message[i + 1] == L'%') {
            text += L'%';
            ++i;
            continue;
        }
        // Only the first placeholder is replaced; any later "%s" stays in the text.
        if (!substituted && message[i] == L'%') {
            size_t length = 0;
            wchar_t next = i + 1 < message.size() ? message[i + 1] : 0;
            // Example: "Needs a %hs-bit JRE" with bitness "64" gives "Needs a 64-bit JRE".
            if (message.compare(i, 3, L"%hs") == 0) length = 3;
            else if (next == L'S' || next == L's') length = 2;
            if (length) {
                for (const char* p = bitness; *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
                substituted = true;
                i += length - 1;
                continue;
            }
        }
        text += message[i];
    }
    auto widen = [](const std::string& s) {
        std::wstring w;
        for (char c : s) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
        return w;
    };
    // Example: minimum "1.8" with label "min" and maximum "11" with label "max" append " (min 1.8,
    // max 11)"; with no maximum, " (min 1.8)".
    bool open = false;
    if (!minVersion.empty()) {
        text += L" (" + minLabel + L" " + widen(minVersion);
        open = true;
    }
    if (!maxVersion.empty()) {
        text += (open ? L", " : L" (") + maxLabel + L" " + widen(maxVersion);
        open = true;
    }
    if (open) text += L")";
    return text;
}

bool isWindows11OrLater(uint32_t major, uint32_t minor, uint32_t build) {
    // Version 10.0 counts only from build 22000, compared on the low 28 bits. Example: 10.0.19045
    // gives false and 10.0.22631 gives true.
    return major > 10 || (major == 10 && (minor != 0 || (build & 0x0FFFFFFF) >= 22000));
}

bool wantsDarkDialogs(long mode, bool windows11, bool lightThemeRead, uint32_t lightThemeSize, uint32_t lightTheme) {
    if ((mode != 0 && mode != 2) || !windows11) return false;
    if (mode == 2) return true;
    return lightThemeRead && lightThemeSize == 4 && lightTheme == 0;
}
