#include "file_api_text.h"

#include <cstdlib>

#include "process_setup.h"

std::string narrowToFileApi(const std::wstring& text, bool* lossOut) {
    bool lost = false;
    char* converted = toFileApiText(text.c_str(), &lost);
    std::string out = converted ? converted : "";
    free(converted);
    if (lossOut && lost) *lossOut = true;
    return out;
}

std::wstring widenFromFileApi(const std::string& text) {
    return fromFileApiText(text.c_str());
}

std::wstring widenBytes(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}
