// The part of a process command line after the program name: what a second
// instance forwards to the first one.
#pragma once
#include <string>

// A quoted program name ends at its closing quote; the tail starts after the first
// space at or after that quote and all spaces following it. Only ' ' separates
// (a tab does not). Without a separator the tail is empty.
std::wstring commandLineTail(const std::wstring& commandLine);
