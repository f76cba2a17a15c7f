// Test installers: the stripped temp.exe with a configuration appended, run as a user
// would start it, with its own TEMP and the native log on.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_java_home.h"
#include "media_block_writer.h"
#include "process_runner.h"
#include "standin_record_reader.h"

// The configuration every test installer starts from: product mode 'i', a main class,
// "-J" options allowed, one included file and some installer data behind it.
MediaBlockSpec installerSpec();
// jre.tar.gz of a directory tree (ustar entries, gzip), as the builder includes a runtime.
std::string tarGzOfDirectory(const std::wstring& directory);

struct SetupRun {
    ProcessResult process;
    std::string log;                     // the native log, "" when none was written
    std::vector<StandinEvent> events;    // the record of the home the test named
    bool logHas(const std::string& line) const { return log.find(line) != std::string::npos; }
    // The value of "-D<name>=" among the VM options, nullopt when absent.
    std::optional<std::string> property(const std::string& name) const;
};

struct Installer {
    std::wstring directory;   // scratch directory of the test
    std::wstring path;        // <directory>\setup.exe
    std::wstring temp;        // <directory>\temp, the launcher's TEMP
    uint64_t size = 0;

    // Writes setup.exe; false (with a test failure) when the writer refuses.
    // image: the launcher below the build tree that the block is appended to.
    bool write(const MediaBlockSpec& spec, const std::wstring& name = L"setup.exe",
               const std::wstring& image = L"windows/temp.exe");
    // Runs it with arguments (quoted where needed); record: the home whose record is read.
    SetupRun run(const std::vector<std::wstring>& arguments, const FakeJavaHome* record,
                 const std::wstring& workingDirectory = L"", DWORD timeoutMs = 60000) const;
    // The same with the tail after the quoted program path given verbatim.
    SetupRun runTail(const std::wstring& tail, const FakeJavaHome* record, const std::wstring& workingDirectory = L"",
                     DWORD timeoutMs = 60000) const;
};

Installer makeInstaller(const wchar_t* hint);

// "Z:\...\home" laid out with the stand-ins and the given jvm.dll lines.
FakeJavaHome makeHome(const std::wstring& directory, const std::vector<std::string>& jvmConfig = {});

// HKCU "SOFTWARE\veltrane\tobrin\" value, nullopt when the key or value is missing.
std::optional<DWORD> installStartedValue(const std::string& name);
void setInstallStartedValue(const std::string& name, DWORD value);

// The line of the log that starts with prefix (after the time stamp), rest only.
std::string logValue(const std::string& log, const std::string& prefix);
