// Drives the dialogs of another process as a user would see them: finds a dialog
// window of the process, reads its caption, control texts and progress bar, and
// presses buttons and keys. Texts go through WM_GETTEXT, which the system copies
// across processes.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A visible top-level window of the process with that class ("#32770" for standard
// dialogs and message boxes, "MyDialogClass" for the progress dialog), or null.
HWND findProcessDialog(DWORD processId, const std::wstring& className);
// Waits for such a window, optionally one that `accept` likes too; null on timeout.
HWND waitForProcessDialog(DWORD processId, const std::wstring& className, DWORD timeoutMs,
                          const std::function<bool(HWND)>& accept = nullptr);
// Waits until `condition` holds; false on timeout.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs = 20);

std::wstring windowText(HWND window);
std::wstring controlText(HWND dialog, int id);
std::wstring className(HWND window);
// Texts of all direct children, in Z order.
std::vector<std::wstring> childTexts(HWND dialog);

struct ProgressState {
    bool present = false;
    int position = 0;
    int low = 0;
    int high = 0;
};
ProgressState progressOf(HWND dialog, int id = 1001);

bool controlEnabled(HWND dialog, int id);
// Presses an enabled button (a disabled or missing one cannot be pressed: false).
bool pressButton(HWND dialog, int id);
// A key press as the dialog's message loop gets it: key down and up posted to the
// control that has the focus in the dialog's thread (the dialog itself when none).
void pressKey(HWND dialog, UINT virtualKey);
// Closing through the title bar: WM_SYSCOMMAND SC_CLOSE, and WM_CLOSE.
void closeFromSystemMenu(HWND dialog);
void postClose(HWND dialog);

// A control's rectangle in the client area of its dialog, in pixels.
RECT controlRectInClient(HWND dialog, HWND control);
// The child controls with that id (-1 for the unnamed static icon).
std::vector<HWND> controlsWithId(HWND dialog, int id);

// Writes what the screen shows around `window` (the window with a margin) as a PNG.
bool saveScreenshot(HWND window, const std::wstring& pngPath);
