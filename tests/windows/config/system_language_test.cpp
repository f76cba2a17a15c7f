// The language taken from the system. Wine derives the user's default and interface
// language from LC_ALL of the Wine process, and a child process inherits it from its
// parent, not from its environment block; so ctest runs this program once per locale
// with LC_ALL set and the expected values in QVL_EXPECTED_* (see CMakeLists.txt).
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include "config_ids.h"
#include "media_fixture.h"
#include "message_ids.h"
#include "messages.h"
#include "test_paths.h"

namespace {

std::string expected(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

TEST(SystemLanguage, DetectedFromTheWindowsLanguage) {
    std::string languageId = expected("QVL_EXPECTED_LANGID");
    std::string language = expected("QVL_EXPECTED_LANGUAGE");
    std::string country = expected("QVL_EXPECTED_COUNTRY");
    ASSERT_FALSE(languageId.empty()) << "run through ctest, which sets LC_ALL and QVL_EXPECTED_*";
    uint16_t id = static_cast<uint16_t>(strtoul(languageId.c_str(), nullptr, 16));
    EXPECT_EQ(LOWORD(GetUserDefaultLCID()), id);
    EXPECT_EQ(GetUserDefaultUILanguage(), id);

    std::string locale;
    detectLanguage(nullptr, locale);
    EXPECT_EQ(locale, language + "_" + country);

    std::wstring scratch = makeScratchDirectory(L"lang");
    MediaBlockSpec spec;
    addMessage(spec, MSG_SETUP_CAPTION, u"default");
    spec.languages.push_back({language, {{MSG_SETUP_CAPTION, u"language", std::nullopt}}, std::nullopt});
    spec.languages.push_back({locale, {{MSG_SETUP_CAPTION, u"language and country", std::nullopt}}, std::nullopt});
    spec.languages.push_back({"xx", {{MSG_SETUP_CAPTION, u"other", std::nullopt}}, std::nullopt});
    std::wstring launcher = writeProbeLauncher(scratch, L"setup.exe", spec);
    std::wstring caption = L"-probe-id=" + std::to_wstring(MSG_SETUP_CAPTION);

    ProbeReport report = runProbe(launcher, {caption});
    EXPECT_EQ(report.process.exitCode, 0u) << report.process.standardError;
    EXPECT_EQ(report.value(L"language"), widen(language));
    EXPECT_EQ(report.value(L"country"), widen(country));
    EXPECT_EQ(report.value(L"msg " + std::to_wstring(MSG_SETUP_CAPTION)), L"language and country");

    // The switch beats the system language.
    report = runProbe(launcher, {L"-Dquarvel.language=xx", caption});
    EXPECT_EQ(report.value(L"language"), L"xx");
    EXPECT_EQ(report.value(L"msg " + std::to_wstring(MSG_SETUP_CAPTION)), L"other");
    removeTree(scratch);
}
