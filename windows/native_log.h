// Native log: the diagnostic log file every Windows launcher writes to.
#pragma once
#include <jni.h>
#include <cstdint>
#include <string>

// Wide printf-style formats: "%ls" wide text, "%hs" 8-bit text, "%d", "%p", "%I64d".
void logMessage(const wchar_t* format, ...);
void logError(const wchar_t* format, ...);   // adds "ERROR: "

bool isLogRequested(const char* variableName);
// Closes the log and keeps it; returns its path ("" when there is no log).
std::wstring handOverLogFile();
void enterSafeLogMode();
void closeAndDeleteLog();
void registerNativeLoggerCleanup(JNIEnv* env);
int64_t currentTimeMillis();
