// Which splash image to show and at which scale: pure rules, no resources or UI.
#pragma once
#include <functional>

// Splash images are RT_RCDATA resources 10000 + level; level n is drawn for the scale
// 1 + n * 0.25. Level 0 is the base image that every configured splash carries.
constexpr int SPLASH_RESOURCE_BASE = 10000;
constexpr int SPLASH_MAX_LEVEL = 64;

// How the chosen image reaches the splash library.
enum class SplashRoute {
    Unscaled,     // no scale function or scale <= 1: the base image as it is
    PreScaled,    // a pre-scaled level close enough to the scale: its own scale is set
    Rescaled,     // a level rescaled by rescaleRatio, the monitor scale is set
};

struct SplashPlan {
    SplashRoute route = SplashRoute::Unscaled;
    int level = 0;                // the resource is SPLASH_RESOURCE_BASE + level
    float imageScale = 1.0f;      // the level's own scale
    float rescaleRatio = 1.0f;    // Rescaled only
};

// The monitor scale for a horizontal DPI (1.0 when no DPI was found).
float splashScaleForDpi(float dpiX);
// The level a scale asks for: (floor(scale * 100) - 100) / 25, truncated.
int splashStartLevel(float scale);
float splashLevelScale(int level);
// The level to use for the scale: the first existing one upward from the start level,
// else the nearest existing one below it, else 0.
int findSplashLevel(float scale, const std::function<bool(int level)>& levelExists);
// The whole choice. The Rescaled route is planned whenever the ratio is outside
// 0.9..1.1; when the rescale fails the caller falls back to PreScaled with the level.
SplashPlan planSplash(float scale, bool hasScaleFunction, const std::function<bool(int level)>& levelExists);

// J2D_UISCALE as the Java runtime reads it: a scale factor (strtod); a value that
// is out of range, not above 0 or missing gives -1.
float parseUiScale(const char* text);

// WIC interpolation: high-quality cubic (4) from Windows 10 on, Fant (3) before.
int splashInterpolationMode(unsigned long majorVersion);
// A side multiplied by the factor, truncated.
unsigned scaledSide(unsigned side, float factor);
