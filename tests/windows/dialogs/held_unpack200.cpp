// Stands in for a runtime's bin\unpack200.exe and holds the setup worker where a test
// wants it: writes "unpack200-started.txt" (its command line) next to itself, waits
// until "unpack200-release" appears there (at most a minute), then writes the jar.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring directory(self, n);
    directory.resize(directory.find_last_of(L'\\') + 1);
    if (FILE* started = _wfopen((directory + L"unpack200-started.txt").c_str(), L"wb")) {
        fputws(GetCommandLineW(), started);
        fclose(started);
    }
    const std::wstring release = directory + L"unpack200-release";
    for (int i = 0; i < 600 && GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    if (argc != 4) return 64;
    if (FILE* jar = _wfopen(argv[3], L"wb")) {
        fputs("unpacked", jar);
        fclose(jar);
    }
    return 0;
}
