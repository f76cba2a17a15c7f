#include "splash_run.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "fake_java_home.h"
#include "splash_images.h"
#include "test_paths.h"

namespace {

// The stand-in's fingerprint of image bytes: the first eight in hex, then FNV-1a.
std::string fingerprint(const std::string& bytes) {
    // Unsigned arithmetic wraps modulo 2^32, as the hash needs. Only the first eight bytes go into
    // the hex head, so shorter input gives a shorter head; digits holds two hex characters and the
    // terminator.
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
    // side is 40 + 10 × level and the width is twice the side, so level 0 is 80×40 and level 2 is
    // 100×50. The colour's RGB part grows by 0x040404 per level.
    unsigned side = 40 + 10 * static_cast<unsigned>(level);
    return makePng(side * 2, side, 0xFF102030u + 0x00040404u * static_cast<unsigned>(level));
}

bool addImages(const std::wstring& exe, const std::map<int, std::string>& images) {
    // FALSE keeps the copy's existing resources. One failed update discards all changes (TRUE) and
    // returns false; otherwise all images are written when the update ends.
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

}  // namespace

Scenario scenario(std::set<int> levels, std::vector<std::wstring> showCommands, const wchar_t* uiScale,
                  bool splashDll, std::vector<std::string> splashConfig) {
    // The last two flags start false; withoutJavaHome and withUndecodableImages set them on a
    // copy.
    return Scenario{std::move(levels), std::move(showCommands), uiScale, splashDll, std::move(splashConfig), false, false};
}

Scenario withoutJavaHome(Scenario scenario) {
    scenario.noJavaHome = true;
    return scenario;
}

Scenario withUndecodableImages(Scenario scenario) {
    scenario.undecodableImages = true;
    return scenario;
}

SplashRun runSplash(const Scenario& scenario) {
    SplashRun run;
    std::wstring scratch = makeScratchDirectory(L"splash");
    FakeJavaHomeOptions options;
    options.splash = scenario.splashDll;
    options.splashConfig = scenario.splashConfig;
    FakeJavaHome home = buildFakeJavaHome(scratch + L"\\jre", options);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed setup
    // lets the run continue, and the test's later checks fail.
    EXPECT_TRUE(home.ok) << toUtf8(home.error);

    std::wstring launcher = scratch + L"\\launcher.exe";
    EXPECT_TRUE(CopyFileW(buildPath(L"tests/windows/splash/splash_probe.exe").c_str(), launcher.c_str(), FALSE));
    // Resource id 10000 + level. Undecodable images are plain text that differs per level, so each
    // can still be matched by its bytes.
    for (int level : scenario.levels)
        run.images[10000 + level] =
            scenario.undecodableImages ? "not an image, level " + std::to_string(level) : levelImage(level);
    EXPECT_TRUE(addImages(launcher, run.images));

    std::wstring temp = scratch + L"\\temp";
    CreateDirectoryW(temp.c_str(), nullptr);
    ProcessOptions processOptions;
    processOptions.tempDirectory = temp;
    processOptions.environment[L"QUARVEL_LOG"] = L"yes";
    processOptions.environment[L"TOBRIN_LOG"] = std::nullopt;
    // J2D_UISCALE is set only when the scenario gives it and is otherwise removed, so an inherited
    // value cannot override the monitor.
    if (scenario.uiScale) processOptions.environment[L"J2D_UISCALE"] = scenario.uiScale;
    else processOptions.environment[L"J2D_UISCALE"] = std::nullopt;
    // "-" as the first argument makes the probe choose no Java runtime.
    std::vector<std::wstring> arguments{scenario.noJavaHome ? L"-" : home.javaExe};
    arguments.insert(arguments.end(), scenario.showCommands.begin(), scenario.showCommands.end());
    run.process = runProcess(launcher, arguments, processOptions);
    // Keeps only events named "splash_…" and the "loaded" event for splashscreen.dll, in record
    // order.
    for (const StandinEvent& event : readStandinRecord(home.record))
        if (event.name.rfind("splash_", 0) == 0 || (event.name == "loaded" && event.field(0) == "splashscreen.dll"))
            run.splashEvents.push_back(event);
    // The log is read from the temp directory the launcher was given.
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
            // Field 0 is the byte count and field 1 the fingerprint, and an image matches only
            // when both agree. Bytes matching no resource whose fingerprint starts with that hex
            // head are named "new png"; field 2 follows the name.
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
