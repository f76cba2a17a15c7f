// Stands in for a Java runtime's bin\unpack200.exe: "-r <pack> <jar>". What it does
// depends on the packed file's text: "ok" writes the jar and removes the packed file
// (as -r asks), "ok-keep" writes the jar only, "partial" writes the jar and fails,
// anything else fails without a jar. Every call is appended to unpack200-calls.txt
// next to the program.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring callsFile() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, n);
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"unpack200-calls.txt";
}

std::string readText(const std::wstring& path) {
    std::string text;
    if (FILE* in = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
        fclose(in);
    }
    return text;
}

void writeText(const std::wstring& path, const wchar_t* mode, const std::string& text) {
    if (FILE* out = _wfopen(path.c_str(), mode)) {
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string call;
    for (int i = 1; i < argc; ++i) {
        char narrow[MAX_PATH * 2];
        WideCharToMultiByte(CP_ACP, 0, argv[i], -1, narrow, sizeof narrow, nullptr, nullptr);
        if (i > 1) call += '|';
        call += narrow;
    }
    writeText(callsFile(), L"ab", call + "\n");
    if (argc != 4 || std::wstring(argv[1]) != L"-r") return 64;
    std::wstring pack = argv[2];
    std::wstring jar = argv[3];
    std::string mode = readText(pack);
    if (mode != "ok" && mode != "ok-keep" && mode != "partial") return 1;
    writeText(jar, L"wb", "unpacked from " + mode);
    if (mode == "partial") return 2;
    if (mode == "ok") DeleteFileW(pack.c_str());
    return 0;
}
