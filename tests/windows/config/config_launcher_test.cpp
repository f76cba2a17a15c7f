// A real stripped launcher (the probe, built from the launcher core) with a block
// appended by the writer: what it reads from its own file, how it fails on broken
// blocks, and how it picks its language under Wine.
#include <windows.h>
#include <gtest/gtest.h>
#include "config_ids.h"
#include "media_fixture.h"
#include "message_ids.h"
#include "test_paths.h"

namespace {

// Owns one scratch directory and removes its tree on destruction, so a test leaves nothing behind
// even when an ASSERT returns early.
struct Scratch {
    std::wstring dir = makeScratchDirectory(L"cfgl");
    ~Scratch() { removeTree(dir); }
};

// The shared block holds three configuration entries: the executable type, the main class and the
// error caption. It also holds two default messages and setup-caption translations for es, fr,
// fr_CA and de, and the language tests choose among these.
MediaBlockSpec messagesSpec() {
    MediaBlockSpec spec;
    addConfig(spec, CFG_EXECUTABLE_TYPE, 2LL);
    addConfig(spec, CFG_MAIN_CLASS, "com.example.Main");
    addConfig(spec, MSG_ERROR_CAPTION, "Caption");
    addMessage(spec, MSG_INTERNAL_ERROR, u"Internal error: {0}");
    addMessage(spec, MSG_SETUP_CAPTION, u"Setup");
    spec.languages.push_back({"es", {{MSG_SETUP_CAPTION, u"Instalaci\u00F3n", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"fr", {{MSG_SETUP_CAPTION, u"Installation", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"fr_CA", {{MSG_SETUP_CAPTION, u"Installation (CA)", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"de", {{MSG_SETUP_CAPTION, u"Einrichtung", std::nullopt}}, std::nullopt});
    return spec;
}

// Ids go into probe arguments and report keys as decimal text.
std::wstring id(int value) { return std::to_wstring(value); }

} // namespace

TEST(ConfigLauncher, ReadsConfigurationMessagesAndFilesFromItsOwnBlock) {
    Scratch scratch;
    MediaBlockSpec spec = messagesSpec();
    // The bytes E9 and E0 are stored as they are, and the probe reports them widened one to one as
    // é and à.
    addConfig(spec, CFG_WORKING_DIR, "d\xE9j\xE0");
    // The empty file checks that empty files are not written, and lib\x.jar checks that a
    // one-level subdirectory is created during extraction.
    spec.includedFiles = {{"setup.jar", std::string(100000, 'j'), std::nullopt},
                          {"none.txt", "", std::nullopt},
                          {"lib\\x.jar", "xjar", std::nullopt}};
    spec.installerData = "the installer's own data";
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", spec);
    std::wstring target = scratch.dir + L"\\extract";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));

    // fr_CA selects language fr and country CA, and the fr_CA block's caption wins over the fr
    // one.
    ProbeReport report = runProbe(launcher, {L"-Dquarvel.language=fr_CA", L"-probe-id=" + id(CFG_MAIN_CLASS),
                                             L"-probe-id=" + id(CFG_WORKING_DIR), L"-probe-id=" + id(MSG_SETUP_CAPTION),
                                             L"-probe-id=" + id(MSG_ERROR_CAPTION), L"-probe-extract=" + target});
    ASSERT_TRUE(report.process.started);
    EXPECT_EQ(report.process.exitCode, 0u) << report.process.standardError;
    EXPECT_EQ(report.value(L"language"), L"fr");
    EXPECT_EQ(report.value(L"country"), L"CA");
    EXPECT_EQ(report.value(L"cfg " + id(CFG_MAIN_CLASS)), L"com.example.Main");
    EXPECT_EQ(report.value(L"cfg " + id(CFG_WORKING_DIR)), L"d\u00E9j\u00E0");
    EXPECT_EQ(report.value(L"msg " + id(MSG_SETUP_CAPTION)), L"Installation (CA)");
    // MSG_ERROR_CAPTION has only a configuration entry, and the message lookup returns it.
    EXPECT_EQ(report.value(L"msg " + id(MSG_ERROR_CAPTION)), L"Caption");
    EXPECT_EQ(report.value(L"extract"), L"0");
    // unextracted is the position after the last included file, which is where the installer data
    // begins.
    uint64_t size = fileSizeOf(launcher);
    EXPECT_EQ(report.value(L"unextracted"), std::to_wstring(size - spec.installerData.size()));
    // included is the start of the included files, counted back from the end of the file. Subtract
    // the installer data and, for the three files, an 8-byte size each plus their data: 100000 + 0
    // + 4 bytes.
    EXPECT_EQ(report.value(L"included"), std::to_wstring(size - spec.installerData.size() - 3 * 8 - 100000 - 4));
    EXPECT_EQ(readFileBytes(target + L"\\setup.jar"), std::string(100000, 'j'));
    EXPECT_EQ(readFileBytes(target + L"\\lib\\x.jar"), "xjar");
    EXPECT_EQ(GetFileAttributesW((target + L"\\none.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ConfigLauncher, BrokenBlocksEndWithTheInternalErrorAndExitCode1) {
    Scratch scratch;
    // Configuration: 107 "2", 122 "com.example.Main" (its text at 41), 1000 "Caption",
    // 2002 "1", 2003 "a.txt": 70 bytes after the count at 20. Messages: count at 94,
    // the first text at 106. The block ends with the included file's size and "abc".
    struct Case { const char* name; void (*fault)(MediaBlockSpec&); const wchar_t* error; bool extract; };
    // Each case breaks one part of messagesSpec, and the expected text names the first read that
    // fails. For the included size, cutting 3 + 4 bytes before the end leaves 4 of the 8 size
    // bytes, so only extraction reaches the failing readLong.
    const Case cases[] = {
        {"no block", [](MediaBlockSpec& s) { s.cutAt = 0; }, L"Internal Error: readInt", false},
        {"cut in magic", [](MediaBlockSpec& s) { s.cutAt = 3; }, L"Internal Error: readInt", false},
        {"cut in header", [](MediaBlockSpec& s) { s.cutAt = 17; }, L"Internal Error: readLong", false},
        {"cut in count", [](MediaBlockSpec& s) { s.cutAt = 21; }, L"Internal Error: readInt", false},
        {"cut in string", [](MediaBlockSpec& s) { s.cutAt = 45; }, L"Internal Error: readString", false},
        {"cut in wide string", [](MediaBlockSpec& s) { s.cutAt = 110; },
         L"Internal Error: readWString", false},
        {"cut in included size", [](MediaBlockSpec& s) { s.cutAt = buildMediaBlock(s).size() - 3 - 4; },
         L"Internal Error: readLong", true},
        {"wrong magic", [](MediaBlockSpec& s) { s.magic = 0xD5; }, L"Internal Error: magic", false},
        {"negative count", [](MediaBlockSpec& s) { s.rawLanguageCount = -2; }, L"Internal Error: readInt", false},
        {"huge length", [](MediaBlockSpec& s) { s.config[1].rawLength = 0x7FFFFFFF; },
         L"Internal Error: readString", false},
        {"odd wide length", [](MediaBlockSpec& s) { s.messages[1].rawByteCount = 9; },
         L"Internal Error: readWString", false},
    };
    for (const Case& c : cases) {
        MediaBlockSpec spec = messagesSpec();
        // One included file gives the block a known tail: an 8-byte size followed by "abc".
        spec.includedFiles = {{"a.txt", "abc", std::nullopt}};
        c.fault(spec);
        // Every case writes its launcher as setup.exe in the same scratch directory.
        std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", spec);
        std::vector<std::wstring> arguments;
        // Extraction is requested only when the fault lies past the tables that are read at
        // start-up.
        if (c.extract)
            arguments.push_back(L"-probe-extract=" + scratch.dir);
        ProbeReport report = runProbe(launcher, arguments);
        ASSERT_TRUE(report.process.started) << c.name;
        // A timeout would mean the launcher hung on a broken value, such as a huge length, instead
        // of failing.
        EXPECT_FALSE(report.process.timedOut) << c.name;
        EXPECT_EQ(report.process.exitCode, 1u) << c.name;
        // Standard error is decoded from UTF-8 before the wide error text is searched for.
        EXPECT_NE(fromUtf8(report.process.standardError).find(c.error), std::wstring::npos)
            << c.name << ": " << report.process.standardError;
    }
}

// a\b\c.jar needs the directory a\b, which nothing creates beforehand, while lib\x.jar needs only
// one level. The process ends with internal error 11 during extraction, so the probe never writes
// its extract line.
TEST(ConfigLauncher, TwoLevelNameWithoutItsParentIsInternalError11) {
    Scratch scratch;
    MediaBlockSpec spec = messagesSpec();
    spec.includedFiles = {{"lib\\x.jar", "x", std::nullopt}, {"a\\b\\c.jar", "abc", std::nullopt}};
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", spec);
    std::wstring target = scratch.dir + L"\\extract";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ProbeReport report = runProbe(launcher, {L"-probe-extract=" + target});
    EXPECT_EQ(report.process.exitCode, 1u);
    EXPECT_NE(report.process.standardError.find("Internal error: 11"), std::string::npos)
        << report.process.standardError;
    // "<missing>" is what the report gives for a key the probe never wrote.
    EXPECT_EQ(report.value(L"extract"), L"<missing>");
}

TEST(ConfigLauncher, LanguageSwitchSelectsTheBlocks) {
    Scratch scratch;
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", messagesSpec());
    struct Case { const wchar_t* argument; const wchar_t* language; const wchar_t* country; const wchar_t* caption; };
    // es_MX has no block of its own and takes the es caption with country MX. The one-letter "f"
    // matches no language, so language and country stay empty and the caption is the default.
    const Case cases[] = {
        {L"-Dquarvel.language=fr", L"fr", L"", L"Installation"},
        {L"-Dquarvel.language=fr_CA", L"fr", L"CA", L"Installation (CA)"},
        {L"-Dquarvel.language=es_MX", L"es", L"MX", L"Instalaci\u00F3n"},
        {L"-Dquarvel.language=f", L"", L"", L"Setup"},
    };
    for (const Case& c : cases) {
        // The launcher is written once, and each run only changes the language switch.
        ProbeReport report = runProbe(launcher, {c.argument, L"-probe-id=" + id(MSG_SETUP_CAPTION)});
        EXPECT_EQ(report.process.exitCode, 0u) << report.process.standardError;
        EXPECT_EQ(report.value(L"language"), c.language) << c.argument;
        EXPECT_EQ(report.value(L"country"), c.country) << c.argument;
        EXPECT_EQ(report.value(L"msg " + id(MSG_SETUP_CAPTION)), c.caption) << c.argument;
    }
}
