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

struct Scratch {
    std::wstring dir = makeScratchDirectory(L"cfgl");
    ~Scratch() { removeTree(dir); }
};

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

std::wstring id(int value) { return std::to_wstring(value); }

} // namespace

TEST(ConfigLauncher, ReadsConfigurationMessagesAndFilesFromItsOwnBlock) {
    Scratch scratch;
    MediaBlockSpec spec = messagesSpec();
    addConfig(spec, CFG_WORKING_DIR, "d\xE9j\xE0");
    spec.includedFiles = {{"setup.jar", std::string(100000, 'j'), std::nullopt},
                          {"none.txt", "", std::nullopt},
                          {"lib\\x.jar", "xjar", std::nullopt}};
    spec.installerData = "the installer's own data";
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", spec);
    std::wstring target = scratch.dir + L"\\extract";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));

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
    EXPECT_EQ(report.value(L"msg " + id(MSG_ERROR_CAPTION)), L"Caption");
    EXPECT_EQ(report.value(L"extract"), L"0");
    uint64_t size = fileSizeOf(launcher);
    EXPECT_EQ(report.value(L"unextracted"), std::to_wstring(size - spec.installerData.size()));
    EXPECT_EQ(report.value(L"included"), std::to_wstring(size - spec.installerData.size() - 3 * 8 - 100000 - 4));
    EXPECT_EQ(readFileBytes(target + L"\\setup.jar"), std::string(100000, 'j'));
    EXPECT_EQ(readFileBytes(target + L"\\lib\\x.jar"), "xjar");
    EXPECT_EQ(GetFileAttributesW((target + L"\\none.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ConfigLauncher, BrokenBlocksEndWithTheInternalErrorAndExitCode1) {
    Scratch scratch;
    // One config entry ("com.example.Main" after the three of messagesSpec): the first
    // value starts at 32; the first message text at 20 + 4 + 3*8 + 1 + 16 + 7 + 4 + 4 + 4.
    struct Case { const char* name; void (*fault)(MediaBlockSpec&); const wchar_t* error; bool extract; };
    const Case cases[] = {
        {"no block", [](MediaBlockSpec& s) { s.cutAt = 0; }, L"Internal Error: readInt", false},
        {"cut in magic", [](MediaBlockSpec& s) { s.cutAt = 3; }, L"Internal Error: readInt", false},
        {"cut in header", [](MediaBlockSpec& s) { s.cutAt = 17; }, L"Internal Error: readLong", false},
        {"cut in count", [](MediaBlockSpec& s) { s.cutAt = 21; }, L"Internal Error: readInt", false},
        {"cut in string", [](MediaBlockSpec& s) { s.cutAt = 33; }, L"Internal Error: readString", false},
        {"cut in wide string", [](MediaBlockSpec& s) { s.cutAt = 20 + 4 + 24 + 1 + 16 + 7 + 12 + 3; },
         L"Internal Error: readWString", false},
        {"cut in included size", [](MediaBlockSpec& s) { s.cutAt = buildMediaBlock(s).size() - 10 - 4; },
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
        spec.includedFiles = {{"a.txt", "abc", std::nullopt}};
        c.fault(spec);
        std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", spec);
        std::vector<std::wstring> arguments;
        if (c.extract)
            arguments.push_back(L"-probe-extract=" + scratch.dir);
        ProbeReport report = runProbe(launcher, arguments);
        ASSERT_TRUE(report.process.started) << c.name;
        EXPECT_FALSE(report.process.timedOut) << c.name;
        EXPECT_EQ(report.process.exitCode, 1u) << c.name;
        EXPECT_NE(fromUtf8(report.process.standardError).find(c.error), std::wstring::npos)
            << c.name << ": " << report.process.standardError;
    }
}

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
    EXPECT_EQ(report.value(L"extract"), L"<missing>");
}

// Wine takes the user's default and user-interface language from LC_ALL.
TEST(ConfigLauncher, SystemLanguageComesFromTheEnvironmentAndTheSwitchBeatsIt) {
    Scratch scratch;
    std::wstring launcher = writeProbeLauncher(scratch.dir, L"setup.exe", messagesSpec());
    struct Case { const wchar_t* lcAll; std::vector<std::wstring> arguments; const wchar_t* language;
                  const wchar_t* country; const wchar_t* caption; };
    const Case cases[] = {
        {L"es_ES.UTF-8", {}, L"es", L"ES", L"Instalaci\u00F3n"},
        {L"fr_CA.UTF-8", {}, L"fr", L"CA", L"Installation (CA)"},
        {L"de_AT.UTF-8", {}, L"de", L"AT", L"Einrichtung"},
        {L"ja_JP.UTF-8", {}, L"ja", L"JP", L"Setup"},
        {L"es_ES.UTF-8", {L"-Dquarvel.language=fr"}, L"fr", L"", L"Installation"},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> arguments = c.arguments;
        arguments.push_back(L"-probe-id=" + id(MSG_SETUP_CAPTION));
        ProbeReport report = runProbe(launcher, arguments, {{L"LC_ALL", std::wstring(c.lcAll)}});
        EXPECT_EQ(report.process.exitCode, 0u) << report.process.standardError;
        EXPECT_EQ(report.value(L"language"), c.language) << c.lcAll;
        EXPECT_EQ(report.value(L"country"), c.country) << c.lcAll;
        EXPECT_EQ(report.value(L"msg " + id(MSG_SETUP_CAPTION)), c.caption) << c.lcAll;
    }
}
