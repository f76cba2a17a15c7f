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
void emptyDirectory(const char* directory, std::vector<std::string>* failedFiles,
                    std::vector<std::string>* failedDirectories, int depth);
int listFilesWithExtension(const char* directory, const char* extension,
                           std::vector<std::string>& names);
bool isRelativePath(const char* path);
bool isRelativePathW(const wchar_t* path);
void initLauncherDirectories();
