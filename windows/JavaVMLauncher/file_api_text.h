// Conversions between UTF-16 and the 8-bit code page of the file functions.
#pragma once
#include <string>

// The code page the file functions use: CP_ACP when they are ANSI, else CP_OEMCP.
unsigned fileApiCodePage();
// Characters without a mapping become "?" (no best-fit substitutes).
std::string toFileApiString(const std::wstring& text, bool* lossOut = nullptr);
std::wstring fromFileApiString(const std::string& text);
// Each byte becomes the UTF-16 unit of the same value (configuration texts).
std::wstring widenBytes(const std::string& text);
