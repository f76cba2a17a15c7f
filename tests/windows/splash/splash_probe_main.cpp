// Test-only launcher for the splash screen: takes the Java runtime's java.exe ("-": no
// runtime chosen), then
// runs showSplashScreen once per further argument (its number is the show command)
// and prints "done". Tests add the splash images to a copy of it as resources.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "jvm_state.h"
#include "splash_screen.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: splash_probe <java.exe> <show command>...\n");
        return 2;
    }
    if (wcscmp(argv[1], L"-") != 0) {
        char javaExe[MAX_PATH * 4];
        WideCharToMultiByte(CP_ACP, 0, argv[1], -1, javaExe, sizeof javaExe, nullptr, nullptr);
        setJvmHomeAndVersion(javaExe, "17.0.2");
    }
    for (int i = 2; i < argc; ++i) showSplashScreen(static_cast<int>(wcstol(argv[i], nullptr, 10)));
    printf("done\n");
    return 0;
}
