// java.exe stand-in. "<own path>.txt" may hold the lines "exit\t<code>",
// "delay\t<ms>" and "stderr\t<text>" (escaped, so "\r\n" can be given exactly);
// without the file it answers -version like a Java 17 runtime. Every run appends a
// line to "<own path>.runs": its command line and which Java option variables were set.
#include <windows.h>

#include "standin_record.h"

int main() {
    std::wstring self = standinModulePath(nullptr);
    openStandinRecord(self + L".runs");
    StandinFields run{standinNarrow(GetCommandLineW())};
    for (const wchar_t* name : {L"_JAVA_OPTIONS", L"JAVA_TOOL_OPTIONS", L"JDK_JAVA_OPTIONS"}) {
        bool set = GetEnvironmentVariableW(name, nullptr, 0) > 0;
        run.push_back(standinNarrow(name) + (set ? "=set" : "=unset"));
    }
    writeStandinRecord("java_run", run);

    StandinConfig config = readStandinConfig(self + L".txt");
    std::string text = config.lines.empty() ? "java version \"17.0.2\"\r\n" : standinConfigValue(config, "stderr");
    Sleep(static_cast<DWORD>(standinConfigNumber(config, "delay", 0)));
    // WriteFile on the raw handle: the bytes arrive as given, no text-mode "\r\n".
    DWORD written = 0;
    if (!text.empty())
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return static_cast<int>(standinConfigNumber(config, "exit", 0));
}
