// The monitor DPI as the system reports it, and the splash image chosen for it. Runs
// in the ordinary prefix (Wine's 96 DPI) and, through dpi_prefix_run.sh, in a prefix
// of its own set to 144 DPI; QVL_SPLASH_DPI names the DPI that prefix is set to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "monitor_dpi.h"
#include "splash_run.h"

using ::testing::HasSubstr;

namespace {

// Unset gives 96. Text atof cannot read gives 0, which the DPI check in the image test rejects.
float configuredDpi() {
    const char* text = getenv("QVL_SPLASH_DPI");
    return text ? static_cast<float>(atof(text)) : 96.0f;
}

TEST(MonitorDpi, EverySourceGivesTheConfiguredDpi) {
    float expected = configuredDpi();
    float x = -1, y = -1;
    bool missing = true;
    // The point (0, 0) with MONITOR_DEFAULTTOPRIMARY yields the primary monitor.
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    ASSERT_TRUE(monitorDpiFromShcore(primary, &x, &y, &missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(expected, x);
    EXPECT_EQ(expected, y);
    // Reset to -1 before each source, so a source that writes nothing cannot pass with an earlier
    // value.
    x = y = -1;
    ASSERT_TRUE(desktopDpiFromDirect2D(&x, &y));
    EXPECT_EQ(expected, x);
    EXPECT_EQ(expected, y);
    x = y = -1;
    getMonitorDpi(primary, &x, &y);
    EXPECT_EQ(expected, x);
    EXPECT_EQ(expected, y);
}

// J2D_UISCALE, when set, wins over the monitor.
TEST(MonitorDpi, UiScaleReplacesTheMonitorDpi) {
    // Levels 0 and 4 with J2D_UISCALE "2": the level-4 image, resource 10004, is loaded at scale 2
    // at any monitor DPI.
    SplashRun run = runSplash(scenario({0, 4}, {L"1"}, L"2"));
    EXPECT_THAT(run.log, HasSubstr("scale factor 2.000000"));
    EXPECT_EQ((std::vector<std::string>{"loaded splashscreen.dll", "splash_init", "splash_scale_factor 2",
                                        "splash_load_memory 10004 1"}),
              describe(run));
}

TEST(SplashAtMonitorDpi, ImageAndCallsForTheMonitor) {
    // Only 96 and 144 have expected tables; any other configured DPI stops the test here.
    bool at144 = configuredDpi() == 144.0f;
    ASSERT_TRUE(at144 || configuredDpi() == 96.0f) << "a DPI this test has no table for";
    struct Case {
        const char* name;
        std::set<int> levels;
        std::vector<std::string> calls96, calls144;
        std::string log96, log144;
    } cases[] = {
        {"base and 150 %", {0, 2},
         {"loaded splashscreen.dll", "splash_init", "splash_load_memory 10000 1"},
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 1.5", "splash_load_memory 10002 1"},
         "splash load memory returned 3 1 (", "splash load memory returned 2 1 ("},
        {"base only", {0},
         {"loaded splashscreen.dll", "splash_init", "splash_load_memory 10000 1"},
         {"loaded splashscreen.dll", "splash_init", "splash_scale_factor 1.5", "splash_load_memory new png 1"},
         "splash load memory returned 3 1 (", "scaling splash image 1.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplashRun run = runSplash(scenario(c.levels, {L"1"}));
        ASSERT_TRUE(run.process.started);
        EXPECT_EQ(0u, run.process.exitCode);
        // At 144 DPI the scale is 1.5. With level 2 present, resource 10002 is loaded as it is;
        // with the base image only, a new PNG is made by rescaling. At 96 DPI the base image 10000
        // is loaded and no scale call is made.
        EXPECT_EQ(at144 ? c.calls144 : c.calls96, describe(run));
        EXPECT_THAT(run.log, HasSubstr(at144 ? "scale factor 1.500000" : "scale factor 1.000000"));
        EXPECT_THAT(run.log, HasSubstr(at144 ? c.log144 : c.log96));
    }
}

}  // namespace
