// The setup launcher's run: its entry and the setup worker.
#pragma once
#include <windows.h>

int setupLauncherMain(HINSTANCE instance, const char* commandLineTail);
// 0 when the run reached the JVM start and it returned, 1 when cancelled.
DWORD setupWorker(HWND window);
void unpackIncludedJre(HWND window);
void loadIncludedJre();
