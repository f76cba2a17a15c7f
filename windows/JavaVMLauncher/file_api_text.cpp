/*
 * Converts text between UTF-16 and the code page the file functions currently use, which is ANSI
 * or OEM according to AreFileApisANSI. toFileApiString first measures the output and then
 * converts, reporting lost characters through an optional flag. fromFileApiString does the reverse
 * and falls back to byte-for-byte widening when the conversion yields nothing.
 */
#include "file_api_text.h"

#include <windows.h>

unsigned fileApiCodePage() {
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

std::string toFileApiString(const std::wstring& text, bool* lossOut) {
    if (text.empty()) return std::string();
    const UINT codePage = fileApiCodePage();
    const int length = static_cast<int>(text.size());
    BOOL lost = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    // This first pass only measures the output size; lossOut is set from the lost flag of the
    // second pass.
    int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, "?", &lost);
    bool flagsRejected = false;
    if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        // Some code pages (UTF-8, UTF-7, a few DBCS) take neither flags nor a default.
        flagsRejected = true;
        flags = 0;
        size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    }
    // A failed conversion is reported as a loss and gives an empty string.
    if (size <= 0) {
        if (lossOut) *lossOut = true;
        return std::string();
    }
    std::string out(static_cast<size_t>(size), '\0');
    if (flagsRejected) {
        // Without flags no default character is used, so a loss cannot be detected and lossOut is
        // left as it is.
        WideCharToMultiByte(codePage, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    } else {
        WideCharToMultiByte(codePage, flags, text.data(), length, out.data(), size, "?", &lost);
        if (lossOut && lost) *lossOut = true;
    }
    return out;
}

std::wstring fromFileApiString(const std::string& text) {
    if (text.empty()) return std::wstring();
    const UINT codePage = fileApiCodePage();
    const int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    // When the conversion fails, the bytes are widened unchanged instead of returning nothing.
    if (size <= 0) return widenBytes(text);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, out.data(), size);
    return out;
}

std::wstring widenBytes(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes U+00E9, not a negative
    // value.
    for (char c : text) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}
