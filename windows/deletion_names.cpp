/*
 * Checks helper-executable and staging-directory names against a fixed prefix, a minimum length
 * and a small character set.
 */
#include "deletion_names.h"

namespace {

bool isAsciiLetterOrDigit(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool isHelperExecutableName(const std::wstring& name) {
    // The "qvld" prefix is compared case-sensitively, while the ".exe" ending may be in any case.
    // "qvld.exe" is the shortest name accepted.
    if (name.size() < 8 || name.compare(0, 4, L"qvld") != 0) return false;
    const wchar_t* extension = name.c_str() + name.size() - 4;
    if (extension[0] != L'.' || asciiLower(extension[1]) != L'e' || asciiLower(extension[2]) != L'x' ||
        asciiLower(extension[3]) != L'e')
        return false;
    for (wchar_t c : name) {
        if (!isAsciiLetterOrDigit(c) && c != L'-' && c != L'.' && c != L'_') return false;
    }
    return true;
}

bool isStagingDirectoryName(const std::wstring& name) {
    // For example, "qvld-ab1" passes at exactly 8 characters, while a dot or underscore anywhere
    // makes the name fail.
    if (name.size() < 8 || name.compare(0, 5, L"qvld-") != 0) return false;
    for (wchar_t c : name) {
        if (!isAsciiLetterOrDigit(c) && c != L'-') return false;
    }
    return true;
}
