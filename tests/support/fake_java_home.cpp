#include "fake_java_home.h"

#include <windows.h>

#include "../standins/standin_line_format.h"
#include "test_paths.h"

namespace {

// Creates a directory and any missing parents by recursing on the part before the last backslash.
// An existing path counts as done. The slash > 2 check stops the recursion at a drive root: in
// "C:\x" the slash is at index 2. ERROR_ALREADY_EXISTS also counts as success, so losing a
// creation race does not fail.
bool makeDirectories(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 2 && !makeDirectories(path.substr(0, slash))) return false;
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The first line names the shared record file in UTF-8 and the scenario's lines follow it, each
// ending in CRLF.
std::string configText(const std::wstring& record, const std::vector<std::string>& lines) {
    std::string text = standinLine({"record", toUtf8(record)}) + "\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Once ok turns false, every later step is skipped, so home.error keeps the first failure's
// message and not the last one.
struct Layout {
    FakeJavaHome& home;
    bool ok = true;

    void copy(const std::wstring& from, const std::wstring& to) {
        if (!ok) return;
        // FALSE lets the copy overwrite an existing target, so a home can be laid out again in the
        // same directory.
        if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            ok = false;
            home.error = L"cannot copy " + from + L" to " + to;
        }
    }
    void write(const std::wstring& path, const std::string& bytes) {
        if (ok && !writeFileBytes(path, bytes)) {
            ok = false;
            home.error = L"cannot write " + path;
        }
    }
    void directory(const std::wstring& path) {
        if (ok && !makeDirectories(path)) {
            ok = false;
            home.error = L"cannot create " + path;
        }
    }
};

}  // namespace

std::string standinLine(const std::vector<std::string>& fields) { return joinStandinLine(fields); }

// In an x86 build, standinBinary(L"jli.dll", true) passes "..\x64\tests\standins\jli.dll" to
// buildPath; without the flag it passes "tests\standins\jli.dll".
std::wstring standinBinary(const std::wstring& name, bool otherArchitecture) {
#ifdef QVL_ARCH_X86
    const wchar_t* other = L"..\\x64\\";
#else
    const wchar_t* other = L"..\\x86\\";
#endif
    return buildPath((otherArchitecture ? std::wstring(other) : std::wstring()) + L"tests\\standins\\" + name);
}

FakeJavaHome buildFakeJavaHome(const std::wstring& homeDirectory, const FakeJavaHomeOptions& options) {
    FakeJavaHome home;
    home.home = homeDirectory;
    home.record = homeDirectory + L"\\record.txt";
    Layout layout{home};
    std::wstring bin = homeDirectory + L"\\bin";
    // For home C:\h with jdk8Layout and subdirectory "server", binDirectory is C:\h\jre\bin and
    // jvmDll is C:\h\jre\bin\server\jvm.dll, while C:\h\bin still exists.
    home.binDirectory = options.jdk8Layout ? homeDirectory + L"\\jre\\bin" : bin;
    home.javaExe = home.binDirectory + L"\\java.exe";
    home.jvmDll = home.binDirectory + L"\\" + options.jvmSubdirectory + L"\\jvm.dll";
    layout.directory(bin);
    // This also creates binDirectory (and jre) through makeDirectories' recursion on parents.
    layout.directory(home.binDirectory + L"\\" + options.jvmSubdirectory);

    std::vector<std::wstring> javaDirectories{bin};
    if (options.jdk8Layout) javaDirectories.push_back(home.binDirectory);
    for (const auto& directory : javaDirectories) {
        std::wstring java = directory + L"\\java.exe";
        layout.copy(standinBinary(L"java.exe", options.otherArchitectureJavaExe), java);
        if (options.javaw) layout.copy(standinBinary(L"java.exe", options.otherArchitectureJavaExe), directory + L"\\javaw.exe");
        if (!options.javaExeConfig.empty()) {
            std::string text;
            // Unlike the .cfg files, java.exe.txt has no leading record line.
            for (const auto& line : options.javaExeConfig) text += line + "\r\n";
            layout.write(java + L".txt", text);
        }
    }

    switch (options.jvmDll) {
    case FakeJvmDll::Standin: layout.copy(standinBinary(L"jvm\\jvm.dll"), home.jvmDll); break;
    case FakeJvmDll::WithoutExport: layout.copy(standinBinary(L"jvm-without-export\\jvm.dll"), home.jvmDll); break;
    case FakeJvmDll::Garbage: layout.write(home.jvmDll, "MZ this is not a library\r\n"); break;
    case FakeJvmDll::OtherArchitecture: layout.copy(standinBinary(L"jvm\\jvm.dll", true), home.jvmDll); break;
    case FakeJvmDll::Dependent:
        layout.copy(standinBinary(L"jvm-dependent\\jvm.dll"), home.jvmDll);
        // The dependency goes into binDirectory and not next to jvm.dll, so this jvm.dll loads
        // only when binDirectory is searched.
        layout.copy(standinBinary(L"jvm-dependency\\qvljvmdep.dll"), home.binDirectory + L"\\qvljvmdep.dll");
        break;
    case FakeJvmDll::None: break;
    }
    if (options.jvmDll != FakeJvmDll::None && options.jvmDll != FakeJvmDll::Garbage)
        layout.write(home.jvmDll + L".cfg", configText(home.record, options.jvmConfig));
    if (options.jli) {
        layout.copy(standinBinary(L"jli.dll"), home.binDirectory + L"\\jli.dll");
        layout.write(home.binDirectory + L"\\jli.dll.cfg", configText(home.record, options.jliConfig));
    }
    if (options.splash) {
        layout.copy(standinBinary(L"splashscreen.dll"), home.binDirectory + L"\\splashscreen.dll");
        layout.write(home.binDirectory + L"\\splashscreen.dll.cfg", configText(home.record, options.splashConfig));
    }
    // unpack200.exe always goes into bin, even in the JDK 8 layout.
    if (!options.unpack200Program.empty()) layout.copy(options.unpack200Program, bin + L"\\unpack200.exe");
    if (options.toolsJar) {
        layout.directory(homeDirectory + L"\\lib");
        // An empty ZIP archive: only the 22-byte end-of-central-directory record, four signature
        // bytes followed by 18 zero bytes.
        layout.write(homeDirectory + L"\\lib\\tools.jar", "PK\x05\x06" + std::string(18, '\0'));
    }
    // The paths are filled in even when ok is false.
    home.ok = layout.ok;
    return home;
}
