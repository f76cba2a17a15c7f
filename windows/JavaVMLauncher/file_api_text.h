// Conversions between UTF-16 and the 8-bit code page of the file functions, as
// strings (the launcher core's conversions underneath).
#pragma once
#include <string>

// Characters without a mapping become "?" (no best-fit substitutes); lossOut is set
// when that happened.
std::string narrowToFileApi(const std::wstring& text, bool* lossOut = nullptr);
std::wstring widenFromFileApi(const std::string& text);
// Each byte becomes the UTF-16 unit of the same value (configuration texts).
std::wstring widenBytes(const std::string& text);
