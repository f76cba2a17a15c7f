// Memory sizes of VM options ("512k", "2m", "4g").
#pragma once
#include <cstdint>
#include <string>

// Digits with at most one suffix k, m, g or t (either case); -1 for anything else,
// including a sign, a leading blank and a value beyond the int64 range.
int64_t parseMemorySize(const std::string& text);
