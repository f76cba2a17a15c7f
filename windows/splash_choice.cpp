/*
 * Works out the splash choice as plain numbers: the monitor scale from DPI, the image level for
 * that scale, and whether that level is used at its own scale or rescaled. The caller says through
 * levelExists which levels exist.
 */
#include "splash_choice.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

float splashScaleForDpi(float dpiX) {
    return dpiX > 0 ? dpiX / 96.0f : 1.0f;
}

int splashStartLevel(float scale) {
    // Example: scale 1.5 gives (150 - 100) / 25 = 2, the 1.5 level. Scales below 1 give zero or
    // negative levels, which findSplashLevel raises to 0.
    return (static_cast<int>(std::floor(static_cast<double>(scale) * 100)) - 100) / 25;
}

float splashLevelScale(int level) {
    return 1.0f + static_cast<float>(level) * 0.25f;
}

int findSplashLevel(float scale, const std::function<bool(int level)>& levelExists) {
    int start = splashStartLevel(scale);
    if (start < 0) start = 0;
    for (int level = start; level <= SPLASH_MAX_LEVEL; ++level)
        if (levelExists(level)) return level;
    // Ids above the last level are no splash images, whatever they hold.
    int below = start - 1 < SPLASH_MAX_LEVEL ? start - 1 : SPLASH_MAX_LEVEL;
    for (int level = below; level >= 1; --level)
        if (levelExists(level)) return level;
    return 0;
}

SplashPlan planSplash(float scale, bool hasScaleFunction, const std::function<bool(int level)>& levelExists) {
    SplashPlan plan;
    // NaN also fails the scale test and stays Unscaled.
    if (!hasScaleFunction || !(scale > 1.0f)) return plan;
    plan.level = findSplashLevel(scale, levelExists);
    plan.imageScale = splashLevelScale(plan.level);
    float ratio = scale / plan.imageScale;
    // Example: scale 1.75 with only level 2 (1.5) gives a ratio of 1.167, outside 0.9..1.1, so the
    // image is rescaled by 1.167.
    if (ratio > 1.1f || ratio < 0.9f) {
        plan.route = SplashRoute::Rescaled;
        plan.rescaleRatio = ratio;
    } else {
        plan.route = SplashRoute::PreScaled;
    }
    return plan;
}

float parseUiScale(const char* text) {
    if (!text) return -1.0f;
    errno = 0;
    double value = strtod(text, nullptr);
    if (errno == ERANGE || !(value > 0) || value > 1e6) return -1.0f;
    return static_cast<float>(value);
}

int splashInterpolationMode(unsigned long majorVersion) {
    return majorVersion >= 10 ? 4 : 3;
}

unsigned scaledSide(unsigned side, float factor) {
    double scaled = static_cast<double>(side) * static_cast<double>(factor);
    return scaled > 0 ? static_cast<unsigned>(scaled) : 0;
}
