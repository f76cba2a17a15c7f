// The integrity check of the appended block: the CRC-32 reader on its own, and the
// setup launcher checking itself in quiet runs. These run without a display, where
// the data-error box returns at once.
#include <gtest/gtest.h>

#include <zlib.h>

#include "integrity_check.h"
#include "media_reader.h"
#include "process_runner.h"
#include "registry_guard.h"
#include "test_installer.h"
#include "test_paths.h"

namespace {

// Deterministic bytes from a linear congruential step, taking the bits from bit 23 upward of each
// new state; the same seed always gives the same bytes.
std::string patternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 23);
    }
    return bytes;
}

// Reference CRC from zlib over bytes[offset, offset + length); crc32(0, Z_NULL, 0) gives zlib's
// starting value.
uint32_t zlibCrc(const std::string& bytes, size_t offset, size_t length) {
    return static_cast<uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()) + offset, static_cast<uInt>(length)));
}

TEST(CrcOfCoveredBytes, MatchesZlibAndReportsGrowingPercentages) {
    // 3 MiB + 512 KiB + 123 = 3670139 bytes, an odd size and so not a multiple of any power of
    // two. The odd case ends at 101 + 2621447 = 2621548, inside the file.
    const std::string bytes = patternBytes(3 * 1024 * 1024 + 512 * 1024 + 123, 7);
    const std::wstring path = makeScratchDirectory(L"crc") + L"\\data.bin";
    ASSERT_TRUE(writeFileBytes(path, bytes));
    struct Case {
        const char* name;
        uint64_t start, length;
        bool severalSteps;   // long enough that progress arrives while reading
    } cases[] = {
        {"nothing covered", 4096, 0, false},
        {"one byte", 4096, 1, false},
        {"one MiB exactly", 20, 1024 * 1024, false},
        {"odd length, odd start", 101, 2 * 1024 * 1024 + 512 * 1024 + 7, true},
        {"up to the last byte", 0, bytes.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaFile file;
        ASSERT_TRUE(openMediaFile(path.c_str(), file));
        ASSERT_TRUE(seekMediaFile(file, c.start));
        std::vector<int> percentages;
        CoveredCrcResult result = crcOfCoveredBytes(file, c.length, [&](int p) { percentages.push_back(p); });
        closeMediaFile(file);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(result.bytesRead, c.length);
        // The reader must leave the position exactly after the covered bytes, neither short of
        // them nor past them.
        EXPECT_EQ(file.position, c.start + c.length);
        EXPECT_EQ(result.crc, zlibCrc(bytes, c.start, c.length));
        // Nothing covered: no progress callbacks and a CRC of 0.
        if (c.length == 0) {
            EXPECT_TRUE(percentages.empty());
            EXPECT_EQ(result.crc, 0u);
            continue;
        }
        ASSERT_FALSE(percentages.empty());
        EXPECT_EQ(percentages.back(), 100);
        // Percentages rise strictly, so no value is reported twice, and the last one is 100.
        for (size_t i = 1; i < percentages.size(); ++i) EXPECT_LT(percentages[i - 1], percentages[i]);
        EXPECT_GE(percentages.front(), 0);
        if (c.severalSteps) {
            EXPECT_GE(percentages.size(), 2u);
        }
    }
}

// The file holds 1572869 bytes; reading all of them from offset 5 leaves the request 5 bytes
// short. The reader must report this as incomplete, with 1572864 bytes read, a last read of 0
// bytes, no system error and no 100 percent.
TEST(CrcOfCoveredBytes, StopsAtTheEndOfAShortFile) {
    const std::string bytes = patternBytes(1536 * 1024 + 5, 11);
    const std::wstring path = makeScratchDirectory(L"crc-short") + L"\\data.bin";
    ASSERT_TRUE(writeFileBytes(path, bytes));
    MediaFile file;
    ASSERT_TRUE(openMediaFile(path.c_str(), file));
    ASSERT_TRUE(seekMediaFile(file, 5));
    std::vector<int> percentages;
    CoveredCrcResult result = crcOfCoveredBytes(file, bytes.size(), [&](int p) { percentages.push_back(p); });
    closeMediaFile(file);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.bytesRead, bytes.size() - 5);
    EXPECT_EQ(result.lastRead, 0u);
    EXPECT_EQ(result.error, 0u);   // the end of the file, not a failed read
    ASSERT_FALSE(percentages.empty());
    EXPECT_LT(percentages.back(), 100);
}

// One quiet run of an installer whose block carries one included file and some
// installer data; "-manual" ends a run that passed the check with exit code 83 right
// after the extraction, which stays in TEMP.
struct QuietCase {
    const char* name;
    std::vector<std::wstring> extraArguments;
    int32_t verifyFlag = 1;
    std::optional<uint32_t> crc;             // nullopt: the right one
    std::optional<int64_t> coveredFromEnd;   // covered length = available - this
    std::optional<int64_t> covered;
    std::optional<uint64_t> flipFromEnd;     // flips the byte this far before the block end
    DWORD exitCode;
};

struct QuietRun {
    ProcessResult process;
    std::string log;
    std::vector<std::wstring> tempEntries;
    uint64_t launcherSize = 0;
    uint64_t available = 0;
};

// The block is first built only to learn its size, before the overrides are set. available is that
// size minus the header and is the base for coveredFromEnd; flipAt is an absolute offset counted
// back from the block's end.
QuietRun runQuiet(const QuietCase& c) {
    MediaBlockSpec spec = installerSpec();
    spec.includedFiles.push_back({"readme.txt", "hello", std::nullopt});
    spec.installerData = patternBytes(64 * 1024, 3);
    const uint64_t blockSize = buildMediaBlock(spec).size();
    QuietRun run;
    run.available = blockSize - MEDIA_HEADER_SIZE;
    spec.verifyFlag = c.verifyFlag;
    if (c.covered) spec.coveredLength = c.covered;
    if (c.coveredFromEnd) spec.coveredLength = static_cast<int64_t>(run.available) - *c.coveredFromEnd;
    if (c.crc) spec.crc = c.crc;
    if (c.flipFromEnd) spec.flipAt.push_back(blockSize - *c.flipFromEnd);
    const std::wstring installer = writeInstaller(spec);
    // The appended block begins right after the launcher's bytes; the log line checked below must
    // report this offset.
    run.launcherSize = readFileBytes(setupLauncher()).size();

    std::vector<std::wstring> arguments = {L"-q", L"-manual"};
    arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
    ProcessOptions options;
    // Each run gets its own TEMP, so the entries left beside the logs belong to this run alone. It
    // is removed afterwards, along with the installer's directory.
    options.tempDirectory = makeScratchDirectory(L"temp");
    options.environment[L"QUARVEL_LOG"] = L"yes";
    options.timeoutMs = 30000;
    run.process = runProcess(installer, arguments, options);
    run.log = nativeLogIn(options.tempDirectory);
    run.tempEntries = entriesBesideLogs(options.tempDirectory);
    removeTree(options.tempDirectory);
    removeTree(installer.substr(0, installer.find_last_of(L'\\')));
    return run;
}

TEST(IntegrityCheck, QuietRunsPassOrStopBeforeExtracting) {
    RegistryGuard guard;   // a run that passes sets and removes the InstallStarted values
    // Worked cases: with 512 bytes left uncovered, a flip 100 bytes before the end lies outside
    // the covered range and the run passes. A flip 1000 bytes before the end of a fully covered
    // block fails. With nothing covered, only CRC 0 matches.
    const QuietCase cases[] = {
        {"intact", {}, 1, {}, {}, {}, {}, 83},
        {"verify flag 0, wrong CRC", {}, 0, 0x12345678u, {}, {}, {}, 83},
        {"-nocheck, wrong CRC", {L"-nocheck"}, 1, 0x12345678u, {}, {}, {}, 83},
        {"wrong CRC", {}, 1, 0x12345678u, {}, {}, {}, 1},
        {"byte flipped inside the covered bytes", {}, 1, {}, {}, {}, 1000, 1},
        {"byte flipped after the covered bytes", {}, 1, {}, 512, {}, 100, 83},
        {"nothing covered, CRC 0", {}, 1, 0u, {}, 0, {}, 83},
        {"nothing covered, CRC 1", {}, 1, 1u, {}, 0, {}, 1},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuietRun run = runQuiet(c);
        ASSERT_TRUE(run.process.started);
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(run.process.exitCode, c.exitCode) << run.log;
        EXPECT_NE(run.log.find("starting at " + std::to_string(run.launcherSize) + "\n"), std::string::npos) << run.log;

        // The check is expected only with the verify flag set and no extra argument; -nocheck is
        // the only extra argument these cases use.
        bool checked = c.verifyFlag != 0 && c.extraArguments.empty();
        EXPECT_EQ(run.log.find("verifying integrity length") != std::string::npos, checked) << run.log;
        size_t sums = run.log.find("checksums: ");
        EXPECT_EQ(sums != std::string::npos, checked) << run.log;
        if (sums != std::string::npos) {
            // computed and expected, unsigned and then signed
            unsigned long computed = 0, expected = 0;
            long computedSigned = 0, expectedSigned = 0;
            // The offset 11 skips the text "checksums: ", after which four numbers follow.
            ASSERT_EQ(std::sscanf(run.log.c_str() + sums + 11, "%lu %lu %ld %ld", &computed, &expected,
                                  &computedSigned, &expectedSigned), 4);
            EXPECT_EQ(computed == expected, c.exitCode == 83);
            // The signed forms must hold the same 32 bits; a CRC above 0x7FFFFFFF shows up
            // negative there.
            EXPECT_EQ(static_cast<uint32_t>(computedSigned), computed);
            EXPECT_EQ(static_cast<uint32_t>(expectedSigned), expected);
        }

        if (c.exitCode == 83) {
            // went on: extracted, then ended for want of a Java runtime
            EXPECT_NE(run.log.find("No JRE found"), std::string::npos) << run.log;
            EXPECT_FALSE(run.tempEntries.empty());
        } else {
            EXPECT_EQ(run.log.find("Current working dir"), std::string::npos) << run.log;
            // The text after << is built only when the expectation fails, so front() is reached
            // only when entries exist.
            EXPECT_TRUE(run.tempEntries.empty()) << toUtf8(run.tempEntries.front());
        }
    }
}

TEST(IntegrityCheck, AFileCutShortIsAnInternalErrorNotADataError) {
    RegistryGuard guard;
    // A coveredFromEnd of -4096 makes the covered length 4096 bytes more than the block holds
    // after its header.
    QuietCase cut{"covered length past the end of the file", {}, 1, {}, -4096, {}, {}, 1};
    QuietRun run = runQuiet(cut);
    ASSERT_TRUE(run.process.started);
    EXPECT_EQ(run.process.exitCode, 1u);
    EXPECT_TRUE(run.tempEntries.empty());
    // bytes of the failed read, system error, bytes read before: all there were
    size_t failed = run.log.find("ERROR: check ReadFile failed ");
    ASSERT_NE(failed, std::string::npos) << run.log;
    int lastRead = -1, error = 0;
    long long readBefore = 0;
    // The offset 29 skips "ERROR: check ReadFile failed ". The failed read must have returned 0
    // bytes with no system error, after all available bytes were read.
    ASSERT_EQ(std::sscanf(run.log.c_str() + failed + 29, "%d %d %lld", &lastRead, &error, &readBefore), 3);
    EXPECT_EQ(lastRead, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(static_cast<uint64_t>(readBefore), run.available);
    EXPECT_EQ(run.log.find("checksums: "), std::string::npos) << run.log;
    // The quiet run writes its error to standard error.
    EXPECT_NE(run.process.standardError.find("Internal problem number 34"), std::string::npos)
        << run.process.standardError;
}

}  // namespace
