/*
 * Splits a configured option text into arguments with a small state machine. inArgument records
 * whether an argument has started, and quoted records whether a quote is open.
 */
#include "option_text_split.h"

static bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

std::vector<std::wstring> splitOptionText(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::wstring current;
    bool inArgument = false;
    bool quoted = false;
    size_t i = 0;
    // Leading blanks produce one empty first element before any real argument.
    if (!text.empty() && isBlank(text[0])) {
        parts.emplace_back();
        while (i < text.size() && isBlank(text[i])) ++i;
    }
    while (i < text.size()) {
        wchar_t c = text[i];
        if (quoted) {
            if (c == L'"') {
                // Inside quotes a doubled quote is one literal quote, so "a""b" gives a"b.
                if (i + 1 < text.size() && text[i + 1] == L'"') {
                    current += L'"';
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                current += c;
            }
        } else if (isBlank(c)) {
            if (inArgument) {
                parts.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            inArgument = true;
            // A quote starts an argument even when nothing follows, so "" on its own gives an
            // empty argument.
            if (c == L'"')
                quoted = true;
            else
                current += c;
        }
        ++i;
    }
    // An unclosed quote still ends the last argument at the end of the text.
    if (inArgument) parts.push_back(current);
    return parts;
}
