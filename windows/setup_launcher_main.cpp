#include <windows.h>

#include "deletion_mode.h"

// The entry's flow is built on the launcher core as its parts land.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLineTail, int) {
    int exitCode = 0;
    if (runDeletionHelperMode(commandLineTail, exitCode)) return exitCode;
    return 0;
}
