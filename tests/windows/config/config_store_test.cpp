// The configuration store read in-process from a launcher file with an appended block:
// round trips through the writer, bounded parsing of broken blocks, accessors.
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>
#include "config_store.h"
#include "errors.h"
#include "included_files.h"
#include "launcher_context.h"
#include "media_fixture.h"
#include "media_reader.h"
#include "messages.h"
#include "test_paths.h"

namespace {

// Owns one scratch directory and removes its tree on destruction, including after a failed ASSERT.
struct Scratch {
    std::wstring dir = makeScratchDirectory(L"cfg");
    ~Scratch() { removeTree(dir); }
};

// Widens a configuration string into a 6000-character buffer, the same size the probe uses.
std::wstring configW(int id) {
    wchar_t buffer[6000];
    getConfigStringW(id, buffer, 6000);
    return buffer;
}

// Copies the message text for the id into a 6000-character buffer.
std::wstring message(int id) {
    wchar_t buffer[6000];
    getMessageOrConfigText(id, buffer);
    return buffer;
}

// The first failure of reading the whole block before the included files.
MediaError parseBlock(const std::wstring& path) {
    // Each stage runs only if the one before it succeeded, so the result is the first part of the
    // block that fails.
    MediaFile file;
    if (!openMediaFile(path.c_str(), file))
        return MediaError::Open;
    // The parsed maps are discarded; only the returned error matters.
    std::map<int32_t, std::string> config;
    std::map<int32_t, std::wstring> messages;
    MediaError error = readMediaHeader(file);
    if (error == MediaError::None)
        error = readConfigEntries(file, &config);
    if (error == MediaError::None)
        error = readMessageEntries(file, messages);
    if (error == MediaError::None)
        error = readLanguageBlocks(file, "de_AT", messages);
    closeMediaFile(file);
    return error;
}

} // namespace

TEST(ConfigStore, RoundTripOfConfigurationAndLanguageBlocks) {
    Scratch scratch;
    MediaBlockSpec spec;
    addConfig(spec, CFG_MAIN_CLASS, "first");
    addConfig(spec, CFG_EXECUTABLE_TYPE, 1LL);
    addConfig(spec, CFG_MAIN_CLASS, "second");                   // the later value wins
    addConfig(spec, CFG_WORKING_DIR, "caf\xE9\x80\xFF");         // widened byte for byte
    addConfig(spec, MSG_ERROR_CAPTION, "caption from config");
    addMessage(spec, 20001, u"default 1");
    addMessage(spec, 20002, u"default 2");
    addMessage(spec, 20003, u"default 3");
    addMessage(spec, 20004, u"\u20AC uro");
    // The empty language code supplies 20001 for every locale, while de and de_AT override 20002
    // and 20003 for their locales.
    spec.languages.push_back({"", {{20001, u"any", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"de", {{20002, u"de", std::nullopt}, {20003, u"de", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"de_AT", {{20003, u"de_AT", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"fr", {{20002, u"fr", std::nullopt}}, std::nullopt});
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);

    // The configuration is read from the written file, not from the running executable.
    loadConfigFrom(launcher.c_str());
    char buffer[6000];
    // The return value is the copied length, 6 for "second"; a missing id returns 0 and leaves an
    // empty string.
    EXPECT_EQ(getConfigString(CFG_MAIN_CLASS, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(configW(CFG_WORKING_DIR), L"caf\u00E9\u0080\u00FF");
    EXPECT_EQ(getConfigInt(CFG_EXECUTABLE_TYPE), 1);
    EXPECT_EQ(getConfigString(CFG_MIN_JAVA_VERSION, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    struct Case { const wchar_t* locale; const wchar_t* m1; const wchar_t* m2; const wchar_t* m3; };
    // de_AT takes 20003 from its own block and 20002 from de. de_CH has no block, so both come
    // from de. fr_FR takes 20002 from fr and keeps the default 20003, and en keeps both defaults.
    const Case cases[] = {
        {L"de_AT", L"any", L"de", L"de_AT"},
        {L"de", L"any", L"de", L"de"},
        {L"de_CH", L"any", L"de", L"de"},
        {L"fr_FR", L"any", L"fr", L"default 3"},
        {L"en", L"any", L"default 2", L"default 3"},
    };
    for (const Case& c : cases) {
        ArgumentList arguments = {L"l.exe", std::wstring(L"-Dquarvel.language=") + c.locale};
        // Each case reloads the messages with only the program name and the language switch as
        // arguments.
        loadMessagesFrom(launcher.c_str(), &arguments);
        EXPECT_EQ(message(20001), c.m1) << c.locale;
        EXPECT_EQ(message(20002), c.m2) << c.locale;
        EXPECT_EQ(message(20003), c.m3) << c.locale;
    }
    // 20004 has no override, and its euro sign shows that the UTF-16 text survives the round trip.
    EXPECT_EQ(message(20004), L"\u20AC uro");
    // No message 1000: the configuration string of the same id; neither: empty.
    EXPECT_EQ(message(MSG_ERROR_CAPTION), L"caption from config");
    EXPECT_EQ(message(MSG_NO_JRE_FOUND_FATAL), L"");
    // With no included files, the included position equals the file size.
    EXPECT_EQ(getIncludedFilesPosition(), fileSizeOf(launcher));
}

TEST(ConfigStore, ExtractsIncludedFilesAndFindsTheInstallerData) {
    Scratch scratch;
    MediaBlockSpec spec;
    std::string big(3 * 1024 * 1024 + 17, '\0');   // more than one copy chunk
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + (i >> 12));
    spec.includedFiles = {{"a.txt", "hello", std::nullopt},
                          {"empty.bin", "", std::nullopt},
                          {"lib\\x.jar", big, std::nullopt}};
    spec.installerData = "installer data";
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);
    std::wstring target = scratch.dir + L"\\x";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));

    loadConfigFrom(launcher.c_str());
    loadMessagesFrom(launcher.c_str(), nullptr);
    uint64_t size = fileSizeOf(launcher);
    // Counting back from the end: the installer data, a.txt as an 8-byte size plus 5 bytes,
    // empty.bin as its size alone, and x.jar as its size plus its data.
    EXPECT_EQ(getIncludedFilesPosition(), size - spec.installerData.size() - (8 + 5) - 8 - (8 + big.size()));
    // Extraction writes into launcherContext's directory, given as a narrow string.
    launcherContext.extractionDirectory = narrowToSharedBuffer(target.c_str());
    EXPECT_EQ(extractIncludedFilesFrom(launcher.c_str(), false), 0);
    // After a complete extraction the position is the start of the installer data.
    EXPECT_EQ(getUnextractedPosition(), size - spec.installerData.size());
    EXPECT_EQ(readFileBytes(target + L"\\a.txt"), "hello");
    EXPECT_EQ(GetFileAttributesW((target + L"\\empty.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(readFileBytes(target + L"\\lib\\x.jar") == big);
}

TEST(ConfigStore, IncludedFileCountAgainstTheNames) {
    struct Case { const char* count; uint64_t filesRead; bool thirdExists; };
    // "0" first: the position stays as it was, 0 in a fresh process.
    const Case cases[] = {{"0", 0, false}, {"2", 2, false}, {"9", 3, true}};
    for (const Case& c : cases) {
        Scratch scratch;
        MediaBlockSpec spec;
        spec.describeIncludedFiles = false;
        addConfig(spec, CFG_INCLUDED_FILE_COUNT, c.count);
        addConfig(spec, CFG_INCLUDED_FILE_NAMES, ";one;;two;three;");   // runs of ";" count as one
        // describeIncludedFiles is off, so the names come from CFG_INCLUDED_FILE_NAMES and the
        // spec's own names stay empty.
        spec.includedFiles = {{"", "11", std::nullopt}, {"", "222", std::nullopt}, {"", "3333", std::nullopt}};
        std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);
        loadConfigFrom(launcher.c_str());
        loadMessagesFrom(launcher.c_str(), nullptr);
        launcherContext.extractionDirectory = narrowToSharedBuffer(scratch.dir.c_str());
        EXPECT_EQ(extractIncludedFilesFrom(launcher.c_str(), false), 0) << c.count;
        uint64_t sizes[] = {8 + 2, 8 + 3, 8 + 4};
        // The expected position is the included start plus each read file's 8-byte size and data;
        // e.g. count 2 gives start + 10 + 11. Count 9 reads only as many files as there are names,
        // three, and creates "three".
        uint64_t expected = c.filesRead ? getIncludedFilesPosition() : 0;
        for (uint64_t i = 0; i < c.filesRead; ++i)
            expected += sizes[i];
        EXPECT_EQ(getUnextractedPosition(), expected) << c.count;
        EXPECT_EQ(GetFileAttributesW((scratch.dir + L"\\three").c_str()) != INVALID_FILE_ATTRIBUTES, c.thirdExists)
            << c.count;
    }
}

TEST(ConfigStore, CancelStopsAfterTheCurrentChunk) {
    Scratch scratch;
    MediaBlockSpec spec;
    spec.includedFiles = {{"big.bin", std::string(COPY_CHUNK_SIZE * 3, 'b'), std::nullopt},
                          {"next.bin", "n", std::nullopt}};
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);
    loadConfigFrom(launcher.c_str());
    loadMessagesFrom(launcher.c_str(), nullptr);
    launcherContext.extractionDirectory = narrowToSharedBuffer(scratch.dir.c_str());
    // The cancel flag is set before extraction begins.
    setCancelled();
    // A cancelled extraction returns 0, not an error code.
    EXPECT_EQ(extractIncludedFilesFrom(launcher.c_str(), false), 0);
    // Even so, one chunk of big.bin is written before extraction stops.
    EXPECT_EQ(readFileBytes(scratch.dir + L"\\big.bin").size(), COPY_CHUNK_SIZE);
    EXPECT_EQ(GetFileAttributesW((scratch.dir + L"\\next.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    // Cancellation reports an unextracted position of 0, not the end of a file.
    EXPECT_EQ(getUnextractedPosition(), 0u);
}

TEST(ConfigStore, ShortIncludedFileDataIsAReadError) {
    Scratch scratch;
    MediaBlockSpec spec;
    spec.includedFiles = {{"a.bin", std::string(5000, 'a'), std::nullopt}};
    // The last 100 bytes are cut off, so the header and size of a.bin stay whole but its data ends
    // early.
    spec.cutAt = buildMediaBlock(spec).size() - 100;
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);
    loadConfigFrom(launcher.c_str());
    loadMessagesFrom(launcher.c_str(), nullptr);
    launcherContext.extractionDirectory = narrowToSharedBuffer(scratch.dir.c_str());
    // Extraction reports the short data as result 1.
    EXPECT_EQ(extractIncludedFilesFrom(launcher.c_str(), false), 1);
    EXPECT_EQ(getUnextractedPosition(), 0u);
}

TEST(ConfigStore, BrokenBlocksAreShortReadsWithoutAllocation) {
    Scratch scratch;
    // One entry each: config at 20 (count), 24 (id), 28 (length), 32 ("abcdef");
    // messages at 38 (count), 42 (id), 46 (byte count), 50 ("xyz" in UTF-16).
    auto base = [] {
        MediaBlockSpec spec;
        addConfig(spec, 5, "abcdef");
        addMessage(spec, 6, u"xyz");
        spec.languages.push_back({"de", {{7, u"q", std::nullopt}}, std::nullopt});
        return spec;
    };
    struct Case { const char* name; void (*fault)(MediaBlockSpec&); MediaError expected; };
    // With the offsets above, the language count lies at 56, the code length at 60 and "de" at 64,
    // so a cut at 65 leaves one byte of the code. Huge counts and lengths must come back as the
    // same short-read errors as a cut block.
    const Case cases[] = {
        {"valid", [](MediaBlockSpec&) {}, MediaError::None},
        {"no block", [](MediaBlockSpec& s) { s.cutAt = 0; }, MediaError::ReadInt},
        {"cut in magic", [](MediaBlockSpec& s) { s.cutAt = 2; }, MediaError::ReadInt},
        {"cut in crc", [](MediaBlockSpec& s) { s.cutAt = 10; }, MediaError::ReadInt},
        {"cut in covered length", [](MediaBlockSpec& s) { s.cutAt = 15; }, MediaError::ReadLong},
        {"cut in count", [](MediaBlockSpec& s) { s.cutAt = 22; }, MediaError::ReadInt},
        {"cut in string", [](MediaBlockSpec& s) { s.cutAt = 35; }, MediaError::ReadString},
        {"cut in wide string", [](MediaBlockSpec& s) { s.cutAt = 53; }, MediaError::ReadWString},
        {"cut in language code", [](MediaBlockSpec& s) { s.cutAt = 65; }, MediaError::ReadString},
        {"wrong magic", [](MediaBlockSpec& s) { s.magic = 0xE8E413D4; }, MediaError::Magic},
        {"negative count", [](MediaBlockSpec& s) { s.rawMessageCount = -1; }, MediaError::ReadInt},
        {"huge count", [](MediaBlockSpec& s) { s.rawLanguageCount = 0x7FFFFFFF; }, MediaError::ReadInt},
        {"negative length", [](MediaBlockSpec& s) { s.config[0].rawLength = -6; }, MediaError::ReadString},
        {"huge length", [](MediaBlockSpec& s) { s.config[0].rawLength = 0x7FFFFFF0; }, MediaError::ReadString},
        {"odd wide length", [](MediaBlockSpec& s) { s.messages[0].rawByteCount = 5; }, MediaError::ReadWString},
        {"huge wide length", [](MediaBlockSpec& s) { s.languages[0].entries[0].rawByteCount = 0x7FFFFFFE; },
         MediaError::ReadWString},
        {"negative language count", [](MediaBlockSpec& s) { s.languages[0].rawCount = -3; }, MediaError::ReadInt},
    };
    for (const Case& c : cases) {
        MediaBlockSpec spec = base();
        c.fault(spec);
        std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);
        // Each case writes a fresh launcher and parses it in-process.
        EXPECT_EQ(parseBlock(launcher), c.expected) << c.name;
    }
    // mediaErrorText gives the launcher's text for an error, the same text that the launcher tests
    // search standard error for.
    EXPECT_STREQ(mediaErrorText(MediaError::ReadWString), L"Internal Error: readWString");
}

TEST(ConfigStore, Accessors) {
    Scratch scratch;
    MediaBlockSpec spec;
    // Parsing skips leading blanks, takes the sign and stops at the first non-digit, giving -42;
    // "abc", which has no digits, gives 0.
    addConfig(spec, 1, "  -42abc");
    addConfig(spec, 2, "abc");
    addConfig(spec, 3, std::string(5999, ' ') + "7");   // cut to 5999 blanks: 0
    // 5998 blanks plus the 7 fit in 5999 characters, so this value parses to 7.
    addConfig(spec, 4, std::string(5998, ' ') + "7");
    addConfig(spec, 5, "0123456789");
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"l.exe", spec);
    loadConfigFrom(launcher.c_str());

    EXPECT_EQ(getConfigInt(1), -42);
    EXPECT_EQ(getConfigInt(2), 0);
    EXPECT_EQ(getConfigInt(3), 0);
    EXPECT_EQ(getConfigInt(4), 7);
    EXPECT_EQ(getConfigInt(99), 0);

    char small[5];
    // A 5-byte buffer keeps 4 characters and the terminator, and the return value is the copied
    // length, not the full 10.
    EXPECT_EQ(getConfigString(5, small, sizeof small), 4);
    EXPECT_STREQ(small, "0123");
    // The # fill shows that the terminator is written.
    wchar_t wideSmall[5] = {L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(getConfigStringW(5, wideSmall, 5), 4);
    EXPECT_STREQ(wideSmall, L"0123");
    // A missing id writes an empty string over the earlier contents.
    EXPECT_EQ(getConfigStringW(99, wideSmall, 5), 0);
    EXPECT_STREQ(wideSmall, L"");

    // Even a missing id yields an allocated empty copy, which the caller frees with free.
    char* copy = dupConfigString(99);
    EXPECT_STREQ(copy, "");
    free(copy);
    std::string narrow = "x";
    // Appending a missing id leaves the string unchanged, and appending id 5 copies all 10 digits
    // with no buffer limit.
    appendConfigString(2, narrow);
    appendConfigString(99, narrow);
    EXPECT_EQ(narrow, "xabc");
    std::wstring wide = L"y";
    appendConfigStringW(5, wide);
    EXPECT_EQ(wide, L"y0123456789");
}

TEST(ConfigStore, ConversionsArePerThread) {
    // Characters up to U+00FF narrow to single bytes. Any higher character makes the result empty,
    // and so does null.
    EXPECT_STREQ(narrowToSharedBuffer(L"ab\u00FF"), "ab\xFF");
    EXPECT_STREQ(narrowToSharedBuffer(L"ab\u0100"), "");
    EXPECT_STREQ(narrowToSharedBuffer(nullptr), "");
    EXPECT_STREQ(widenToSharedBuffer(nullptr), L"");

    // The buffer is per thread, so another thread's 1000 conversions must leave the text behind
    // this pointer unchanged.
    const wchar_t* mine = widenToSharedBuffer("main thread text");
    std::thread other([] {
        for (int i = 0; i < 1000; ++i)
            widenToSharedBuffer(std::string(static_cast<size_t>(i % 300 + 1), 'o').c_str());
    });
    other.join();
    EXPECT_STREQ(mine, L"main thread text");
}
