// Bringing another process's windows to the front, and counting a process's
// visible top-level windows.
#pragma once
#include <windows.h>

// Restores (when asked) and brings to the front every visible top-level window of
// the process.
void activateProcessWindows(DWORD processId, bool restore);

// Visible top-level windows of the process, leaving out the own console window.
int countVisibleProcessWindows(DWORD processId);

bool isWindowOfTargetProcess(HWND window, DWORD targetProcessId);
