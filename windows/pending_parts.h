// Functions of launcher parts that are not in this tree yet; pending_parts.cpp holds
// stand-ins until the parts land (then their own headers replace this one).
#pragma once
#include <string>

#include "splash_screen.h"   // its callers still include this header

const char* getSemaphoreName();
void expandVariables(std::string& text);
void expandVariablesW(std::wstring& text, bool usePathsFrom8Bit);
