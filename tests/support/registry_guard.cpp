/*
 * Deletes the SOFTWARE\veltrane tree under HKCU and under HKLM, in both the 64-bit and the 32-bit
 * registry views.
 */
#include "registry_guard.h"

#include <windows.h>

static void removeTree(HKEY root, REGSAM view) {
    HKEY software = nullptr;
    // If SOFTWARE cannot be opened, the function returns quietly, so a missing tree is not an
    // error.
    if (RegOpenKeyExW(root, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS) return;
    RegDeleteTreeW(software, L"veltrane");
    RegCloseKey(software);
}

void removeProjectRegistryTrees() {
    removeTree(HKEY_CURRENT_USER, 0);
    removeTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    removeTree(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
}
