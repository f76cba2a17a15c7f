// The launcher's own path and the temporary directories.
#pragma once
#include <windows.h>
#include <string>

const char* getLauncherPath();          // never null; "" in the worst case
const wchar_t* getLauncherPathW();      // the long path
int getResolvedModulePathW(HMODULE module, wchar_t* buffer, int size);
int getResolvedModulePath(HMODULE module, char* buffer, int size);
char* getShortPathViaCmd(const wchar_t* path);   // caller frees; null on failure
bool hasReparsePointOnPath(const wchar_t* path);

void getTempDirectory(char* buffer);                    // 6000 chars
void getTempDirectoryW(wchar_t* buffer, bool required); // 6000 wide chars
bool isTempBaseFallback();
void createTempFileName(char* buffer);                  // 6000 chars
bool isUsableTempDirectory(char* path, bool create, bool strict, bool preferLong,
                           bool* refusedForBang);       // path: 6000 chars, in and out
bool isUsableTempDirectoryW(wchar_t* path, bool create, bool strict, bool* refusedForBang);
bool probeDirectoryWritable(const char* directory);
bool probeDirectoryWritableW(const wchar_t* directory);

bool readEnvironmentPath(char* buffer, const char* name, const char* second, const char* suffix);
bool readEnvironmentPathW(wchar_t* buffer, const wchar_t* name, const wchar_t* second, const wchar_t* suffix);
bool hasBangSeparator(const char* path);
bool hasBangSeparatorW(const wchar_t* path);
void bindShellFolderFunctions();

// Pure helpers.
// A final path as a DOS path: "\\?\UNC\server\..." becomes "\\server\...", "\\?\" is removed.
std::wstring stripFinalPathPrefix(const std::wstring& path);
// Characters of a path that hasReparsePointOnPath never cuts (drive root or UNC share).
size_t pathRootLength(const std::wstring& path);
// The first line of cmd's "%~sI" output; false when there is none to use.
bool parseCmdShortPathOutput(const std::string& output, DWORD exitCode, std::string& shortPath);
