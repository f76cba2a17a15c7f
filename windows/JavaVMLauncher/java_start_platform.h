// What the JNI start sequence needs from the launcher around it. The sequence itself
// (java_hookups.cpp) makes no Windows calls, so that it also builds for a host test
// against real JVMs; the launcher core implements these on Windows.
#pragma once
#include <jni.h>
#include <string>
#include <vector>

#include "argument_list.h"

void logMessage(const wchar_t* format, ...);
void logError(const wchar_t* format, ...);
int getConfigString(int id, char* buffer, int size);
long getConfigInt(int id);
[[noreturn]] void fatalErrorMessageW(int id, const wchar_t* detail);
bool reportJavaException(JNIEnv* env, bool describe);
void registerNativeLoggerCleanup(JNIEnv* env);
void enterSafeLogMode();

// 'i' for launchers of the installer builder.
char launcherProductMode();
// The long launcher path, the module path with reparse points resolved, and the
// canonical lower-cased 8-bit launcher path widened byte for byte.
std::wstring launcherLongPath();
std::wstring launcherResolvedModulePath();
std::wstring launcherPidValueName();

// registerNativesEx of the launcher's own module, or null.
using RegistrationLogFunction = void (*)(const wchar_t* format, ...);
using RegisterNativesExFunction = jboolean (*)(JNIEnv*, void* module, jboolean strict, RegistrationLogFunction);
RegisterNativesExFunction findOwnRegisterNativesEx(void** module);

// The staging-directory natives registered on WinDel.
jstring JNICALL createSecureStagingDirectory0(JNIEnv* env, jclass);
void JNICALL releaseSecureStagingDirectory0(JNIEnv* env, jclass);

std::vector<std::wstring> javaMainArgumentsFor(const ArgumentList& args);
