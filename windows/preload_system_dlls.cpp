#include <windows.h>

#include <string>

static bool systemDllsPreloaded = false;

// Loads two system libraries once, from the system directory by full path: where the
// DLL search is not restricted (Windows Vista) a bare name would also search the
// launcher's own directory.
void preloadSystemDlls() {
    if (systemDllsPreloaded) return;
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::wstring directory(system, length);
        LoadLibraryW((directory + L"\\davhlpr.dll").c_str());
        LoadLibraryW((directory + L"\\fwbase.dll").c_str());
    }
    systemDllsPreloaded = true;
}
