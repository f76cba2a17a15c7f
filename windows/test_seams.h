// Seams that exist only in test builds (QVL_TEST_SEAMS, set by the test-only library
// variant). Shipped binaries are compiled without them, so nothing here can weaken a
// check of a real launcher.
#pragma once
#ifdef QVL_TEST_SEAMS
#include <windows.h>

struct TestSeams {
    // Wine stores no owner, DACL or label of a new directory: skip the owner check and
    // the label of a staging directory.
    bool skipStagingOwnerCheck = false;
    // Replaces CoCreateGuid for staging directory names.
    HRESULT (*createGuid)(GUID* guid) = nullptr;
    // The writability probes answer false for a directory this refuses (root under
    // Wine can write everywhere).
    bool (*refuseDirectory)(const wchar_t* directory) = nullptr;
    // GetShortPathNameW fails in the launcher path, as on a volume without 8.3 names.
    bool noShortNames = false;
    // Replaces the cmd.exe short-path fallback (Wine's cmd gives wrong %~sI output).
    char* (*shortPathViaCmd)(const wchar_t* path) = nullptr;
};
extern TestSeams testSeams;
#endif
