// A test-only setup launcher built from the core with its test seams: Wine keeps no
// owner of a new directory, so the staging directory's owner check is left out.
#include <windows.h>

#include "setup_run.h"
#include "test_seams.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLineTail, int) {
    testSeams.skipStagingOwnerCheck = true;
    return setupLauncherMain(instance, commandLineTail);
}
