/*
 * Runs the setup launcher's dialogs. The progress dialog's init starts a thread that runs either
 * the setup worker or, in no-progress-dialog mode, the no-JRE dialog owned by it. The no-JRE
 * dialog lets the user pick a java.exe. registerDialogClass decides dark mode, and until it runs
 * the dialogs keep normal colours. The dialog procedures read that choice from file-level state,
 * create dark brushes lazily and free them on WM_DESTROY. A thread ends a hidden hosting dialog by
 * posting WM_END_HOSTING_DIALOG.
 */
#include "setup_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "config_store.h"
#include "dialog_texts.h"
#include "errors.h"
#include "install_started.h"
#include "java_registry_sources.h"
#include "jvm_loader.h"
#include "launcher_context.h"
#include "message_ids.h"
#include "messages.h"
#include "native_log.h"
#include "process_setup.h"
#include "setup_run.h"
#include "system_library.h"

#ifdef QVL_TEST_FILE_CHOICE
// Test-only builds of the setup launcher: the file choice comes from the test, not
// from the open-file dialog. Shipped launchers are compiled without it.
BOOL WINAPI testFileChoice(LPOPENFILENAMEA choice);
#endif

namespace {

constexpr UINT WM_END_HOSTING_DIALOG = WM_APP + 1;   // ends a dialog from another thread
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE_VALUE = 20;
constexpr COLORREF kDarkText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kDarkBackground = RGB(0x38, 0x38, 0x38);

using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using RtlGetNtVersionNumbersFunction = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
using GetOpenFileNameAFunction = BOOL(WINAPI*)(LPOPENFILENAMEA);

// Set only by decideDarkMode. It is true only when dark dialogs are wanted and both theming
// functions were found, which lets applyDialogTheme call them without null checks.
bool darkMode = false;
SetWindowThemeFunction setWindowTheme = nullptr;
DwmSetWindowAttributeFunction dwmSetWindowAttribute = nullptr;
HBRUSH progressBrush = nullptr;
HBRUSH noJreBrush = nullptr;
// The progress dialog opened only to host the no-JRE dialog (no-dialog mode).
HWND hostingDialog = nullptr;

// A config mode of 0 follows the user's app theme from AppsUseLightTheme, read only on Windows 11
// or later. wantsDarkDialogs combines the mode, the version, whether the read worked, and the
// value read. The version comes from RtlGetNtVersionNumbers, looked up at run time.
void decideDarkMode() {
    long mode = getConfigInt(CFG_DARK_MODE);
    bool windows11 = false;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto versions =
            lookupFunction<RtlGetNtVersionNumbersFunction>(ntdll, "RtlGetNtVersionNumbers");
        if (versions) {
            DWORD major = 0, minor = 0, build = 0;
            versions(&major, &minor, &build);
            windows11 = isWindows11OrLater(major, minor, build);
        }
    }
    if (windows11) logMessage(L"Checking dark mode on Windows 11");
    bool read = false;
    DWORD value = 1, size = 0;
    if (windows11 && mode == 0) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                          KEY_READ, &key) == ERROR_SUCCESS) {
            size = sizeof value;
            DWORD type = 0;
            read = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                    &size) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    }
    bool wanted = wantsDarkDialogs(mode, windows11, read, size, value);
    if (wanted) {
        if (HMODULE uxtheme = loadSystemLibrary(L"uxtheme.dll"))
            setWindowTheme = lookupFunction<SetWindowThemeFunction>(uxtheme, "SetWindowTheme");
        if (HMODULE dwmapi = loadSystemLibrary(L"dwmapi.dll"))
            dwmSetWindowAttribute = lookupFunction<DwmSetWindowAttributeFunction>(dwmapi, "DwmSetWindowAttribute");
        darkMode = setWindowTheme && dwmSetWindowAttribute;
    }
    logMessage(L"Dark mode: %d %d", darkMode ? 1 : 0, wanted ? 1 : 0);
}

// In dark mode, turns on the dark title bar and the dark theme for the Cancel (2) and locate
// (1005) buttons. Then centres the dialog over its parent, or over the desktop when it has none. A
// 400-wide dialog over a 1920-wide screen at left 0 goes to x = (1920 - 400) / 2 = 760.
void applyDialogTheme(HWND dialog) {
    if (darkMode) {
        BOOL on = TRUE;
        dwmSetWindowAttribute(dialog, DWMWA_USE_IMMERSIVE_DARK_MODE_VALUE, &on, sizeof on);
        for (int id : {2, 1005})
            if (HWND control = GetDlgItem(dialog, id)) setWindowTheme(control, L"DarkMode_Explorer", nullptr);
    }
    HWND parent = GetParent(dialog);
    if (!parent) parent = GetDesktopWindow();
    RECT outer, own;
    GetWindowRect(parent, &outer);
    GetWindowRect(dialog, &own);
    int width = own.right - own.left, height = own.bottom - own.top;
    SetWindowPos(dialog, nullptr, outer.left + ((outer.right - outer.left) - width) / 2,
                 outer.top + ((outer.bottom - outer.top) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Answers WM_CTLCOLOR* messages. Returning the brush makes the dialog paint with it, and FALSE
// keeps the default colours. The brush is created on first use and cached in the caller's
// variable, which WM_DESTROY frees.
INT_PTR darkColours(HDC dc, HBRUSH& brush) {
    if (!darkMode) return FALSE;
    if (!brush) brush = CreateSolidBrush(kDarkBackground);
    SetTextColor(dc, kDarkText);
    SetBkColor(dc, kDarkBackground);
    return reinterpret_cast<INT_PTR>(brush);
}

void setMessageText(HWND dialog, int control, int id) {
    wchar_t text[6000];
    getMessageText(id, text);
    SetDlgItemTextW(dialog, control, text);
}

void setMessageTitle(HWND dialog, int id) {
    wchar_t text[6000];
    getMessageText(id, text);
    SetWindowTextW(dialog, text);
}

// Runs setupWorker on its own thread so the modal progress dialog keeps handling messages while
// setup works.
DWORD WINAPI workerThreadMain(void* parameter) {
    HWND dialog = static_cast<HWND>(parameter);
    DWORD result = setupWorker(dialog);
    // main returned instead of ending the process: end the hidden dialog so that the
    // launcher's entry returns and the process ends.
    if (result == 0 && !isCancelled()) PostMessageW(dialog, WM_END_HOSTING_DIALOG, 0, 0);
    return result;
}

// In no-progress-dialog mode, shows the no-JRE dialog owned by the progress dialog, and returns
// its result as the thread's exit code.
DWORD WINAPI noJreThreadMain(void* parameter) {
    return static_cast<DWORD>(showNoJreDialog(static_cast<HWND>(parameter)));
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        applyDialogTheme(dialog);
        setOwnerWindow(dialog);
        SendDlgItemMessageW(dialog, 1001, PBM_SETRANGE32, 0, 100);
        setMessageText(dialog, 1003, MSG_PREPARING_TEXT);
        setMessageTitle(dialog, MSG_SETUP_CAPTION);
        setMessageText(dialog, 2, MSG_CANCEL_BUTTON);
        // Recorded only in no-progress-dialog mode, so showNoJreDialog knows to end this dialog
        // once its own ends.
        if (launcherContext.noProgressDialog) hostingDialog = dialog;
        // Started from WM_INITDIALOG so the dialog handle exists before the thread uses or posts
        // to it. The thread handle is kept in launcherContext.
        launcherContext.workerThread = CreateThread(
            nullptr, 0, launcherContext.noProgressDialog ? noJreThreadMain : workerThreadMain, dialog, 0, nullptr);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Only OK and Cancel reach the cancel logic. Other commands get default handling.
        if (id != IDOK && id != IDCANCEL) return FALSE;
        // Escape, Enter and closing the window arrive here even with the Cancel button
        // disabled; once it is, the Java side is starting and a cancel is refused.
        HWND cancelButton = GetDlgItem(dialog, 2);
        if (cancelButton && !IsWindowEnabled(cancelButton)) return TRUE;
        logMessage(L"Canceled installer");
        setInstallStarted(false, true, true);
        // Marked before the dialog ends, so the worker's isCancelled() check keeps it from posting
        // the end message as well.
        setCancelled();
        EndDialog(dialog, id);
        return TRUE;
    }
    // Posted by a thread to end the modal loop with 0, which runProgressDialog counts as success.
    case WM_END_HOSTING_DIALOG:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return darkColours(reinterpret_cast<HDC>(wParam), progressBrush);
    case WM_DESTROY:
        // Freed and reset with the dialog, so the next dialog creates a fresh brush.
        if (progressBrush) DeleteObject(progressBrush);
        progressBrush = nullptr;
        return FALSE;
    }
    (void)lParam;
    return FALSE;
}

// Asks for a java.exe through the open-file dialog, or through the test hook in test builds. The
// file is recorded as located only after LoadDLL accepts it. The function pointer is resolved once
// and cached. The title is converted to the ANSI code page for the 8-bit dialog, and a failed
// conversion leaves it empty.
bool browseForJavaExe(HWND dialog) {
    static GetOpenFileNameAFunction getOpenFileName = nullptr;
    if (!getOpenFileName) {
#ifdef QVL_TEST_FILE_CHOICE
        getOpenFileName = testFileChoice;
#else
        if (HMODULE comdlg = loadSystemLibrary(L"comdlg32.dll"))
            getOpenFileName = lookupFunction<GetOpenFileNameAFunction>(comdlg, "GetOpenFileNameA");
#endif
        if (!getOpenFileName) return false;
    }
    char file[6000] = "";
    wchar_t titleW[6000];
    getMessageText(MSG_SELECT_JRE_TITLE, titleW);
    char title[6000];
    if (!WideCharToMultiByte(CP_ACP, 0, titleW, -1, title, sizeof title, nullptr, nullptr)) title[0] = 0;
    OPENFILENAMEA choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = dialog;
    // Filter entries are NUL-separated, and the list must end with a double NUL. The literal's own
    // terminator supplies the second one.
    choice.lpstrFilter = "Java EXE\0java.exe\0";
    choice.lpstrFile = file;
    choice.nMaxFile = sizeof file;
    choice.lpstrTitle = title;
    choice.Flags = OFN_FILEMUSTEXIST;
    if (!getOpenFileName(&choice)) return false;
    // Returning false keeps the no-JRE dialog open, so another file can be chosen.
    if (!LoadDLL(true, file, true)) return false;
    recordLocatedJvm(file);
    return true;
}

INT_PTR CALLBACK noJreDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    char minVersion[6000], maxVersion[6000];
    getConfigString(CFG_MIN_JAVA_VERSION, minVersion, sizeof minVersion);
    getConfigString(CFG_MAX_JAVA_VERSION, maxVersion, sizeof maxVersion);
    switch (message) {
    case WM_INITDIALOG: {
        applyDialogTheme(dialog);
        setMessageTitle(dialog, MSG_SETUP_CAPTION);
        setMessageText(dialog, 2, MSG_CANCEL_BUTTON);
        setMessageText(dialog, 1005, MSG_LOCATE_JRE_BUTTON);
        wchar_t text[6000], minLabel[6000], maxLabel[6000];
        getMessageText(MSG_NO_JRE_TEXT, text);
        getMessageText(MSG_MIN_VERSION_LABEL, minLabel);
        getMessageText(MSG_MAX_VERSION_LABEL, maxLabel);
#ifdef QVL_ARCH_X86
        const char* bitness = "32";
#else
        const char* bitness = "64";
#endif
        SetDlgItemTextW(dialog, 1003,
                        noJreDialogText(text, bitness, minLabel, minVersion, maxLabel, maxVersion).c_str());
        return TRUE;
    }
    case WM_COMMAND: {
        // Locate ends the dialog with 1005, but only after a java.exe loaded. Cancel records the
        // install as not started and calls cleanupAndExit(1). Any other command ends the dialog
        // with its own id.
        int id = LOWORD(wParam);
        if (id == 1005) {
            if (browseForJavaExe(dialog)) EndDialog(dialog, 1005);
        } else if (id == IDCANCEL) {
            setInstallStarted(false, true, true);
            cleanupAndExit(1);
        } else {
            EndDialog(dialog, id);
        }
        return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return darkColours(reinterpret_cast<HDC>(wParam), noJreBrush);
    case WM_DESTROY:
        if (noJreBrush) DeleteObject(noJreBrush);
        noJreBrush = nullptr;
        return FALSE;
    }
    return FALSE;
}

}  // namespace

// Decides dark mode, then registers a dialog class whose procedure is DefDlgProcW. Such a class
// needs DLGWINDOWEXTRA extra bytes. The class uses the launcher's icon resource 1001.
void registerDialogClass() {
    decideDarkMode();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
    windowClass.lpfnWndProc = DefDlgProcW;
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = launcherContext.ownerInstance;
    windowClass.hIcon = LoadIconW(launcherContext.ownerInstance, MAKEINTRESOURCEW(1001));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"MyDialogClass";
    RegisterClassExW(&windowClass);
}

// Blocks in the modal progress dialog until it ends. Only -1, a dialog that could not be created,
// counts as failure, so a cancel still returns true.
bool runProgressDialog() {
    INT_PTR result =
        DialogBoxParamW(launcherContext.ownerInstance, MAKEINTRESOURCEW(103), nullptr, progressDialogProc, 0);
    if (result != -1) return true;
    logError(L"could not open the progress dialog %d", static_cast<int>(GetLastError()));
    return false;
}

// When no manual JRE was asked for and the config does not allow the dialog, the fatal no-JRE
// message is shown first. The value returned becomes the no-JRE thread's exit code.
int showNoJreDialog(HWND owner) {
    if (!launcherContext.manualJre && getConfigInt(CFG_ALLOW_JRE_DIALOG) == 0)
        fatalErrorMessageW(MSG_NO_JRE_FOUND_FATAL, nullptr);
    if (DialogBoxParamW(launcherContext.ownerInstance, MAKEINTRESOURCEW(104), owner, noJreDialogProc, 0) == -1) {
        // No runtime was chosen, and none can be: the same end as a run that may not ask.
        logError(L"could not open the Java runtime dialog %d", static_cast<int>(GetLastError()));
        fatalErrorMessageW(MSG_NO_JRE_FOUND_FATAL, nullptr);
    }
    // A progress dialog opened only to host this one is ended with it (also for an
    // MSI wrapper that gave no window of its own).
    if (owner && owner == hostingDialog) PostMessageW(owner, WM_END_HOSTING_DIALOG, 0, 0);
    return 0;
}

// With a window, the no-JRE dialog opens over it at once. Without one, the progress dialog runs,
// and in no-progress-dialog mode its thread shows the no-JRE dialog.
void runNoJreDialog(HWND window) {
    if (window) {
        showNoJreDialog(window);
        return;
    }
    if (!runProgressDialog()) fatalErrorMessageW(MSG_NO_JRE_FOUND_FATAL, nullptr);
}
