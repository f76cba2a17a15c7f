#include <windows.h>

// The entry's flow is built on the launcher core as its parts land.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
