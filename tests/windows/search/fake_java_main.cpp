// A java.exe for the search tests. Behaviour from "<own path>.txt": first line the
// exit code, second line a delay in ms, the rest is written to standard error as it
// stands. Without the file it prints a Java 17 version line and exits 0. Every run
// appends its command line to "<own path>.runs".
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>

static std::string readFile(const std::string& path, bool& found) {
    FILE* file = fopen(path.c_str(), "rb");
    found = file != nullptr;
    std::string text;
    if (!file) return text;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, read);
    fclose(file);
    return text;
}

int main() {
    char own[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, own, sizeof own);
    std::string self(own, length);
    FILE* runs = fopen((self + ".runs").c_str(), "ab");
    if (runs) {
        fprintf(runs, "%s|%d%d%d\n", GetCommandLineA(), getenv("_JAVA_OPTIONS") != nullptr,
                getenv("JAVA_TOOL_OPTIONS") != nullptr, getenv("JDK_JAVA_OPTIONS") != nullptr);
        fclose(runs);
    }
    bool found = false;
    std::string behaviour = readFile(self + ".txt", found);
    int exitCode = 0;
    unsigned long delay = 0;
    std::string output = "java version \"17.0.2\"\r\n";
    if (found) {
        size_t first = behaviour.find('\n');
        size_t second = first == std::string::npos ? std::string::npos : behaviour.find('\n', first + 1);
        exitCode = atoi(behaviour.c_str());
        delay = first == std::string::npos ? 0 : strtoul(behaviour.c_str() + first + 1, nullptr, 10);
        output = second == std::string::npos ? std::string() : behaviour.substr(second + 1);
    }
    if (delay) Sleep(delay);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
    return exitCode;
}
