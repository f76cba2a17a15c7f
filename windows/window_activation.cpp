/*
 * Finds and acts on a process's visible top-level windows through EnumWindows, passing a
 * WindowEnumeration as the callback parameter. activateProcessWindows restores and raises each
 * match and its last active popup. countVisibleProcessWindows counts matches but leaves out this
 * process's own console window. findOwnConsoleWindow locates that window once by giving the
 * console a temporary unique title.
 */
#include "window_activation.h"
#include <cstdio>
#include "config_store.h"
#include "native_log.h"

namespace {

// What one enumeration looks for; passed through the callback's parameter.
struct WindowEnumeration {
    DWORD targetProcessId = 0;
    bool restore = false;
    int visibleWindowCount = 0;
    HWND ownConsoleWindow = nullptr;
};

// The console window never changes during a run, so it is looked up once.
// (HWND)1 means not looked up yet.
HWND ownConsoleWindow = reinterpret_cast<HWND>(1);

HWND findOwnConsoleWindow() {
    // After a failed lookup the cache holds nullptr, so a failure is not retried.
    if (ownConsoleWindow != reinterpret_cast<HWND>(1)) return ownConsoleWindow;
    ownConsoleWindow = nullptr;
    // For executable type 1 the lookup is skipped and nullptr stays cached.
    if (getConfigInt(CFG_EXECUTABLE_TYPE) == 1) return nullptr;
    char oldTitle[6000];
    if (GetConsoleTitleA(oldTitle, sizeof oldTitle) == 0) return nullptr;
    // A title nobody else has, so that the window can be found by it.
    char uniqueTitle[64];
    snprintf(uniqueTitle, sizeof uniqueTitle, "%lu/%lu", GetTickCount(), GetCurrentProcessId());
    if (!SetConsoleTitleA(uniqueTitle)) return nullptr;
    // The pause gives the title change time to reach the window before FindWindowA searches for
    // it.
    Sleep(40);
    ownConsoleWindow = FindWindowA(nullptr, uniqueTitle);
    // The original title is put back whether or not the window was found.
    SetConsoleTitleA(oldTitle);
    return ownConsoleWindow;
}

BOOL CALLBACK activateWindowCallback(HWND window, LPARAM parameter) {
    const auto& enumeration = *reinterpret_cast<const WindowEnumeration*>(parameter);
    // Returning TRUE keeps the enumeration going, so every matching window is handled, not just
    // the first.
    if (!IsWindowVisible(window) || !isWindowOfTargetProcess(window, enumeration.targetProcessId)) return TRUE;
    logMessage(L"found window %p", window);
    if (enumeration.restore && IsIconic(window)) {
        logMessage(L"restore");
        ShowWindow(window, SW_RESTORE);
    }
    logMessage(L"foreground");
    SetForegroundWindow(window);
    logMessage(L"popup");
    // GetLastActivePopup returns the window itself when it has no active popup, so this raises
    // either its popup or the same window again.
    SetForegroundWindow(GetLastActivePopup(window));
    logMessage(L"done");
    return TRUE;
}

BOOL CALLBACK countWindowCallback(HWND window, LPARAM parameter) {
    auto& enumeration = *reinterpret_cast<WindowEnumeration*>(parameter);
    // When no console window was found, ownConsoleWindow is nullptr, which no enumerated window
    // equals, so nothing is left out.
    if (IsWindowVisible(window) && isWindowOfTargetProcess(window, enumeration.targetProcessId) &&
        window != enumeration.ownConsoleWindow)
        ++enumeration.visibleWindowCount;
    return TRUE;
}

}  // namespace

bool isWindowOfTargetProcess(HWND window, DWORD targetProcessId) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId == targetProcessId;
}

void activateProcessWindows(DWORD processId, bool restore) {
    WindowEnumeration enumeration;
    enumeration.targetProcessId = processId;
    enumeration.restore = restore;
    // EnumWindows returns only after its last callback, so the stack-held enumeration is alive for
    // every call.
    EnumWindows(activateWindowCallback, reinterpret_cast<LPARAM>(&enumeration));
}

int countVisibleProcessWindows(DWORD processId) {
    WindowEnumeration enumeration;
    enumeration.targetProcessId = processId;
    enumeration.ownConsoleWindow = findOwnConsoleWindow();
    EnumWindows(countWindowCallback, reinterpret_cast<LPARAM>(&enumeration));
    return enumeration.visibleWindowCount;
}
