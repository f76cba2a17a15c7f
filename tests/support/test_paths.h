// Paths of the build and source trees as the Windows side sees them, and
// scratch directories that each test owns.
#pragma once
#include <string>

// "Z:\..." for a path below the build tree or the source tree.
std::wstring buildPath(const std::wstring& relative);
std::wstring sourcePath(const std::wstring& relative);
std::wstring unixToWindowsPath(const std::string& unixPath);

// A new empty directory below the Windows temporary directory, unique per call.
std::wstring makeScratchDirectory(const std::wstring& hint);
// Removes a directory tree; true when nothing is left.
bool removeTree(const std::wstring& directory);

std::wstring readFileText(const std::wstring& path);      // bytes as they are, widened 1:1
std::string readFileBytes(const std::wstring& path);
bool writeFileBytes(const std::wstring& path, const std::string& bytes);
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);
