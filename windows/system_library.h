// Optional system libraries, loaded from the system directory only.
#pragma once
#include <windows.h>

// null when the library is missing (GetLastError tells why).
HMODULE loadSystemLibrary(const wchar_t* name);
