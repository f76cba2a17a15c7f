#include <windows.h>

// The library's entry point does nothing but report success.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
