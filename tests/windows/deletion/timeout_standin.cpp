// A stand-in for the system's timeout.exe, which Wine lacks: "timeout /t N [/nobreak]"
// waits N seconds. The deletion tests install it into the prefix's system directory.
#include <windows.h>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (_stricmp(argv[i], "/t") == 0) {
            int seconds = std::atoi(argv[i + 1]);
            if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000);
            return 0;
        }
    }
    return 1;
}
