// Texts and decisions of the setup dialogs that need no window: testable directly.
#pragma once
#include <cstdint>
#include <string>

// The no-JRE dialog's message: MSG_NO_JRE_TEXT with its one 8-bit placeholder ("%S",
// "%hs" or "%s") replaced by the bitness, "%%" turned into "%", anything else kept as
// it is (the text comes from the installer builder in any translation), then the
// version range in brackets.
std::wstring noJreDialogText(const std::wstring& messageText, const char* bitness, const std::wstring& minLabel,
                             const std::string& minVersion, const std::wstring& maxLabel,
                             const std::string& maxVersion);

// Dark dialogs: only modes 0 (follow the system) and 2 (always dark), only on
// Windows 11 or later, and in mode 0 only when AppsUseLightTheme was read as exactly
// four bytes holding 0.
bool isWindows11OrLater(uint32_t major, uint32_t minor, uint32_t build);
bool wantsDarkDialogs(long mode, bool windows11, bool lightThemeRead, uint32_t lightThemeSize, uint32_t lightTheme);
