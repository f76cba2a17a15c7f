/*
 * Helpers for the search tests. They build fake Java homes by copying fixture binaries from the
 * build tree, steer the fake java.exe through a sidecar text file and count its runs from a log
 * file. They also move a file's write time, restrict DLL search and delete vendor Java registry
 * keys. Paths are kept as 8-bit strings and converted one character at a time, which suits ASCII
 * paths only.
 */
#include "search_homes.h"

#include <windows.h>
#include <shlobj.h>
#include <cstdio>

#include "java_registry_sources.h"
#include "test_paths.h"

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring ownFixture(const std::wstring& name) {
    return buildPath(L"tests\\windows\\search\\" + name);
}

// Looks for the sibling build tree of the other processor. An empty result when the file is absent
// lets tests skip instead of fail.
std::wstring otherArchitectureFixture(const std::wstring& name) {
#ifdef QVL_ARCH_X86
    std::wstring path = buildPath(L"..\\x64\\tests\\windows\\search\\" + name);
#else
    std::wstring path = buildPath(L"..\\x86\\tests\\windows\\search\\" + name);
#endif
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

// A failed copy is only reported. The test later fails on the missing file, with the error code
// printed here.
static void copyOrFail(const std::wstring& from, const std::string& to) {
    if (!CopyFileW(from.c_str(), widen(to).c_str(), FALSE))
        fprintf(stderr, "could not copy %ls to %s: %lu\n", from.c_str(), to.c_str(), GetLastError());
}

std::string makeFakeHome(const std::string& directory, const HomeLayout& layout) {
    // With jreLayout the whole home lives under jre\bin, as a JDK 8 lays it out.
    std::string bin = directory + (layout.jreLayout ? "\\jre\\bin" : "\\bin");
    // Creates every missing parent directory too, which CreateDirectoryA would not.
    SHCreateDirectoryExA(nullptr, bin.c_str(), nullptr);
    std::wstring java = layout.otherArchitectureJava ? otherArchitectureFixture(L"search_fake_java.exe")
                                                     : ownFixture(L"search_fake_java.exe");
    std::string javaExe = bin + "\\java.exe";
    copyOrFail(java, javaExe);
    if (layout.javaw) copyOrFail(java, bin + "\\javaw.exe");
    // An empty subdirectory name leaves the home without any jvm.dll.
    if (!layout.jvmSubdirectory.empty()) {
        std::string subdirectory = bin + "\\" + layout.jvmSubdirectory;
        CreateDirectoryA(subdirectory.c_str(), nullptr);
        copyOrFail(ownFixture(widen(layout.jvmFixture) + L".dll"), subdirectory + "\\jvm.dll");
    }
    if (layout.helperInBin) copyOrFail(ownFixture(L"search_fake_jvm_helper.dll"), bin + "\\search_fake_jvm_helper.dll");
    if (layout.toolsJar) {
        CreateDirectoryA((directory + "\\lib").c_str(), nullptr);
        writeFileBytes(widen(directory + "\\lib\\tools.jar"), "PK");
    }
    return javaExe;
}

void setJavaBehaviour(const std::string& javaExe, int exitCode, unsigned delayMs, const std::string& output) {
    // Layout read back by the fake java.exe: exit code on the first line, delay on the second,
    // then the output text as given.
    writeFileBytes(widen(javaExe + ".txt"), std::to_string(exitCode) + "\n" + std::to_string(delayMs) + "\n" + output);
}

std::string readJavaRuns(const std::string& javaExe) {
    return readFileBytes(widen(javaExe + ".runs"));
}

// Counts newline characters, so a last run line without a newline is not counted.
int countJavaRuns(const std::string& javaExe) {
    std::string runs = readJavaRuns(javaExe);
    int lines = 0;
    for (char c : runs) lines += c == '\n';
    return lines;
}

void touchFile(const std::string& path) {
    // Write-attributes access is all SetFileTime needs. The sharing flags let this open succeed
    // while another handle holds the file.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FILETIME time{};
    GetFileTime(file, nullptr, nullptr, &time);
    // FILETIME is a 64-bit count split in two halves. Adding in 64 bits carries into the high
    // half, so low 0xFFFFFFFF plus 1 gives low 0 and high one more.
    ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
    value.QuadPart += 1;
    time.dwLowDateTime = value.LowPart;
    time.dwHighDateTime = value.HighPart;
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

JavaSearchConfig openConfig() {
    // A default-constructed configuration, with no version range and nothing configured.
    return JavaSearchConfig();
}

void restrictDllSearchLikeLauncher() {
    // Only directories added at run time and system32 are searched, so neither PATH nor the
    // current directory can supply a DLL.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void removeVendorJavaKeys() {
    // Covers both roots and both WOW64 views. A root whose SOFTWARE key cannot be opened is
    // skipped, and a missing vendor key simply makes the delete fail, which is ignored.
    const char* const vendors[] = {"JavaSoft", "Microsoft\\JDK", "Eclipse Adoptium", "Azul Systems"};
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (REGSAM view : {static_cast<REGSAM>(KEY_WOW64_64KEY), static_cast<REGSAM>(KEY_WOW64_32KEY)}) {
            HKEY software = nullptr;
            if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS) continue;
            for (const char* vendor : vendors) RegDeleteTreeA(software, vendor);
            RegCloseKey(software);
        }
    }
}
