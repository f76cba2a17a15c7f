// A small console program that the harness tests start:
//   env NAME...      prints NAME=value (or NAME unset) per line
//   exit N           exits with N
//   sleep MS         sleeps, then exits 0
//   echo-stdin       copies standard input to standard output
//   args             prints each argument on a line of its own
//   stderr TEXT      writes TEXT to standard error
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>

// Standard output is binary and UTF-8, whatever the console code page.
static void put(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    std::wstring verb = argv[1];
    if (verb == L"env") {
        for (int i = 2; i < argc; ++i) {
            wchar_t value[4096];
            DWORD n = GetEnvironmentVariableW(argv[i], value, 4096);
            if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) put(std::wstring(argv[i]) + L" unset\n");
            else put(std::wstring(argv[i]) + L"=" + value + L"\n");
        }
        return 0;
    }
    if (verb == L"exit" && argc > 2) return static_cast<int>(wcstoul(argv[2], nullptr, 10));
    if (verb == L"sleep" && argc > 2) {
        Sleep(wcstoul(argv[2], nullptr, 10));
        return 0;
    }
    if (verb == L"echo-stdin") {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) fwrite(buffer, 1, n, stdout);
        return 0;
    }
    if (verb == L"args") {
        for (int i = 2; i < argc; ++i) put(L"[" + std::wstring(argv[i]) + L"]\n");
        return 0;
    }
    if (verb == L"stderr" && argc > 2) {
        fputs(std::string(argv[2], argv[2] + wcslen(argv[2])).c_str(), stderr);
        return 0;
    }
    return 2;
}
