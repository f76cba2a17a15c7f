// The block writer that every launcher test relies on: layout, CRC and faults.
#include <windows.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include "config_ids.h"
#include "media_fixture.h"
#include "process_runner.h"
#include "test_paths.h"

namespace {

// Reads four bytes at offset at in host byte order, with no alignment needed; b must hold at least
// at+4 bytes because the range is not checked.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
int64_t i64(const std::string& b, size_t at) {
    int64_t v;
    memcpy(&v, b.data() + at, 8);
    return v;
}

// One config entry, one message, one included file and the installer data; DefaultBlockLayout
// spells out every byte of the block this spec produces.
MediaBlockSpec smallSpec() {
    MediaBlockSpec spec;
    addConfig(spec, 122, "Main");
    addMessage(spec, 1000, u"Err");
    spec.includedFiles.push_back({"a.txt", "xyz", std::nullopt});
    spec.installerData = "DATA";
    return spec;
}

} // namespace

TEST(MediaWriter, Crc32MatchesZlibAndTheCheckValue) {
    // 0xCBF43926 is the standard CRC-32 check value for "123456789". The split call shows that
    // feeding 333 bytes and then the rest gives the same result as zlib's crc32 over the whole
    // buffer in one call.
    EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + 7);
    uint32_t split = crc32Update(crc32Update(0, bytes.data(), 333), bytes.data() + 333, bytes.size() - 333);
    EXPECT_EQ(split, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size())));
}

TEST(MediaWriter, DefaultBlockLayout) {
    // The header is 20 bytes: the magic at 0, a 32-bit verify flag at 4, the CRC at 8 and a 64-bit
    // covered length at 12. The CRC and the length both cover everything from offset 20 to the
    // end.
    std::string b = buildMediaBlock(smallSpec());
    EXPECT_EQ(b.substr(0, 4), std::string("\xD5\x13\xE4\xE8", 4));
    EXPECT_EQ(u32(b, 4), 1u);
    EXPECT_EQ(i64(b, 12), static_cast<int64_t>(b.size() - 20));
    EXPECT_EQ(u32(b, 8), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data() + 20), b.size() - 20)));
    // Configuration: 122 "Main", then the included-file count and names.
    std::string expected;
    auto put = [&](int32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
    // The count is 3 because the writer adds two entries for the included files after "Main". Each
    // entry is an id, a byte length and the bytes with no terminator, which is why the file count
    // is stored as the text "1".
    put(3);
    put(122); put(4); expected += "Main";
    put(CFG_INCLUDED_FILE_COUNT); put(1); expected += "1";
    put(CFG_INCLUDED_FILE_NAMES); put(5); expected += "a.txt";
    // Message count 1, id 1000 and length 6, the byte size of the three UTF-16 code units of
    // "Err".
    put(1); put(1000); put(6); expected += std::string("E\0r\0r\0", 6);
    put(0);
    // The included file follows as a 64-bit size and its bytes XORed with INCLUDED_FILE_XOR_KEY,
    // and the installer data ends the block.
    int64_t size = 3;
    expected.append(reinterpret_cast<const char*>(&size), 8);
    for (char c : std::string("xyz"))
        expected += static_cast<char>(c ^ INCLUDED_FILE_XOR_KEY);
    expected += "DATA";
    EXPECT_EQ(b.substr(20), expected);
}

// Each case changes one knob of smallSpec and checks only the bytes that knob touches, comparing
// against a block built from the unchanged spec.
TEST(MediaWriter, FaultKnobs) {
    std::string valid = buildMediaBlock(smallSpec());
    struct Case {
        const char* name;
        void (*apply)(MediaBlockSpec&);
        bool (*check)(const std::string& valid, const std::string& faulty);
    };
    // Offsets follow the default layout. The config count sits at 20, and the first entry's length
    // sits at 28, just after its id. The file size starts 15 bytes before the end, ahead of its 3
    // content bytes and the 4 bytes of installer data.
    const Case cases[] = {
        {"magic", [](MediaBlockSpec& s) { s.magic = 0x12345678; },
         [](const std::string&, const std::string& f) { return u32(f, 0) == 0x12345678u; }},
        {"verify 0", [](MediaBlockSpec& s) { s.verifyFlag = 0; },
         [](const std::string&, const std::string& f) { return u32(f, 4) == 0u; }},
        {"crc", [](MediaBlockSpec& s) { s.crc = 0xDEADBEEF; },
         [](const std::string& v, const std::string& f) { return u32(f, 8) == 0xDEADBEEFu && f.substr(12) == v.substr(12); }},
        {"covered shorter", [](MediaBlockSpec& s) { s.coveredLength = 10; },
         [](const std::string&, const std::string& f) {
             // The CRC follows the shortened covered length and spans only the first 10 bytes
             // after the header.
             return i64(f, 12) == 10 && u32(f, 8) == crc32Update(0, f.data() + 20, 10); }},
        {"cut", [](MediaBlockSpec& s) { s.cutAt = 22; },
         [](const std::string& v, const std::string& f) { return f == v.substr(0, 22); }},
        {"flip", [](MediaBlockSpec& s) { s.flipAt = {30}; },
         [](const std::string& v, const std::string& f) {
             // Byte 30 is bit-inverted, while the size and every earlier byte stay as they were.
             return f.size() == v.size() && f[30] == static_cast<char>(~v[30]) && f.substr(0, 30) == v.substr(0, 30); }},
        {"negative count", [](MediaBlockSpec& s) { s.rawConfigCount = -1; },
         [](const std::string&, const std::string& f) { return static_cast<int32_t>(u32(f, 20)) == -1; }},
        {"huge length", [](MediaBlockSpec& s) { s.config[0].rawLength = 0x7FFFFFFF; },
         [](const std::string&, const std::string& f) { return u32(f, 28) == 0x7FFFFFFFu; }},
        {"negative file size", [](MediaBlockSpec& s) { s.includedFiles[0].rawSize = -5; },
         [](const std::string& v, const std::string& f) { return i64(f, v.size() - 15) == -5; }},
    };
    for (const Case& c : cases) {
        MediaBlockSpec spec = smallSpec();
        c.apply(spec);
        EXPECT_TRUE(c.check(valid, buildMediaBlock(spec))) << c.name;
    }
}

TEST(MediaWriter, RefusesAnImageWithDataAfterItsLastSection) {
    std::string probe = readFileBytes(probeLauncherPath());
    ASSERT_FALSE(probe.empty());
    uint64_t end = 0;
    std::string error;
    // For the stripped probe launcher, the end of the last section is the end of the file, and the
    // output is exactly the image followed by the block.
    ASSERT_TRUE(findImageEnd(probe, end, error)) << error;
    EXPECT_EQ(end, probe.size());
    std::string out;
    EXPECT_TRUE(appendMediaBlock(probe, smallSpec(), out, error)) << error;
    EXPECT_EQ(out.size(), probe.size() + buildMediaBlock(smallSpec()).size());

    // The test program is not stripped: its symbol table follows the last section.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The running test executable is refused, and the reason appears in error.
    EXPECT_FALSE(appendMediaBlock(readFileBytes(self), smallSpec(), out, error));
    EXPECT_NE(error.find("not a stripped image"), std::string::npos) << error;
    // Input too short to hold an image header is refused as well.
    EXPECT_FALSE(appendMediaBlock("MZ but far too short", smallSpec(), out, error));
}

TEST(MediaWriter, CommandLineToolMakesALauncherThatReadsItsBlock) {
    std::wstring dir = makeScratchDirectory(L"tool");
    ASSERT_TRUE(writeFileBytes(dir + L"\\payload.txt", "payload"));
    std::wstring launcher = dir + L"\\setup.exe";
    // The tool takes the source and destination launchers, then options. --config and --message
    // add id=value entries, --language opens a block that the following --lmessage fills, and
    // --include maps a stored name to a file on disk.
    ProcessResult tool = runProcess(buildPath(L"tools/qvl-mediablock.exe"),
        {probeLauncherPath(), launcher, L"--config", L"122=com.example.Main", L"--message", L"20013=Setup",
         L"--language", L"fr", L"--lmessage", L"20013=Installation", L"--include", L"lib\\p.txt=" + dir + L"\\payload.txt"});
    ASSERT_EQ(tool.exitCode, 0u) << tool.standardError;

    // fr_FR makes the "fr" block match as a prefix, so message 20013 reads "Installation" instead
    // of "Setup". -probe-extract unpacks the included file under dir and keeps its lib
    // subdirectory.
    ProbeReport report = runProbe(launcher, {L"-Dquarvel.language=fr_FR", L"-probe-id=122", L"-probe-id=20013",
                                             L"-probe-extract=" + dir});
    EXPECT_EQ(report.process.exitCode, 0u) << report.process.standardError;
    EXPECT_EQ(report.value(L"cfg 122"), L"com.example.Main");
    EXPECT_EQ(report.value(L"msg 20013"), L"Installation");
    EXPECT_EQ(readFileBytes(dir + L"\\lib\\p.txt"), "payload");

    // An unstripped image is refused with the reason.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    tool = runProcess(buildPath(L"tools/qvl-mediablock.exe"), {self, dir + L"\\x.exe"});
    // The tool exits with 1 when it refuses an image.
    EXPECT_EQ(tool.exitCode, 1u);
    EXPECT_NE(tool.standardError.find("not a stripped image"), std::string::npos) << tool.standardError;
    removeTree(dir);
}
