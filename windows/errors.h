// Errors, cancellation and exit with clean-up.
#pragma once
#include <jni.h>
#include <windows.h>
#include <string>
#include <vector>

int showError(const wchar_t* text);
int showErrorMessage(int id, const char* detail);
int showErrorMessageW(int id, const wchar_t* detail);
[[noreturn]] void fatalError(const wchar_t* text);
[[noreturn]] void fatalErrorMessage(int id, const char* detail);
[[noreturn]] void fatalErrorMessageW(int id, const wchar_t* detail);
[[noreturn]] void fatalMessage(int id);
void disableErrorDialogs();
void setCancelled();
bool isCancelled();
void setOwnerWindow(HWND window);
bool reportJavaException(JNIEnv* env, bool describe);
[[noreturn]] void cleanupAndExit(int exitCode);

// The first "{0}" of text replaced by detail (none: text unchanged).
std::wstring replaceFirstPlaceholder(const std::wstring& text, const wchar_t* detail);
// The lines of the deletion parameters file that hands the leftovers to the deletion
// helper; 8-bit paths are in the file functions' code page.
std::vector<std::wstring> deletionParameterLines(const char* semaphoreName, const std::vector<std::string>& files,
                                                 const std::vector<std::string>& directories);
// Writes the parameters file into a new staging directory and starts the deletion
// helper mode of the own executable ("<exe>" __qvl_windel "<parameters>").
void handOverLeftovers(const std::vector<std::string>& files, const std::vector<std::string>& directories);
