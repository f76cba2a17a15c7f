// Paths and files. 8-bit paths are in the file functions' code page; wide ones UTF-16.
// Paths are limited to 5999 characters.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

constexpr int MAX_PATH_CHARS = 6000;

void makeAbsolutePath(std::string& out, const char* path, const char* referenceFile);
void makeAbsolutePathW(std::wstring& out, const wchar_t* path, bool useWidenedLauncherDirectory,
                       const wchar_t* referenceFile);
void makeAbsolutePathList(std::string& out, const char* list,
                          const std::function<void(const char*)>& perEntry);
void appendCanonicalPath(std::string& out, const char* path, bool keepCase);
void getCanonicalPath(std::string& out, const char* path, bool keepCase);
void getCanonicalPathW(std::wstring& out, const wchar_t* path, bool useWidenedLauncherDirectory,
                       bool keepCase);
bool fileExists(const char* path);
bool fileExistsW(const wchar_t* path);
bool findFileWriteTime(const char* path, FILETIME* lastWrite);
bool findFileWriteTimeW(const wchar_t* path, FILETIME* lastWrite);
bool hasExeExtension(const char* path);
// Never follows a link: a junction or symbolic link inside is removed itself, not emptied.
void emptyDirectory(const char* directory, std::vector<std::string>* failedFiles,
                    std::vector<std::string>* failedDirectories, int depth);
// Only names whose real extension is the one asked for (8.3 aliases also match the pattern).
int listFilesWithExtension(const char* directory, const char* extension,
                           std::vector<std::string>& names);
bool isRelativePath(const char* path);
bool isRelativePathW(const wchar_t* path);
void initLauncherDirectories();

// The launcher directories (each ends with a backslash).
const std::string& getLauncherDirectory();
const std::wstring& getLauncherDirectoryWidened();
const std::wstring& getLauncherLongDirectory();

// Pure helpers.
std::wstring collapseBackslashesW(const std::wstring& path);
std::string collapseBackslashes(const std::string& path);   // unchanged when lossy
std::wstring lowerCaseAsciiW(const std::wstring& text);
bool isDriveRootText(const char* path);
bool hasExtension(const char* name, const char* extension);   // extension with or without "."
