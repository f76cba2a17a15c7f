// Splits configured option and argument texts like a command line, without the
// backslash rules (a backslash is an ordinary character).
#pragma once
#include <string>
#include <vector>

// Blanks (space, tab) outside quotes separate; a quote switches quoted mode and is not
// copied; "" inside quotes is a literal quote; "" standing alone is an empty argument.
// Blanks at the very beginning give an empty first element; an empty text gives none.
std::vector<std::wstring> splitOptionText(const std::wstring& text);
