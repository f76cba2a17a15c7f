// Path text rules of the VM options: relative paths are taken against a given
// directory (the launcher's, or an including file's), never the current directory.
#pragma once
#include <string>

// Absolute: after one optional leading quote, a drive letter, ":" and "\", or "\\".
bool isAbsolutePathText(const std::wstring& path);
// Runs of backslashes become one, except that a leading "\\" survives.
std::wstring collapseBackslashes(const std::wstring& path);
// A relative path is prefixed with the directory (which ends with a backslash); the
// result is collapsed. "." and ".." stay.
std::wstring makeAbsoluteAgainst(const std::wstring& path, const std::wstring& directory);
// The 8-bit twin; collapsing works on the UTF-16 form and keeps the 8-bit text when the
// way back would lose characters.
std::string makeAbsoluteAgainst(const std::string& path, const std::string& directory);
// Every ";"-separated entry made absolute, joined by ";" without a trailing separator.
std::string makeAbsoluteListAgainst(const std::string& list, const std::string& directory);
// The directory of a file's full path, with its trailing backslash.
std::wstring directoryOfFile(const std::wstring& file);
// The canonical full path of a path taken against the directory: "." and ".." resolved,
// backslashes collapsed, case kept. When the system cannot resolve it, the absolute
// form (logged).
std::wstring canonicalPathAgainst(const std::wstring& path, const std::wstring& directory);
