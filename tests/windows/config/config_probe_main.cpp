// Test-only launcher built from the launcher core: reads its own appended block the way
// every launcher starts (loadConfig, loadMessages, extractIncludedFiles) and reports
// what it found on standard output. Errors go to standard error (no dialogs), so a
// test can read the launcher's own error texts.
//   -probe-extract=<dir>   extract the included files into <dir>
//   -probe-id=<id>         report configuration string and message <id>
// Every argument also goes to loadMessages (language switches).
#include <windows.h>
#include <shellapi.h>
#include <string>
#include "config_store.h"
#include "errors.h"
#include "launcher_context.h"
#include "messages.h"

namespace {

void writeOut(const std::wstring& line) {
    std::wstring text = line + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool takeValue(const std::wstring& argument, const wchar_t* prefix, std::wstring& value) {
    size_t length = wcslen(prefix);
    if (argument.compare(0, length, prefix) != 0)
        return false;
    value = argument.substr(length);
    return true;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    disableErrorDialogs();
    loadConfig();

    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    ArgumentList arguments(split, split + count);
    LocalFree(split);
    loadMessages(&arguments);

    const char* language = getSelectedLanguage();
    const char* country = getSelectedCountry();
    writeOut(L"language=" + std::wstring(widenToSharedBuffer(language)));
    writeOut(L"country=" + std::wstring(widenToSharedBuffer(country)));
    writeOut(L"included=" + std::to_wstring(getIncludedFilesPosition()));

    std::wstring value;
    for (const std::wstring& argument : arguments) {
        if (takeValue(argument, L"-probe-id=", value)) {
            int id = std::stoi(value);
            wchar_t text[6000];
            getConfigStringW(id, text, 6000);
            writeOut(L"cfg " + value + L"=" + text);
            getMessageOrConfigText(id, text);
            writeOut(L"msg " + value + L"=" + text);
        } else if (takeValue(argument, L"-probe-extract=", value)) {
            launcherContext.extractionDirectory = narrowToSharedBuffer(value.c_str());
            int result = extractIncludedFiles(false);
            writeOut(L"extract=" + std::to_wstring(result));
            writeOut(L"unextracted=" + std::to_wstring(getUnextractedPosition()));
        }
    }
    return 0;
}
