// Errors, cancellation and exit with clean-up.
#pragma once
#include <jni.h>
#include <windows.h>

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
