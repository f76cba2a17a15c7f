#include "preload_system_dlls.h"

#include "system_library.h"

static bool systemDllsPreloaded = false;

// Loads two system libraries once, from the system directory only: where the DLL
// search is not restricted (Windows Vista) a bare name would also search the
// launcher's own directory.
void preloadSystemDlls() {
    if (systemDllsPreloaded) return;
    loadSystemLibrary(L"davhlpr.dll");
    loadSystemLibrary(L"fwbase.dll");
    systemDllsPreloaded = true;
}
