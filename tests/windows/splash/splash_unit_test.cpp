// The splash choices as tables and the WIC rescale.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <thread>

#include "splash_choice.h"
#include "splash_image.h"
#include "splash_images.h"

namespace {

// The scale is dpi / 96, so 120 gives 1.25 and 1632 gives 17, and DPI 0 or below falls back to 1.
// The start level is (scale − 1) / 0.25, truncated: 1.375 gives 1.5 → 1, 1.8 gives 3.2 → 3, and
// 100/96 gives 0.
TEST(SplashChoice, ScaleAndStartLevel) {
    struct Case {
        float dpi;
        float scale;
        int startLevel;
    } cases[] = {
        {96, 1.0f, 0}, {120, 1.25f, 1}, {144, 1.5f, 2}, {172.8f, 1.8f, 3}, {192, 2.0f, 4},
        {132, 1.375f, 1}, {100, 100.0f / 96, 0}, {0, 1.0f, 0}, {-1, 1.0f, 0}, {1632, 17.0f, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_FLOAT_EQ(c.scale, splashScaleForDpi(c.dpi));
        EXPECT_EQ(c.startLevel, splashStartLevel(splashScaleForDpi(c.dpi)));
    }
}

// Level n has scale 1 + 0.25n. No scale function or a scale of 1 or less stays Unscaled. A level
// within 10 % is PreScaled at its own scale; 1.375 against level 1 (1.25) is exactly 1.1 and still
// counts. Otherwise higher levels are searched before lower ones and Rescaled by scale /
// imageScale, so 1.5 picks level 40 over the nearer level 1. With no level found, the base is
// rescaled by the whole scale.
TEST(SplashChoice, PlanPerScaleAndResources) {
    struct Case {
        const char* name;
        float scale;
        bool scaleFunction;
        std::set<int> levels;
        SplashRoute route;
        int level;
        float imageScale;
        float ratio;
    } cases[] = {
        {"96 DPI", 1.0f, true, {0, 2}, SplashRoute::Unscaled, 0, 1.0f, 1.0f},
        {"below 96 DPI", 0.75f, true, {0, 2}, SplashRoute::Unscaled, 0, 1.0f, 1.0f},
        {"no scale function", 1.5f, false, {0, 2}, SplashRoute::Unscaled, 0, 1.0f, 1.0f},
        {"150 % pre-scaled", 1.5f, true, {0, 2}, SplashRoute::PreScaled, 2, 1.5f, 1.0f},
        {"150 % base only", 1.5f, true, {0}, SplashRoute::Rescaled, 0, 1.0f, 1.5f},
        {"125 % finds 150 % upward", 1.25f, true, {0, 2}, SplashRoute::Rescaled, 2, 1.5f, 1.25f / 1.5f},
        {"200 % finds 150 % downward", 2.0f, true, {0, 1, 2}, SplashRoute::Rescaled, 2, 1.5f, 2.0f / 1.5f},
        {"180 % near 175 %", 1.8f, true, {0, 3, 8}, SplashRoute::PreScaled, 3, 1.75f, 1.0f},
        {"ratio 1.1 exactly stays", 1.375f, true, {0, 1}, SplashRoute::PreScaled, 1, 1.25f, 1.0f},
        {"upward before downward", 1.5f, true, {0, 1, 40}, SplashRoute::Rescaled, 40, 11.0f, 1.5f / 11.0f},
        {"level 64 is the last", 17.0f, true, {0, 64}, SplashRoute::PreScaled, 64, 17.0f, 1.0f},
        {"ids above level 64 ignored", 30.0f, true, {0, 70, 80}, SplashRoute::Rescaled, 0, 1.0f, 30.0f},
        {"far above: nearest below 64", 30.0f, true, {0, 5, 64}, SplashRoute::Rescaled, 64, 17.0f, 30.0f / 17.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda also checks that planSplash asks only for levels 0 through SPLASH_MAX_LEVEL.
        SplashPlan plan = planSplash(c.scale, c.scaleFunction, [&](int level) {
            EXPECT_GE(level, 0);
            EXPECT_LE(level, SPLASH_MAX_LEVEL);
            return c.levels.count(level) > 0;
        });
        EXPECT_EQ(static_cast<int>(c.route), static_cast<int>(plan.route));
        EXPECT_EQ(c.level, plan.level);
        EXPECT_FLOAT_EQ(c.imageScale, plan.imageScale);
        // The ratio is compared only for Rescaled cases.
        if (c.route == SplashRoute::Rescaled) {
            EXPECT_FLOAT_EQ(c.ratio, plan.rescaleRatio);
        }
    }
}

// A leading number is read after spaces and before trailing text ("1.25x" gives 1.25). Zero,
// negative, non-numeric, empty, overflowing, infinite, NaN and null input all give -1.
TEST(SplashChoice, UiScaleIsAScaleFactor) {
    struct Case {
        const char* text;
        float scale;
    } cases[] = {
        {"2", 2.0f}, {"1.5", 1.5f}, {"1.25x", 1.25f}, {"  3", 3.0f}, {"0", -1.0f}, {"-2", -1.0f},
        {"abc", -1.0f}, {"", -1.0f}, {"1e999", -1.0f}, {"inf", -1.0f}, {"nan", -1.0f}, {nullptr, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        EXPECT_FLOAT_EQ(c.scale, parseUiScale(c.text));
    }
}

TEST(SplashChoice, InterpolationAndScaledSides) {
    // 6 gives mode 3; 10 and 11 give mode 4.
    EXPECT_EQ(3, splashInterpolationMode(6));
    EXPECT_EQ(4, splashInterpolationMode(10));
    EXPECT_EQ(4, splashInterpolationMode(11));
    EXPECT_EQ(150u, scaledSide(100, 1.5f));
    // 100 × 0.8333 is 83.33, giving 83. 1 × 0.5 gives 0, so there is no minimum of one pixel.
    EXPECT_EQ(83u, scaledSide(100, 1.25f / 1.5f));   // truncated, not rounded
    EXPECT_EQ(0u, scaledSide(1, 0.5f));
}

// Copies the bytes of a stream backed by an HGLOBAL, up to its Stat length; returns empty if
// either call fails.
std::string streamBytes(IStream* stream) {
    STATSTG status{};
    HGLOBAL memory = nullptr;
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &memory))) return {};
    std::string bytes(static_cast<const char*>(GlobalLock(memory)), static_cast<size_t>(status.cbSize.QuadPart));
    GlobalUnlock(memory);
    return bytes;
}

TEST(SplashImage, RescalesToPngOfTheTruncatedSize) {
    std::string image = makePng(120, 50, 0xFF3366CC);
    ASSERT_FALSE(image.empty());
    struct Case {
        float factor;
        unsigned width, height;
    } cases[] = {{1.5f, 180, 75}, {1.25f / 1.5f, 99, 41}, {2.0f, 240, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        IStream* stream = rescaleSplashImage(c.factor, image.data(), static_cast<DWORD>(image.size()));
        ASSERT_NE(nullptr, stream);
        ImageInfo info = readImageInfo(streamBytes(stream));
        stream->Release();
        EXPECT_TRUE(info.ok);
        EXPECT_TRUE(info.png);
        EXPECT_EQ(c.width, info.width);
        EXPECT_EQ(c.height, info.height);
    }
}

// Random bytes, half a PNG, a zero length and a null pointer must each give nullptr.
TEST(SplashImage, UnreadableImageGivesNoStream) {
    std::string garbage(300, 'x');
    std::string png = makePng(10, 10, 0xFF000000);
    std::string truncated = png.substr(0, png.size() / 2);
    EXPECT_EQ(nullptr, rescaleSplashImage(1.5f, garbage.data(), static_cast<DWORD>(garbage.size())));
    EXPECT_EQ(nullptr, rescaleSplashImage(1.5f, truncated.data(), static_cast<DWORD>(truncated.size())));
    EXPECT_EQ(nullptr, rescaleSplashImage(1.5f, png.data(), 0));
    EXPECT_EQ(nullptr, rescaleSplashImage(1.5f, nullptr, 100));
}

// The rescale leaves the calling thread's COM state as it found it: an apartment that
// was there stays, one the rescale made is gone.
TEST(SplashImage, LeavesTheThreadsComStateAsItWas) {
    std::string image = makePng(20, 20, 0xFF00FF00);
    // -1 stands for a thread with no COM; the other two set up that apartment first.
    for (DWORD existing : {static_cast<DWORD>(-1), static_cast<DWORD>(COINIT_APARTMENTTHREADED),
                           static_cast<DWORD>(COINIT_MULTITHREADED)}) {
        SCOPED_TRACE(static_cast<int>(existing));
        bool streamMade = false;
        HRESULT after = E_FAIL;
        // A new thread per case, so each case starts with no COM state left over from the test
        // thread.
        std::thread worker([&] {
            if (existing != static_cast<DWORD>(-1)) {
                // A failing ASSERT here leaves only the lambda, not the test.
                ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, existing)));
            }
            IStream* stream = rescaleSplashImage(1.5f, image.data(), static_cast<DWORD>(image.size()));
            streamMade = stream != nullptr;
            if (stream) stream->Release();
            // S_FALSE: this thread is still in the apartment it had; S_OK: it had none.
            DWORD probe = existing == static_cast<DWORD>(-1) ? static_cast<DWORD>(COINIT_MULTITHREADED) : existing;
            // A thread still initialised in this mode gets S_FALSE, and one with no COM gets S_OK.
            // Either success is undone right away.
            after = CoInitializeEx(nullptr, probe);
            if (SUCCEEDED(after)) CoUninitialize();
            // Balances the thread's own CoInitializeEx from the start of the lambda.
            if (existing != static_cast<DWORD>(-1)) CoUninitialize();
        });
        worker.join();
        EXPECT_TRUE(streamMade);
        EXPECT_EQ(existing == static_cast<DWORD>(-1) ? S_OK : S_FALSE, after);
    }
}

}  // namespace
