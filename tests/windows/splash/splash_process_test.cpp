// The splash screen in a launcher process: images added to a copy of the test launcher
// as resources, the Java runtime's splashscreen.dll replaced by the stand-in that
// records its calls, the choices read back from that record and the native log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_java_home.h"
#include "process_runner.h"
#include "splash_images.h"
#include "standin_record_reader.h"
#include "test_paths.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The stand-in's fingerprint of image bytes: the first eight in hex, then FNV-1a.
std::string fingerprint(const std::string& bytes) {
    unsigned hash = 2166136261u;
    std::string head;
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
        if (i < 8) {
            snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
            head += digits;
        }
    }
    char text[16];
    snprintf(text, sizeof text, "%08x", hash);
    return head + ":" + text;
}

// Image of level n: its own size and colour, so that each level is told apart.
std::string levelImage(int level) {
    unsigned side = 40 + 10 * static_cast<unsigned>(level);
    return makePng(side * 2, side, 0xFF102030u + 0x00040404u * static_cast<unsigned>(level));
}

bool addImages(const std::wstring& exe, const std::map<int, std::string>& images) {
    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    if (!update) return false;
    for (const auto& [id, bytes] : images)
        if (!UpdateResourceW(update, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                             const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()))) {
            EndUpdateResourceW(update, TRUE);
            return false;
        }
    return EndUpdateResourceW(update, FALSE) != FALSE;
}

struct SplashRun {
    ProcessResult process;
    std::vector<StandinEvent> splashEvents;   // the splash library's, in order
    std::string log;
    std::map<int, std::string> images;
};

struct Scenario {
    std::set<int> levels;                    // images as resources 10000 + level
    std::vector<std::wstring> showCommands;
    const wchar_t* uiScale = nullptr;        // J2D_UISCALE
    bool splashDll = true;
    std::vector<std::string> splashConfig;
};

Scenario scenario(std::set<int> levels, std::vector<std::wstring> showCommands, const wchar_t* uiScale = nullptr,
                  bool splashDll = true, std::vector<std::string> splashConfig = {}) {
    return Scenario{std::move(levels), std::move(showCommands), uiScale, splashDll, std::move(splashConfig)};
}

SplashRun runSplash(const Scenario& scenario) {
    SplashRun run;
    std::wstring scratch = makeScratchDirectory(L"splash");
    FakeJavaHomeOptions options;
    options.splash = scenario.splashDll;
    options.splashConfig = scenario.splashConfig;
    FakeJavaHome home = buildFakeJavaHome(scratch + L"\\jre", options);
    EXPECT_TRUE(home.ok) << toUtf8(home.error);

    std::wstring launcher = scratch + L"\\launcher.exe";
    EXPECT_TRUE(CopyFileW(buildPath(L"tests/windows/splash/splash_probe.exe").c_str(), launcher.c_str(), FALSE));
    for (int level : scenario.levels) run.images[10000 + level] = levelImage(level);
    EXPECT_TRUE(addImages(launcher, run.images));

    std::wstring temp = scratch + L"\\temp";
    CreateDirectoryW(temp.c_str(), nullptr);
    ProcessOptions processOptions;
    processOptions.tempDirectory = temp;
    processOptions.environment[L"QUARVEL_LOG"] = L"yes";
    processOptions.environment[L"TOBRIN_LOG"] = std::nullopt;
    if (scenario.uiScale) processOptions.environment[L"J2D_UISCALE"] = scenario.uiScale;
    else processOptions.environment[L"J2D_UISCALE"] = std::nullopt;
    std::vector<std::wstring> arguments{home.javaExe};
    arguments.insert(arguments.end(), scenario.showCommands.begin(), scenario.showCommands.end());
    run.process = runProcess(launcher, arguments, processOptions);
    for (const StandinEvent& event : readStandinRecord(home.record))
        if (event.name.rfind("splash_", 0) == 0 || (event.name == "loaded" && event.field(0) == "splashscreen.dll"))
            run.splashEvents.push_back(event);
    run.log = readFileBytes(temp + L"\\qvl_nlog_1.log");
    removeTree(scratch);
    return run;
}

// "<event> <field>..." per event, with image bytes named by their resource.
std::vector<std::string> describe(const SplashRun& run) {
    std::vector<std::string> lines;
    for (const StandinEvent& event : run.splashEvents) {
        std::string line = event.name;
        if (event.name == "loaded") {
            line += " " + event.field(0);
        } else if (event.name == "splash_load_memory") {
            std::string image = "other image";
            for (const auto& [id, bytes] : run.images)
                if (fingerprint(bytes) == event.field(1) && std::to_string(bytes.size()) == event.field(0))
                    image = std::to_string(id);
            if (image == "other image" && event.field(1).rfind("89504e470d0a1a0a:", 0) == 0) image = "new png";
            line += " " + image + " " + event.field(2);
        } else {
            for (const std::string& field : event.fields) line += " " + field;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(SplashProcess, ImageChosenPerScaleAndTheCallsInOrder) {
    struct Case {
        const char* name;
        Scenario scenario;
        std::vector<std::string> calls;
        std::vector<std::string> logLines;
    } cases[] = {
        {"96 DPI: the base image, no scale set",
         scenario({0, 2}, {L"1"}),
         {"loaded splashscreen.dll", "splash_init", "splash_load_memory 10000 1"},
         {"scale factor 1.000000", "splash load memory returned 3 1 ("}},
        {"150 %: the pre-scaled image at its own scale",
         scenario({0, 2}, {L"1"}, L"1.5"),
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 1.5", "splash_load_memory 10002 1"},
         {"scale factor 1.500000", "splash load memory returned 2 1 (", "setting scale factor 1.500000"}},
        {"150 % with the base image only: rescaled to PNG",
         scenario({0}, {L"1"}, L"1.5"),
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 1.5", "splash_load_memory new png 1"},
         {"scaling splash image 1.500000", "interpolation mode 4 10 0 ", "splash load memory returned 1 1 ("}},
        {"125 % with 150 % only above the base: the upward level scaled down",
         scenario({0, 2}, {L"1"}, L"1.25"),
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 1.25", "splash_load_memory new png 1"},
         {"scaling splash image 0.833333", "splash load memory returned 1 1 ("}},
        {"400 %: the nearest level below, its own scale within 10 %",
         scenario({0, 11}, {L"1"}, L"4"),
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 3.75", "splash_load_memory 10011 1"},
         {"idOffset start 12", "splash load memory returned 2 1 (", "setting scale factor 4.000000"}},
        {"a failed load still counts as shown",
         scenario({0}, {L"1", L"1", L"0"}, nullptr, true, {standinLine({"load_result", "0"})}),
         {"loaded splashscreen.dll", "splash_init", "splash_load_memory 10000 0", "splash_close"},
         {"splash load memory returned 3 0 ("}},
        {"a second show does nothing, close after it",
         scenario({0}, {L"5", L"1", L"0", L"0"}),
         {"loaded splashscreen.dll", "splash_init", "splash_load_memory 10000 1", "splash_close", "splash_close"},
         {}},
        {"close without a splash does nothing", scenario({0}, {L"0"}), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplashRun run = runSplash(c.scenario);
        ASSERT_TRUE(run.process.started);
        EXPECT_EQ(0u, run.process.exitCode);
        EXPECT_EQ("done\r\n", run.process.standardOutput);
        EXPECT_EQ(c.calls, describe(run));
        for (const std::string& line : c.logLines) EXPECT_THAT(run.log, HasSubstr(line));
        EXPECT_THAT(run.log, Not(HasSubstr("ERROR:")));
    }
}

TEST(SplashProcess, FailuresLeaveOneErrorLineAndTheLaunchGoesOn) {
    struct Case {
        const char* name;
        Scenario scenario;
        std::string error;
        std::vector<std::string> calls;
    } cases[] = {
        {"runtime without splashscreen.dll", scenario({0}, {L"1"}, nullptr, false), "ERROR: Could not load splashscreen.dll 126", {}},
        {"no base image", scenario({2}, {L"1"}, L"1.5"), "ERROR: Could not find splash image 10000", {}},
        {"no images at all", scenario({}, {L"1"}), "ERROR: Could not find splash image 10000", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplashRun run = runSplash(c.scenario);
        ASSERT_TRUE(run.process.started);
        EXPECT_EQ(0u, run.process.exitCode);
        EXPECT_EQ("done\r\n", run.process.standardOutput);
        EXPECT_EQ(c.calls, describe(run));
        EXPECT_THAT(run.log, HasSubstr(c.error));
        size_t first = run.log.find("ERROR:");
        EXPECT_EQ(std::string::npos, run.log.find("ERROR:", first + 1)) << run.log;
    }
}

// Nothing is remembered after a failed load: the next request tries again (and fails
// again, with a second line).
TEST(SplashProcess, AFailedLoadIsTriedAgain) {
    SplashRun run = runSplash(scenario({0}, {L"1", L"1"}, nullptr, false));
    ASSERT_TRUE(run.process.started);
    size_t first = run.log.find("Could not load splashscreen.dll");
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, run.log.find("Could not load splashscreen.dll", first + 1));
}

}  // namespace
