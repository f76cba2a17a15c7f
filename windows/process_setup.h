// Process set-up shared by every launcher: DLL search hardening, command-line split,
// launcher initialisation, PATH and Java option variables, console, reboot, and the
// conversions between UTF-16 and the file functions' 8-bit code page.
#pragma once
#include <windows.h>
#include <string>
#include "argument_list.h"

void restrictDllDirectories();
void loadCommonControls();
void splitCommandLine(const wchar_t* text, ArgumentList& list, bool backslashRules);
void initLauncher(HINSTANCE instance, ArgumentList* arguments, bool setup);

// The Explorer command that shows file selected.
std::wstring explorerCommandLine(const std::wstring& windowsDirectory, const std::wstring& file);
// Removes a log switch given as element 1; true when it was there.
bool takeLogSwitch(ArgumentList& arguments);

DLL_DIRECTORY_COOKIE addDllSearchDirectory(const char* path);
void removeDllSearchDirectory(DLL_DIRECTORY_COOKIE cookie);
void setNativeLibraryPath();
void reducePath();
// Pure part of reducePath: the entries of path that start with windowsDirectory.
std::wstring reducePathEntries(const std::wstring& path, const std::wstring& windowsDirectory);
void clearJavaOptionsVariables();

bool attachOrAllocConsole();
void printToConsole(const char* text);
void rebootSystem();

// The code page of the 8-bit file functions (ANSI or OEM, as the process has it).
UINT fileApiCodePage();

// A function of a loaded module by name (null when the module or the name is missing).
template <class Function>
Function lookupFunction(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}
// New 8-bit text in the file functions' code page (free with free()); *lossOut is set
// when a character did not convert.
char* toFileApiText(const wchar_t* text, bool* lossOut);
// The same into a string; true when nothing was lost.
bool toFileApiString(const wchar_t* text, std::string& out);
std::wstring fromFileApiText(const char* text);
