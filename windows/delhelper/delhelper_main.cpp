// The deletion helper: runs the deletion routine on the parameters file named by its
// first argument. It hardens the process first and shows and logs nothing.
#include <windows.h>
#include <shellapi.h>

#include "deletion_routine.h"

namespace {

constexpr DWORD SEARCH_SYSTEM32 = 0x800;   // LOAD_LIBRARY_SEARCH_SYSTEM32

// DLLs come from the system directory only (Windows Vista lacks the function's effect).
void restrictToSystemDirectory() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return;
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    bool vista = GetVersionExA(&version) && version.dwMajorVersion == 6 && version.dwMinorVersion == 0;
#pragma GCC diagnostic pop
    if (vista) return;
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories) setDefaultDllDirectories(SEARCH_SYSTEM32);
}

void initCommonControlsFromSystem() {
    HMODULE controls = LoadLibraryExA("comctl32.dll", nullptr, SEARCH_SYSTEM32);
    if (!controls) return;
    using InitCommonControlsFunction = void(WINAPI*)();
    auto init = reinterpret_cast<InitCommonControlsFunction>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControls")));
    if (init) init();
}

int deletionHelperMain() {
    restrictToSystemDirectory();
    initCommonControlsFromSystem();
    // Taken from the system directory now, before anything could plant them elsewhere.
    LoadLibraryA("davhlpr.dll");
    LoadLibraryA("fwbase.dll");

    HMODULE shell = LoadLibraryExA("shell32.dll", nullptr, SEARCH_SYSTEM32);
    if (!shell) shell = LoadLibraryA("shell32.dll");
    if (!shell) return 2;
    using CommandLineToArgvFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    auto commandLineToArgv = reinterpret_cast<CommandLineToArgvFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "CommandLineToArgvW")));
    if (!commandLineToArgv) return 2;

    int count = 0;
    LPWSTR* arguments = commandLineToArgv(GetCommandLineW(), &count);
    if (!arguments || count < 2) return 1;
    // The vector is not freed: the process ends right after.
    return runDeletionHelper(arguments[1]);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return deletionHelperMain();
}
