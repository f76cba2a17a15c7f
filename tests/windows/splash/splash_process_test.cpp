// The splash screen in a launcher process: images added to a copy of the test launcher
// as resources, the Java runtime's splashscreen.dll replaced by the stand-in that
// records its calls, the choices read back from that record and the native log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fake_java_home.h"
#include "splash_run.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each case runs the launcher once. describe reports the splash library's calls, naming loaded
// images by resource id (10000 + level), and each listed log line must appear in the native log.
TEST(SplashProcess, ImageChosenPerScaleAndTheCallsInOrder) {
    // Level n stands for scale 1 + 0.25n. At 125 % the only higher level is 2 (1.5), so it is
    // scaled by 1.25 / 1.5 ≈ 0.833333 into a new PNG. At 400 % the search starts at level 12;
    // level 11 (3.75) is loaded as it is because 4 / 3.75 is within 10 %.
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
        {"150 %, an image the rescale cannot read: that image at its own scale",
         withUndecodableImages(scenario({0}, {L"1"}, L"1.5")),
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 1", "splash_load_memory 10000 1"},
         {"scaling splash image 1.500000", "splash load memory returned 2 1 (", "setting scale factor 1.500000"}},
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
    // Every case also needs a clean exit, "done" on standard output and no ERROR: line in the log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplashRun run = runSplash(c.scenario);
        ASSERT_TRUE(run.process.started);
        EXPECT_EQ(0u, run.process.exitCode);
        // The probe's printf "\n" arrives as "\r\n" through its text-mode standard output.
        EXPECT_EQ("done\r\n", run.process.standardOutput);
        EXPECT_EQ(c.calls, describe(run));
        for (const std::string& line : c.logLines) EXPECT_THAT(run.log, HasSubstr(line));
        EXPECT_THAT(run.log, Not(HasSubstr("ERROR:")));
    }
}

TEST(SplashProcess, FailuresLeaveOneErrorLineAndTheLaunchGoesOn) {
    // In "no base image", level 2 at 150 % would fit, yet resource 10000 is still reported
    // missing: the base image is required. No case records any splash call.
    struct Case {
        const char* name;
        Scenario scenario;
        std::string error;
        std::vector<std::string> calls;
    } cases[] = {
        {"runtime without splashscreen.dll", scenario({0}, {L"1"}, nullptr, false), "ERROR: Could not load splashscreen.dll 126", {}},
        {"no base image", scenario({2}, {L"1"}, L"1.5"), "ERROR: Could not find splash image 10000", {}},
        {"no images at all", scenario({}, {L"1"}), "ERROR: Could not find splash image 10000", {}},
        {"no Java runtime chosen", withoutJavaHome(scenario({0}, {L"1"})),
         "ERROR: Could not load splashscreen.dll without a Java home", {}},
    };
    // Each failure must leave exactly one ERROR: line, while the probe still exits 0 and prints
    // done.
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
    // Two show requests with no splashscreen.dll in the runtime: the load failure must be logged
    // twice.
    SplashRun run = runSplash(scenario({0}, {L"1", L"1"}, nullptr, false));
    ASSERT_TRUE(run.process.started);
    size_t first = run.log.find("Could not load splashscreen.dll");
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, run.log.find("Could not load splashscreen.dll", first + 1));
}

}  // namespace
