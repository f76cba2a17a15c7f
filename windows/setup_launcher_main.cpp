/*
 * Hands the Windows entry point's instance and 8-bit command-line tail to setupLauncherMain.
 */
#include <windows.h>

#include "setup_run.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLineTail, int) {
    return setupLauncherMain(instance, commandLineTail);
}
