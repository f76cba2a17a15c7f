// The launcher core in a process of its own (core_probe): native log files, error
// output, the exit clean-up with its hand-over to the deletion helper, the launcher
// path, the temporary directory choice, "-temp", and the launcher initialisation.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <algorithm>
#include <map>
#include <regex>
#include <thread>

#include "../../../windows/config_ids.h"
#include "media_block_writer.h"
#include "process_runner.h"
#include "test_paths.h"

namespace {

// Every probe run starts this built executable unless a test passes another program, such as a
// copy carrying a configuration block or a renamed copy.
std::wstring probePath() { return buildPath(L"tests/windows/core/core_probe.exe"); }

// One probe run: the raw process result, plus the key=value pairs the probe printed on standard
// output.
struct Probe {
    ProcessResult process;
    std::map<std::wstring, std::wstring> values;
    std::wstring operator[](const std::wstring& key) const {
        auto found = values.find(key);
        return found == values.end() ? L"<missing>" : found->second;
    }
};

// The probe's standard output is parsed into values; standard error is kept as text with its
// carriage returns removed.
Probe runProbe(const std::vector<std::wstring>& arguments, const std::wstring& temp,
               const std::map<std::wstring, std::optional<std::wstring>>& environment = {},
               const std::wstring& program = probePath()) {
    ProcessOptions options;
    // Sixty seconds lets a hung probe fail the test as a timeout instead of blocking the whole
    // run.
    options.timeoutMs = 60000;
    options.tempDirectory = temp;
    options.environment = environment;
    // Unless a test asks for the log, the variables of the calling shell do not count.
    options.environment.try_emplace(L"QUARVEL_LOG", std::nullopt);
    // try_emplace inserts only when the key is absent, so a test that passes its own value for
    // either variable keeps it over this std::nullopt default.
    options.environment.try_emplace(L"TOBRIN_LOG", std::nullopt);
    Probe probe;
    probe.process = runProcess(program, arguments, options);
    // Standard error is a text stream (CR LF line ends).
    std::string& error = probe.process.standardError;
    // After this, an expectation written as "Fatal one\n\nLog: " matches what the probe wrote as
    // "Fatal one\r\n\r\nLog: ".
    error.erase(std::remove(error.begin(), error.end(), '\r'), error.end());
    // The output is decoded as UTF-8 before splitting, so wide paths such as Cyrillic names
    // compare directly with std::wstring expectations.
    std::wstring output = fromUtf8(probe.process.standardOutput);
    size_t start = 0;
    // Each line is split at its first '=': the value keeps any later '=' signs, lines without '='
    // are ignored, and a repeated key keeps its last value.
    while (start < output.size()) {
        size_t end = output.find(L'\n', start);
        if (end == std::wstring::npos) end = output.size();
        std::wstring line = output.substr(start, end - start);
        size_t equals = line.find(L'=');
        if (equals != std::wstring::npos) probe.values[line.substr(0, equals)] = line.substr(equals + 1);
        // end + 1 steps over the line feed; when no line feed remains, end is the size and the
        // loop stops.
        start = end + 1;
    }
    return probe;
}

// Any attributes at all mean that a file or a directory of that name exists.
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Used both to compare directories whatever their trailing separator and for prefix checks: "C:\t"
// becomes "C:\t\", so a prefix test cannot match "C:\tx".
std::wstring withSlash(std::wstring directory) {
    if (!directory.empty() && directory.back() != L'\\') directory += L'\\';
    return directory;
}

// GetLongPathNameW returns 0 on failure and the needed size when the buffer is too small, so
// either case falls back to the path as given.
std::wstring longPathOf(const std::wstring& path) {
    wchar_t buffer[6000];
    DWORD n = GetLongPathNameW(path.c_str(), buffer, 6000);
    return n && n < 6000 ? std::wstring(buffer, n) : path;
}

std::wstring shortPathOf(const std::wstring& path) {
    wchar_t buffer[6000];
    DWORD n = GetShortPathNameW(path.c_str(), buffer, 6000);
    return n && n < 6000 ? std::wstring(buffer, n) : L"";
}

// Splits log bytes at CR LF after the 3-byte mark; e.g. mark + "a\r\nb\r\n" gives {"a", "b"}. A
// tail without CR LF is kept with "<no line end>" added, so size and pattern checks fail visibly.
std::vector<std::string> logLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 3;   // after the byte-order mark
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// ---- native log ----

TEST(NativeLog, KeptOnlyWhenAskedFor) {
    // Only the lower-case values "yes" and "safe", in either variable, keep the log; "YES", "no"
    // and an unset variable all leave no file.
    struct Case {
        const wchar_t* variable;
        const wchar_t* value;
        bool kept;
    } cases[] = {
        {L"QUARVEL_LOG", L"yes", true}, {L"TOBRIN_LOG", L"yes", true},   {L"QUARVEL_LOG", L"safe", true},
        {L"TOBRIN_LOG", L"safe", true}, {L"QUARVEL_LOG", L"YES", false}, {L"QUARVEL_LOG", L"no", false},
        {L"QUARVEL_LOG", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.variable) + L"=" + (c.value ? c.value : L"(unset)")));
        // A fresh directory for every case makes qvl_nlog_1.log the first free name, so the
        // expected file name is fixed.
        std::wstring temp = makeScratchDirectory(L"log");
        std::map<std::wstring, std::optional<std::wstring>> environment;
        if (c.value) environment[c.variable] = c.value;
        Probe probe = runProbe({L"log", L"3"}, temp, environment);
        EXPECT_EQ(0u, probe.process.exitCode);
        std::wstring log = temp + L"\\qvl_nlog_1.log";
        ASSERT_EQ(c.kept, exists(log));
        if (c.kept) {
            std::string bytes = readFileBytes(log);
            ASSERT_EQ("\xEF\xBB\xBF", bytes.substr(0, 3));
            std::vector<std::string> lines = logLines(bytes);
            // Five lines: the header, the empty line after it, and the three written lines.
            ASSERT_EQ(5u, lines.size()) << bytes;
            // "Started executable <path> (0) at <ctime>" and the empty line of ctime's own end.
            std::regex header("Started executable (.+) \\(0\\) at \\w{3} \\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}");
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[0], match, header)) << lines[0];
            // Group 1 is the executable path as written in the header; it must equal the probe's
            // own path in UTF-8.
            EXPECT_EQ(toUtf8(probePath()), match[1].str());
            EXPECT_EQ("", lines[1]);
            // Each line starts with "[a:b]", two decimal numbers without leading zeros, the second
            // of at most three digits.
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(std::regex_match(lines[2 + i], std::regex("\\[(0|[1-9]\\d*):(0|[1-9]\\d{0,2})\\] line " +
                                                                      std::to_string(i))))
                    << lines[2 + i];
            // The header and its empty line end "\r\n\r\n", which holds no "\n\n", so any "\n\n"
            // in the bytes comes from a line feed written without its carriage return.
            EXPECT_EQ(std::string::npos, bytes.find("\n\n")) << "a bare line feed";
        }
        removeTree(temp);
    }
}

TEST(NativeLog, DeletedLogSaysSoInItsHeader) {
    // Kept by an error after the header said it would be deleted.
    std::wstring temp = makeScratchDirectory(L"log1");
    // No log variable is set, yet the error keeps the log; its header shows "(1)" where a log kept
    // by request shows "(0)".
    Probe probe = runProbe({L"error", L"boom"}, temp);
    std::vector<std::string> lines = logLines(readFileBytes(temp + L"\\qvl_nlog_1.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines[0].find(" (1) at ")) << lines[0];
    removeTree(temp);
}

TEST(NativeLog, TakesTheFirstFreeNameUpTo1000) {
    std::wstring temp = makeScratchDirectory(L"lognames");
    // Names 1 to 999 are taken except 500, so the probe must pick 500 and must not go on to 1000.
    for (int n = 1; n <= 999; ++n) {
        if (n == 500) continue;
        ASSERT_TRUE(writeFileBytes(temp + L"\\qvl_nlog_" + std::to_wstring(n) + L".log", "old"));
    }
    runProbe({L"log", L"1"}, temp, {{L"QUARVEL_LOG", L"yes"}});
    // Still "old" would mean that 500 was skipped or only appended to.
    EXPECT_NE("old", readFileBytes(temp + L"\\qvl_nlog_500.log"));
    EXPECT_FALSE(exists(temp + L"\\qvl_nlog_1000.log"));

    ASSERT_TRUE(writeFileBytes(temp + L"\\qvl_nlog_500.log", "old"));
    // Now every name up to 1000 is taken and 1000 holds 10000 bytes, so the probe must reuse 1000.
    ASSERT_TRUE(writeFileBytes(temp + L"\\qvl_nlog_1000.log", std::string(10000, 'o')));
    runProbe({L"log", L"1"}, temp, {{L"QUARVEL_LOG", L"yes"}});
    std::string bytes = readFileBytes(temp + L"\\qvl_nlog_1000.log");
    // 22 bytes are the 3-byte mark plus the 19 characters of "Started executable ".
    EXPECT_EQ("\xEF\xBB\xBFStarted executable ", bytes.substr(0, 22));   // overwritten, not appended to
    // A run of 21 'o' characters could only be left over from the old contents, so finding none
    // shows the file was truncated.
    EXPECT_EQ(std::string::npos, bytes.find('o' + std::string(20, 'o')));
    removeTree(temp);
}

TEST(NativeLog, LaunchersStartingTogetherGetTheirOwnFiles) {
    std::wstring temp = makeScratchDirectory(L"logmany");
    std::vector<std::thread> runners;
    for (int i = 0; i < 6; ++i)
        runners.emplace_back([&] { runProbe({L"log", L"50"}, temp, {{L"QUARVEL_LOG", L"yes"}}); });
    for (auto& runner : runners) runner.join();
    for (int n = 1; n <= 6; ++n) {
        std::vector<std::string> lines = logLines(readFileBytes(temp + L"\\qvl_nlog_" + std::to_wstring(n) + L".log"));
        // 52 lines are the header, its empty line and the 50 written lines; a shared file would
        // hold more or fewer.
        EXPECT_EQ(52u, lines.size()) << n;
    }
    // No seventh file shows that each launcher created exactly one log.
    EXPECT_FALSE(exists(temp + L"\\qvl_nlog_7.log"));
    removeTree(temp);
}

TEST(NativeLog, SafeModeClosesTheFileAfterEveryLine) {
    for (const wchar_t* mode : {L"safe", L"yes"}) {
        SCOPED_TRACE(toUtf8(mode));
        std::wstring temp = makeScratchDirectory(L"logsafe");
        std::wstring markers = makeScratchDirectory(L"markers");
        Probe probe;
        std::thread runner([&] { probe = runProbe({L"log-safe", markers}, temp, {{L"QUARVEL_LOG", mode}}); });
        // Polls every 10 ms for up to 30 s for the probe's "ready" marker, written once "first" is
        // in the log.
        for (int i = 0; i < 3000 && !exists(markers + L"\\ready"); ++i) Sleep(10);
        ASSERT_TRUE(exists(markers + L"\\ready"));
        // Exclusive access works only while the launcher holds the file closed.
        std::wstring log = temp + L"\\qvl_nlog_1.log";
        // A share mode of 0 asks for exclusive access, which fails while any other handle to the
        // file is open.
        HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        bool closed = file != INVALID_HANDLE_VALUE;
        // The handle is closed at once so the probe can reopen the file to write "second".
        if (closed) CloseHandle(file);
        // In "safe" mode the file must be closed between lines; in "yes" mode it stays open, so
        // the exclusive open must fail.
        EXPECT_EQ(std::wstring(mode) == L"safe", closed);
        EXPECT_NE(std::string::npos, readFileBytes(log).find("] first\r\n"));
        // The "go" marker lets the probe write its second line and exit.
        writeFileBytes(markers + L"\\go", "");
        runner.join();
        std::string bytes = readFileBytes(log);
        // "] first\r\n[" shows the next line begins right after the first, with nothing in
        // between.
        EXPECT_NE(std::string::npos, bytes.find("] first\r\n["));
        EXPECT_NE(std::string::npos, bytes.find("] second\r\n"));
        removeTree(temp);
        removeTree(markers);
    }
}

TEST(NativeLog, LinesFromManyThreadsNeverInterleave) {
    std::wstring temp = makeScratchDirectory(L"logthreads");
    // Eight threads each write 300 lines into one log.
    Probe probe = runProbe({L"log-threads", L"8", L"300"}, temp, {{L"QUARVEL_LOG", L"yes"}});
    EXPECT_EQ(0u, probe.process.exitCode);
    std::vector<std::string> lines = logLines(readFileBytes(temp + L"\\qvl_nlog_1.log"));
    // Two header lines plus 8 × 300 = 2400 thread lines.
    ASSERT_EQ(2u + 8 * 300, lines.size());
    std::regex line("\\[\\d+:\\d+\\] thread [0-7] line \\d+ abcdefghijklmnopqrstuvwxyz0123456789");
    std::map<int, int> next;
    for (size_t i = 2; i < lines.size(); ++i) {
        // A full match fails on any line in which text from two threads was mixed.
        ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
        // The character right after "thread " is the thread's single digit, 0 to 7.
        int thread = lines[i][lines[i].find("thread ") + 7] - '0';
        int number = std::stoi(lines[i].substr(lines[i].find(" line ") + 6));
        // std::map default-initialises a new thread's counter to 0, so every thread's numbers must
        // run 0, 1, 2 … with no gap or swap.
        EXPECT_EQ(next[thread]++, number);   // each thread's lines in its own order
    }
    removeTree(temp);
}

TEST(NativeLog, DeletionHelperLogsOnlyWhenAsked) {
    std::wstring temp = makeScratchDirectory(L"loghelper");
    // Without TOBRIN_LOG, runProbe passes std::nullopt for it, and no log must appear.
    runProbe({L"log-delhelper"}, temp);
    EXPECT_FALSE(exists(temp + L"\\qvl_nlog_1.log"));
    // The first run left no file, so this run's log is again qvl_nlog_1.log.
    runProbe({L"log-delhelper"}, temp, {{L"TOBRIN_LOG", L"yes"}});
    EXPECT_NE(std::string::npos, readFileBytes(temp + L"\\qvl_nlog_1.log").find("] helper line\r\n"));
    removeTree(temp);
}

// ---- errors ----

TEST(Errors, GoToStandardErrorAndNameTheLog) {
    std::wstring temp = makeScratchDirectory(L"err");
    Probe probe = runProbe({L"error", L"Something failed"}, temp);
    EXPECT_EQ(0u, probe.process.exitCode);
    std::wstring log = temp + L"\\qvl_nlog_1.log";
    // Standard error holds the message, an empty line and "Log: " with the long form of the log's
    // path; standard output stays empty.
    EXPECT_EQ("Something failed\n\nLog: " + toUtf8(longPathOf(log)) + "\n", probe.process.standardError);
    EXPECT_EQ("", probe.process.standardOutput);
    // Named in an error, the log outlives a normal exit.
    EXPECT_NE(std::string::npos, readFileBytes(log).find("] before the error\r\n"));

    // A fatal error writes the same text but ends the process with exit code 1, where a plain
    // error exited 0.
    Probe fatal = runProbe({L"fatal", L"Fatal one"}, temp);
    EXPECT_EQ(1u, fatal.process.exitCode);
    // find returning 0 means standard error starts with this text.
    EXPECT_EQ(0u, fatal.process.standardError.find("Fatal one\n\nLog: "));
    removeTree(temp);
}

TEST(Errors, MessageDetailFillsTheFirstPlaceholder) {
    struct Case {
        const wchar_t* text;
        const wchar_t* detail;
        const char* shown;
    } cases[] = {
        {L"Error {0} and {0}", L"7", "Error 7 and {0}"},
        {L"No placeholder", L"7", "No placeholder"},
        {L"Kept {0}", L"-", "Kept {0}"},   // no detail
        {L"\u0416 {0}", L"x", "? x"},       // beyond 8 bits on standard error
        {L"", L"7", ""},
    };
    // One directory serves all cases, so a log left by any case would also fail the check for the
    // next.
    std::wstring temp = makeScratchDirectory(L"msg");
    for (const auto& c : cases) {
        // "-" stands for no detail, as the table's comment says; a message without a placeholder
        // ignores the detail.
        Probe probe = runProbe({L"message", c.text, c.detail}, temp);
        EXPECT_EQ(std::string(c.shown) + "\n", probe.process.standardError) << toUtf8(c.text);
        // A plain message, unlike an error, names no log, so no log file is kept.
        EXPECT_FALSE(exists(temp + L"\\qvl_nlog_1.log"));
    }
    removeTree(temp);
}

// ---- exit with clean-up ----

std::string utf16Lines(const std::vector<std::wstring>& lines) {
    // Each UTF-16 code unit is written low byte first, and every line ends with CR LF; e.g. L"a"
    // gives 'a', 0, '\r', 0, '\n', 0.
    std::string bytes;
    for (const auto& line : lines) {
        for (wchar_t c : line + L"\r\n") {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>((c >> 8) & 0xFF);
        }
    }
    return bytes;
}

TEST(Cleanup, HandsWhatItCannotDeleteToTheDeletionHelper) {
    std::wstring temp = makeScratchDirectory(L"cleanup");
    // In these tests the first argument comes back as the exit code (1 here, 5 below); with the
    // second at 1 the probe reports held=yes and held.dll outlives the clean-up.
    Probe probe = runProbe({L"cleanup", L"1", L"1"}, temp);
    EXPECT_EQ(1u, probe.process.exitCode);
    EXPECT_EQ(L"yes", probe[L"held"]);
    std::wstring extraction = probe[L"extraction"];
    // The extraction directory lies directly in the given temporary directory and its name starts
    // with "tbn".
    ASSERT_EQ(0u, extraction.find(withSlash(temp) + L"tbn")) << toUtf8(extraction);

    // The probe records in the temporary directory the command line it hands to the deletion
    // helper.
    std::string commandLine = readFileBytes(temp + L"\\windel-commandline.txt");
    std::smatch match;
    std::string pattern = "\"";
    // Backslashes and dots of the probe path are escaped for the regex; "\\$&" puts a backslash in
    // front of each matched character.
    pattern.append(std::regex_replace(toUtf8(probePath()), std::regex("[\\\\.]"), "\\$&"));
    // Expected: the quoted launcher path, "__qvl_windel", and the quoted path of a "parameters"
    // file inside a qvld-<GUID> directory; group 1 captures that path.
    pattern.append("\" __qvl_windel \"(.*\\\\qvld-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                   "\\\\parameters)\"");
    std::regex expected(pattern);
    ASSERT_TRUE(std::regex_match(commandLine, match, expected)) << commandLine;
    std::wstring parameters = fromUtf8(match[1].str());
    // The staging directory is made in the same temporary directory.
    EXPECT_EQ(0u, parameters.find(withSlash(temp))) << match[1].str();

    // UTF-16LE, CRLF, no byte-order mark; the leftovers in the order they were met.
    std::string written = readFileBytes(temp + L"\\windel-parameters.bin");
    EXPECT_EQ(utf16Lines({L"qvl_probe_semaphore", L"cleanup_staging_directory", L"no_reboot_deletion", L"",
                          L"EOSMARKER", L"", L"EOSMARKER", extraction + L"\\jre\\bin\\held.dll", L"",
                          extraction + L"\\jre\\bin", extraction + L"\\jre\\bin", extraction + L"\\jre", extraction}),
              written);
    // The staging directory and its parameters file are gone; only the leftovers stay.
    EXPECT_FALSE(exists(parameters));
    // The parent of the parameters file is the qvld-<GUID> staging directory itself.
    EXPECT_FALSE(exists(parameters.substr(0, parameters.rfind(L'\\'))));
    EXPECT_TRUE(exists(extraction + L"\\jre\\bin\\held.dll"));
    // Files that could be deleted were removed in-process; only what was held is left for the
    // helper.
    EXPECT_FALSE(exists(extraction + L"\\a.txt"));
    EXPECT_FALSE(exists(extraction + L"\\sub"));
    removeTree(temp);
}

TEST(Cleanup, NothingLeftMeansNoParametersAndNoHelper) {
    std::wstring temp = makeScratchDirectory(L"cleanup0");
    // Nothing is held, so the extraction directory is removed entirely and the exit code is still
    // passed through.
    Probe probe = runProbe({L"cleanup", L"5", L"0"}, temp);
    EXPECT_EQ(5u, probe.process.exitCode);
    std::wstring extraction = probe[L"extraction"];
    EXPECT_FALSE(exists(extraction));
    EXPECT_FALSE(exists(temp + L"\\windel-commandline.txt"));
    WIN32_FIND_DATAW data;
    // A wildcard search for qvld-* finds no staging directory; INVALID_HANDLE_VALUE means no
    // match.
    HANDLE find = FindFirstFileW((temp + L"\\qvld-*").c_str(), &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    removeTree(temp);
}

TEST(Cleanup, ALanguageRestartKeepsTheReusedDirectory) {
    std::wstring temp = makeScratchDirectory(L"cleanupr");
    // With "restart" the extracted files stay in place and no helper start is recorded.
    Probe probe = runProbe({L"cleanup", L"5", L"0", L"restart"}, temp);
    EXPECT_EQ(5u, probe.process.exitCode);
    EXPECT_TRUE(exists(probe[L"extraction"] + L"\\a.txt"));
    EXPECT_FALSE(exists(temp + L"\\windel-starts.txt"));
    removeTree(temp);
}

TEST(Cleanup, TwoCallersCleanUpOnce) {
    std::wstring temp = makeScratchDirectory(L"cleanuprace");
    for (int run = 0; run < 3; ++run) {
        // "race" makes two callers run the clean-up; either exit code is accepted, but a deadlock
        // would show as a timeout.
        Probe probe = runProbe({L"cleanup", L"1", L"1", L"race"}, temp);
        EXPECT_TRUE(probe.process.exitCode == 1 || probe.process.exitCode == 5) << probe.process.exitCode;
        EXPECT_FALSE(probe.process.timedOut);
    }
    // One "start" per run, three in all, shows that each launch started the helper only once.
    EXPECT_EQ("start\nstart\nstart\n", readFileBytes(temp + L"\\windel-starts.txt"));
    removeTree(temp);
}

// ---- directories ----

TEST(ExtractionDirectory, TwoLaunchesInOneSecondGetTheirOwn) {
    std::wstring temp = makeScratchDirectory(L"extract");
    Probe first, second;
    // Two launches at the same moment must still get different extraction directories.
    std::thread a([&] { first = runProbe({L"extraction-dir"}, temp); });
    std::thread b([&] { second = runProbe({L"extraction-dir"}, temp); });
    a.join();
    b.join();
    // Name pattern: "tbn", one to four hex digits, ".tmp_dir" and at least ten decimal digits.
    std::wregex name(L".*\\\\tbn[0-9A-Fa-f]{1,4}\\.tmp_dir\\d{10,}");
    for (const Probe* probe : {&first, &second}) {
        std::wstring directory = (*probe)[L"extraction"];
        EXPECT_TRUE(std::regex_match(directory, name)) << toUtf8(directory);
        EXPECT_EQ(0u, directory.find(withSlash(temp)));
        DWORD attributes = GetFileAttributesW(directory.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
        // The reserved temporary file name stays.
        EXPECT_TRUE(exists(directory.substr(0, directory.find(L"_dir"))));
    }
    EXPECT_NE(first[L"extraction"], second[L"extraction"]);
    removeTree(temp);
}

TEST(StagingDirectory, NameRetryAndMissingBase) {
    std::wstring base = makeScratchDirectory(L"staging");
    // The probe prints ok, path, handle and writable for the staging directory it made in base.
    Probe plain = runProbe({L"staging", base}, base);
    EXPECT_EQ(L"1", plain[L"ok"]) << plain.process.standardOutput;
    std::wstring path = plain[L"path"];
    // The GUID must be version 4 (third group starts with 4) with the variant nibble 8 to B, in
    // upper case.
    EXPECT_TRUE(std::regex_match(path.substr(path.rfind(L'\\') + 1),
                                 std::wregex(L"qvld-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << toUtf8(path);
    EXPECT_EQ(base + L"\\", path.substr(0, base.size() + 1));
    EXPECT_EQ(L"valid", plain[L"handle"]);
    EXPECT_EQ(L"1", plain[L"writable"]);
    EXPECT_TRUE(exists(path));

    // The first name exists already: a second GUID is drawn.
    std::wstring taken = base + L"\\qvld-01234567-89AB-4CDE-8F01-23456789ABCD";
    ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
    // With "collide" the test expects the probe's first draw to hit the name made above, so a
    // second GUID is needed.
    Probe retry = runProbe({L"staging", base, L"collide"}, base);
    EXPECT_EQ(L"1", retry[L"ok"]);
    EXPECT_EQ(L"2", retry[L"guids"]);
    EXPECT_NE(taken, retry[L"path"]);
    EXPECT_TRUE(exists(retry[L"path"]));

    // A missing base fails after one draw: a missing parent is not retried the way a name
    // collision is.
    Probe missing = runProbe({L"staging", base + L"\\missing", L"collide"}, base);
    EXPECT_EQ(L"0", missing[L"ok"]);
    EXPECT_EQ(L"1", missing[L"guids"]);   // no retry
    EXPECT_EQ(L"", missing[L"path"]);
    EXPECT_EQ(L"invalid", missing[L"handle"]);
    removeTree(base);
}

// ---- launcher path ----

bool copyProbeTo(const std::wstring& path) { return CopyFileW(probePath().c_str(), path.c_str(), FALSE) != FALSE; }

// The launcher is a copy of the probe, so the probe reports its own path in both forms.
TEST(LauncherPath, ANameOutsideTheCodePageUsesTheShortForm) {
    std::wstring dir = makeScratchDirectory(L"path");
    // The Cyrillic name is meant to fall outside the ANSI code page, so an 8-bit path can carry it
    // only in its short form.
    std::wstring launcher = dir + L"\\\u0437\u0430\u043F\u0443\u0441\u043A.exe";
    ASSERT_TRUE(copyProbeTo(launcher));
    std::wstring shortForm = shortPathOf(launcher);
    // On a volume without 8.3 names the expectation cannot hold, so the test is skipped.
    if (shortForm.empty() || shortForm == launcher) GTEST_SKIP() << "no 8.3 name";
    Probe probe = runProbe({L"launcher-path"}, dir, {}, launcher);
    EXPECT_EQ(longPathOf(launcher), probe[L"pathW"]);
    EXPECT_EQ(shortForm, probe[L"path8"]);

    // Without 8.3 names the cmd.exe fallback decides.
    Probe noShort = runProbe({L"launcher-path", L"nocmd"}, dir, {}, launcher);
    EXPECT_EQ(L"C:\\VIA~1\\CMD.EXE", noShort[L"path8"]);
    removeTree(dir);
}

TEST(LauncherPath, BelowALinkedDirectoryNamesTheTarget) {
    std::wstring dir = makeScratchDirectory(L"pathlink");
    std::wstring target = makeScratchDirectory(L"pathtarget");
    ASSERT_TRUE(copyProbeTo(target + L"\\setup.exe"));
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // wine_get_unix_file_name exists only in Wine's kernel32, which is why its absence skips the
    // test.
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) GTEST_SKIP() << "needs Wine to make the link";
    char* d = toUnix(dir.c_str());
    char* t = toUnix(target.c_str());
    // A host symbolic link "linked" inside dir points at the target directory holding setup.exe.
    std::string command = std::string("/bin/ln -s ") + t + " " + d + "/linked";
    // The returned buffers are freed on the process heap, as the other test in this suite does
    // too.
    HeapFree(GetProcessHeap(), 0, d);
    HeapFree(GetProcessHeap(), 0, t);
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // The handles are closed without waiting; the loop below polls up to 5 s for the link to
    // resolve.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::wstring viaLink = dir + L"\\linked\\setup.exe";
    for (int i = 0; i < 500 && !exists(viaLink); ++i) Sleep(10);
    ASSERT_TRUE(exists(viaLink));

    Probe probe = runProbe({L"launcher-path"}, dir, {}, viaLink);
    std::wstring expected = longPathOf(target + L"\\setup.exe");
    // The reported path must name the link's target, not the path through the link, compared
    // without regard to case.
    EXPECT_EQ(0, _wcsicmp(expected.c_str(), probe[L"pathW"].c_str())) << toUtf8(probe[L"pathW"]);
    // No "\\?\" prefix from final path resolution may reach the reported path.
    EXPECT_EQ(std::wstring::npos, probe[L"pathW"].find(L"\\\\?\\"));
    EXPECT_EQ(0, _wcsicmp(expected.c_str(), probe[L"path8"].c_str())) << toUtf8(probe[L"path8"]);
    removeTree(dir);
    removeTree(target);
}

// ---- temporary directory ----

std::wstring windowsDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    // The return value is the length without the terminator; on failure it is 0 and the result is
    // empty.
    UINT n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    return std::wstring(buffer, n);
}

// Every candidate after the user's own rows, refused through the seam.
std::vector<std::wstring> laterRows() {
    // Zero-filled so that a failing SHGetFolderPathW leaves an empty string rather than garbage.
    wchar_t common[MAX_PATH + 1] = {0};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common);
    // The first element is the probe mode; the rest are passed as refused candidates: the common
    // application data path, the Windows temp directory, c:\temp, c:\tmp and the Windows
    // directory.
    return {L"temp-base", std::wstring(common) + L"\\quarvel\\temp", windowsDirectory() + L"\\temp", L"c:\\temp",
            L"c:\\tmp", windowsDirectory()};
}

TEST(TempDirectory, TheTempVariableComesFirst) {
    std::wstring temp = makeScratchDirectory(L"tempbase");
    // The scratch directory is given to runProbe as the child's temporary directory, and the probe
    // must take it in both its wide and 8-bit forms.
    Probe probe = runProbe({L"temp-base"}, temp);
    EXPECT_EQ(withSlash(temp), withSlash(probe[L"tempW"]));
    EXPECT_EQ(withSlash(temp), withSlash(probe[L"temp"]));
    EXPECT_EQ(L"0", probe[L"fallback"]);
    removeTree(temp);
}

TEST(TempDirectory, UserRowsInTheirOrder) {
    std::wstring scratch = makeScratchDirectory(L"temprows");
    // profileTemp mirrors USERPROFILE\AppData\Local\Temp; home is split into drive and path below.
    std::wstring tempDir = scratch + L"\\t", profileTemp = scratch + L"\\p\\AppData\\Local\\Temp", home = scratch + L"\\h";
    for (const std::wstring& d : {tempDir, scratch + L"\\p", scratch + L"\\p\\AppData", scratch + L"\\p\\AppData\\Local",
                                  profileTemp, home})
        CreateDirectoryW(d.c_str(), nullptr);
    std::map<std::wstring, std::optional<std::wstring>> environment = {
        {L"TEMP", tempDir}, {L"TMP", tempDir}, {L"USERPROFILE", scratch + L"\\p"},
        {L"HOMEDRIVE", scratch.substr(0, 2)}, {L"HOMEPATH", home.substr(2)}};
    struct Case {
        std::vector<std::wstring> refused;
        std::wstring chosen;
    } cases[] = {
        {{}, tempDir},
        {{tempDir}, profileTemp},
        {{tempDir, profileTemp}, home},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> arguments = {L"temp-base"};
        arguments.insert(arguments.end(), c.refused.begin(), c.refused.end());
        // Refused directories follow "temp-base" as extra arguments; all three choices come from
        // the first pass, so fallback stays 0.
        Probe probe = runProbe(arguments, L"", environment);
        EXPECT_EQ(withSlash(c.chosen), withSlash(probe[L"tempW"])) << probe.process.standardOutput;
        EXPECT_EQ(L"0", probe[L"fallback"]);
    }
    removeTree(scratch);
}

TEST(TempDirectory, SecondPassTakesAShortFormAndSetsTheFallback) {
    std::wstring scratch = makeScratchDirectory(L"tempshort");
    std::wstring profile = scratch + L"\\\u043F\u0440\u043E\u0444\u0438\u043B\u044C";
    ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
    std::wstring shortForm = shortPathOf(profile);
    if (shortForm.empty() || shortForm == profile) GTEST_SKIP() << "no 8.3 name";
    std::map<std::wstring, std::optional<std::wstring>> environment = {
        {L"USERPROFILE", scratch + L"\\no-profile"}, {L"HOMEDRIVE", std::nullopt}, {L"HOMEPATH", std::nullopt}};
    environment[L"TEMP"] = shortForm;
    environment[L"TMP"] = shortForm;
    // All later rows refused: the first pass passes over the short form, and the second pass takes
    // it and reports fallback=1.
    std::vector<std::wstring> arguments = laterRows();
    Probe probe = runProbe(arguments, L"", environment);
    EXPECT_EQ(withSlash(shortForm), withSlash(probe[L"temp"])) << probe.process.standardOutput;
    EXPECT_EQ(L"1", probe[L"fallback"]);

    // Without the later rows refused, the first pass ends on one of them.
    Probe first = runProbe({L"temp-base"}, L"", environment);
    EXPECT_EQ(L"0", first[L"fallback"]);
    EXPECT_NE(withSlash(shortForm), withSlash(first[L"temp"]));
    removeTree(scratch);
}

TEST(TempDirectory, ABangDirectoryIsNeverChosen) {
    std::wstring scratch = makeScratchDirectory(L"tempbang");
    std::wstring bang = scratch + L"\\a!";
    ASSERT_TRUE(CreateDirectoryW(bang.c_str(), nullptr));
    std::map<std::wstring, std::optional<std::wstring>> environment = {
        {L"USERPROFILE", scratch + L"\\no-profile"}, {L"HOMEDRIVE", std::nullopt}, {L"HOMEPATH", std::nullopt},
        {L"TEMP", bang}, {L"TMP", bang}};
    // With every later row refused and only the "!" directory left, the probe reports no base at
    // all.
    Probe probe = runProbe(laterRows(), L"", environment);
    EXPECT_EQ(L"", probe[L"tempW"]);   // no base at all rather than the "!" one
    EXPECT_EQ(L"1", probe[L"fallback"]);
    removeTree(scratch);
}

TEST(ManualTemp, TheTempSwitchAsATable) {
    std::wstring scratch = makeScratchDirectory(L"manual");
    std::wstring bang = scratch + L"\\x!";
    std::wstring cyrillic = scratch + L"\\\u0432\u0440\u0435\u043C\u044F";
    CreateDirectoryW(bang.c_str(), nullptr);
    CreateDirectoryW(cyrillic.c_str(), nullptr);
    struct Case {
        std::vector<std::wstring> arguments;
        std::vector<std::wstring> left;
        std::wstring manual;
    } cases[] = {
        {{L"a", L"-temp"}, {L"a"}, L""},
        {{L"-temp", L"", L"x"}, {L"", L"x"}, L""},
        {{L"-temp", scratch, L"x"}, {L"-temp", scratch, L"x"}, scratch},
        {{L"a", L"/temp", scratch}, {L"a", L"/temp", scratch}, scratch},
        {{L"-TEMP", scratch}, {L"-TEMP", scratch}, L""},
        {{L"-temp", bang, L"x"}, {L"x"}, L""},
        {{L"-temp", scratch + L"\\missing", L"x"}, {L"x"}, L""},
        {{L"-temp", cyrillic, L"x"}, {L"-temp", cyrillic, L"x"}, cyrillic},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> arguments = {L"manual-temp"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Probe probe = runProbe(arguments, scratch);
        std::vector<std::wstring> left;
        // The probe prints the remaining arguments as arg0, arg1 …; reading stops at the first
        // missing index.
        for (size_t i = 0; probe.values.count(L"arg" + std::to_wstring(i)); ++i)
            left.push_back(probe[L"arg" + std::to_wstring(i)]);
        SCOPED_TRACE(probe.process.standardOutput);
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(c.manual, probe[L"manualW"]);
        // For the Cyrillic directory the wide form is the given path, while the 8-bit form is
        // checked only when an 8.3 name exists.
        if (c.manual == cyrillic) {
            // The 8-bit form is the short one, which the code page can carry.
            std::wstring shortForm = shortPathOf(cyrillic);
            if (!shortForm.empty() && shortForm != cyrillic) {
                EXPECT_EQ(shortForm, probe[L"manual"]);
            }
        } else {
            EXPECT_EQ(c.manual, probe[L"manual"]);
        }
    }
    removeTree(scratch);
}

// ---- launcher initialisation ----

std::wstring writeInitLauncher(const std::wstring& directory, const std::wstring& appArguments) {
    // The configuration reduces PATH, ignores the Java option variables, sets the working
    // directory to "work" and product mode "e", and passes appArguments as the configured
    // arguments.
    MediaBlockSpec spec;
    addConfig(spec, CFG_APP_ARGUMENTS, toUtf8(appArguments));
    addConfig(spec, CFG_REDUCE_PATH, 1LL);
    addConfig(spec, CFG_IGNORE_JAVA_OPTIONS_ENV, 1LL);
    addConfig(spec, CFG_WORKING_DIR, std::string("work"));
    addConfig(spec, CFG_PRODUCT_MODE, std::string("e"));
    std::wstring launcher = directory + L"\\init.exe";
    std::string error;
    // The probe image is copied to init.exe with the configuration block written into it; EXPECT
    // keeps the helper returning the path even on failure.
    EXPECT_TRUE(writeLauncherWithBlock(std::filesystem::path(probePath()), std::filesystem::path(launcher), spec, error))
        << error;
    // "work" is relative, so it is created beside the launcher, where the test expects the working
    // directory to end up.
    CreateDirectoryW((directory + L"\\work").c_str(), nullptr);
    return launcher;
}

TEST(InitLauncher, SetsUpTheProcessFromItsConfiguration) {
    std::wstring scratch = makeScratchDirectory(L"init");
    std::wstring manual = makeScratchDirectory(L"initmanual");
    // "-temp <manual>" sits inside the configured arguments, not on the command line.
    std::wstring launcher = writeInitLauncher(scratch, L"-temp " + manual + L" more");
    std::wstring windows = windowsDirectory();
    // D:\tools is not below the Windows directory, so PATH reduction must drop it and keep both
    // Windows entries in order.
    std::map<std::wstring, std::optional<std::wstring>> environment = {
        {L"PATH", windows + L"\\system32;D:\\tools;" + windows},
        {L"_JAVA_OPTIONS", L"-Xmx1m"},
        {L"JDK_JAVA_OPTIONS", L"-Xmx2m"},
        {L"JAVA_TOOL_OPTIONS", L"-Xmx3m"},
        {L"QVL_TEST_CHILD", buildPath(L"tests/harness/qvl_test_child.exe")}};
    // Here "-create-qvl-log" is element 2, after "x", so it is not the log switch and stays an
    // argument.
    Probe probe = runProbe({L"init", L"x", L"-create-qvl-log"}, scratch, environment, launcher);
    SCOPED_TRACE(probe.process.standardOutput + probe.process.standardError);
    EXPECT_EQ(0u, probe.process.exitCode);
    EXPECT_EQ(L"x", probe[L"arg1"]);
    EXPECT_EQ(L"-create-qvl-log", probe[L"arg2"]);   // a log switch elsewhere stays
    EXPECT_EQ(L"0", probe[L"createLog"]);
    EXPECT_EQ(manual, probe[L"manualTemp"]);          // "-temp" inside the configured arguments
    EXPECT_EQ(L"tobrin", probe[L"productName"]);
    EXPECT_EQ(0, _wcsicmp((scratch + L"\\work").c_str(), probe[L"cwd"].c_str()));
    // Only the entries below the Windows directory remain.
    EXPECT_EQ(windows + L"\\system32;" + windows, probe[L"PATH"]);
    // Each Java option variable must be absent from the values and reported by the probe as
    // "<name> unset".
    for (const wchar_t* name : {L"_JAVA_OPTIONS", L"JDK_JAVA_OPTIONS", L"JAVA_TOOL_OPTIONS"})
        EXPECT_TRUE(probe.values.count(name) == 0 && probe.process.standardOutput.find(toUtf8(name) + " unset") !=
                                                         std::string::npos)
            << toUtf8(name);

    // As element 1 the switch is taken: it is removed from the arguments and createLog becomes 1.
    Probe switched = runProbe({L"init", L"-create-qvl-log", L"x"}, scratch, environment, launcher);
    EXPECT_EQ(L"x", switched[L"arg1"]);
    EXPECT_EQ(L"<missing>", switched[L"arg2"]);
    EXPECT_EQ(L"1", switched[L"createLog"]);
    // The switch keeps the log (the Explorer prompt, without a display, answers no).
    // (set up by the first line, before "-temp" of the configuration applied)
    EXPECT_TRUE(exists(scratch + L"\\qvl_nlog_1.log"));
    removeTree(scratch);
    removeTree(manual);
}

}  // namespace
