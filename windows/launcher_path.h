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
void createTempFileName(char* buffer);
bool isUsableTempDirectory(char* path, bool create, bool strict, bool preferLong,
                           bool* refusedForBang);
bool isUsableTempDirectoryW(wchar_t* path, bool create, bool strict, bool* refusedForBang);
bool probeDirectoryWritable(const char* directory);
bool probeDirectoryWritableW(const wchar_t* directory);
