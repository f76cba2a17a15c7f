/*
 * Helpers that build and run test installers. They write a launcher image with a configuration
 * block appended, start it with its own TEMP and logging on, then read back its native log, the
 * fake home's record and registry values. tarGzOfDirectory walks a directory into an in-memory
 * ustar archive and gzips it with zlib, giving the archive of an included runtime. makeInstaller
 * comes first; write then sets path and size, and only after that can run or runTail start it.
 */
#include "setup_installer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "config_ids.h"
#include "message_ids.h"
#include "test_paths.h"

namespace {

// Appends one 512-byte ustar header, then the content padded with zeros to a multiple of 512.
// Numeric fields are octal text. The checksum is summed with its own 8 bytes set to spaces, then
// written as six octal digits, a NUL and a space. Example: 1000 bytes of content get 24 bytes of
// padding.
void appendTarEntry(std::string& out, const std::string& name, char type, const std::string& content) {
    char header[512] = {};
    // Names are cut at 99 bytes, so byte 99 of the name field stays NUL.
    std::memcpy(header, name.data(), name.size() < 99 ? name.size() : 99);
    // Mode 0755 for directories and 0644 for files; owner, group and modification time are all 0.
    std::snprintf(header + 100, 8, "%07o", type == '5' ? 0755u : 0644u);
    std::snprintf(header + 108, 8, "%07o", 0u);
    std::snprintf(header + 116, 8, "%07o", 0u);
    std::snprintf(header + 124, 12, "%011o", static_cast<unsigned>(content.size()));
    std::snprintf(header + 136, 12, "%011o", 0u);
    // The checksum field must hold spaces while the sum is taken.
    std::memset(header + 148, ' ', 8);
    header[156] = type;
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // snprintf puts a NUL after the six digits at byte 154; byte 155 becomes the space.
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
    out.append(header, sizeof header);
    out += content;
    // The outer % 512 makes content that is already a multiple of 512 get no padding instead of a
    // full empty block.
    out.append((512 - content.size() % 512) % 512, '\0');
}

// Recurses depth-first in FindNextFileW's order. Each directory entry, named with a trailing '/',
// goes before its contents, and names are relative with '/' separators. A directory that cannot be
// listed adds nothing.
void appendTree(std::string& out, const std::wstring& directory, const std::string& prefix) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string entry = prefix + toUtf8(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            appendTarEntry(out, entry + "/", '5', "");
            appendTree(out, directory + L"\\" + name, entry + "/");
        } else {
            appendTarEntry(out, entry, '0', readFileBytes(directory + L"\\" + name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string gzip(const std::string& data) {
    z_stream stream{};
    // windowBits 15 + 16 asks zlib for a gzip wrapper instead of a zlib one.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    // deflateBound plus 64 spare bytes lets one Z_FINISH call complete the stream; anything else
    // returns "".
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : "";
}

// Reads the first qvl_nlog_*.log in the run's TEMP, and "" when there is none. Tests that run
// twice delete the old log first so this finds the new one.
std::string readLog(const std::wstring& temp) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((temp + L"\\qvl_nlog_*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return readFileBytes(temp + L"\\" + found.cFileName);
}

const char kInstallStartedKey[] = "SOFTWARE\\veltrane\\tobrin\\";

}  // namespace

// Tests take the unextracted position as the file size minus installerData's size. This 24-byte
// string sits at the end of the written file.
MediaBlockSpec installerSpec() {
    MediaBlockSpec spec;
    addConfig(spec, CFG_PRODUCT_MODE, "i");
    addConfig(spec, CFG_MAIN_CLASS, "com.example.Main");
    addConfig(spec, CFG_ALLOW_J_OPTIONS, 1LL);
    addMessage(spec, MSG_SETUP_CAPTION, u"Setup");
    spec.includedFiles = {{"qvlruntime.jar", "runtime jar of this build", std::nullopt}};
    spec.installerData = "the installer's own data";
    return spec;
}

std::string tarGzOfDirectory(const std::wstring& directory) {
    std::string tar;
    appendTree(tar, directory, "");
    // Two zero blocks, 1024 bytes, mark the end of the archive.
    tar.append(1024, '\0');
    return gzip(tar);
}

// The first option with the prefix wins, and its value may be empty.
std::optional<std::string> SetupRun::property(const std::string& name) const {
    const std::string prefix = "-D" + name + "=";
    for (const std::string& option : recordedVmOptions(events))
        if (option.compare(0, prefix.size(), prefix) == 0) return option.substr(prefix.size());
    return std::nullopt;
}

Installer makeInstaller(const wchar_t* hint) {
    Installer installer;
    installer.directory = makeScratchDirectory(hint);
    installer.temp = installer.directory + L"\\temp";
    // A failure to create temp is not reported here.
    CreateDirectoryW(installer.temp.c_str(), nullptr);
    return installer;
}

// path is set before writing, so it names the target even when the writer refuses.
bool Installer::write(const MediaBlockSpec& spec, const std::wstring& name, const std::wstring& image) {
    path = directory + L"\\" + name;
    std::string error;
    if (!writeLauncherWithBlock(buildPath(image), path, spec, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    size = readFileBytes(path).size();
    return true;
}

SetupRun Installer::runTail(const std::wstring& tail, const FakeJavaHome* record,
                            const std::wstring& workingDirectory, DWORD timeoutMs) const {
    ProcessOptions options;
    options.tempDirectory = temp;
    // One logging variable is switched on and the other removed from the child's environment, so
    // the caller's environment cannot change what is logged.
    options.environment[L"QUARVEL_LOG"] = L"yes";
    options.environment[L"TOBRIN_LOG"] = std::nullopt;
    options.workingDirectory = workingDirectory;
    options.timeoutMs = timeoutMs;
    SetupRun run;
    // The command line is the quoted program path, then the tail after one space; an empty tail
    // adds nothing.
    run.process = runCommandLine(path, quoteArgument(path) + (tail.empty() ? L"" : L" " + tail), options);
    run.log = readLog(temp);
    // Without a record the events stay empty.
    if (record) run.events = readStandinRecord(record->record);
    return run;
}

SetupRun Installer::run(const std::vector<std::wstring>& arguments, const FakeJavaHome* record,
                        const std::wstring& workingDirectory, DWORD timeoutMs) const {
    std::wstring tail;
    // Joins the quoted arguments with single spaces and no leading space.
    for (const std::wstring& argument : arguments) tail += (tail.empty() ? L"" : L" ") + quoteArgument(argument);
    return runTail(tail, record, workingDirectory, timeoutMs);
}

FakeJavaHome makeHome(const std::wstring& directory, const std::vector<std::string>& jvmConfig) {
    FakeJavaHomeOptions options;
    options.jvmConfig = jvmConfig;
    FakeJavaHome home = buildFakeJavaHome(directory, options);
    // A failure is reported but the home is still returned, so callers can check ok themselves.
    if (!home.ok) ADD_FAILURE() << toUtf8(home.error);
    return home;
}

std::optional<DWORD> installStartedValue(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInstallStartedKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type counts as missing, the same as a missing key or value.
    if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}

void setInstallStartedValue(const std::string& name, DWORD value) {
    HKEY key = nullptr;
    // ASSERT_EQ inside a void helper only returns from this helper; the calling test goes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kInstallStartedKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Splits on '\n' and strips a trailing '\r'. A line matches only if it starts with '[' and the
// prefix follows the first "] ", and the first such line wins. Example: "[x] Current working dir:
// C:\t\e" with prefix "Current working dir: " gives "C:\t\e"; no match gives "".
std::string logValue(const std::string& log, const std::string& prefix) {
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t text = line.find("] ");
        if (line.rfind("[", 0) == 0 && text != std::string::npos && line.compare(text + 2, prefix.size(), prefix) == 0)
            return line.substr(text + 2 + prefix.size());
        start = end + 1;
    }
    return "";
}
