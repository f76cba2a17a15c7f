/*
 * Shows the runtime's splash window from images embedded as resources, through functions resolved
 * from splashscreen.dll in the chosen Java home. showSplashScreen either shows the splash (guarded
 * by splashShown) or closes a shown one. showSplash reads the primary monitor's DPI and turns it
 * into a scale, loads and initialises the library, then lets planSplash pick a resource level and
 * a route. The image is handed over unscaled, rescaled through rescaleSplashImage, or as-is with
 * an image scale factor. The function pointers set by loadSplashLibrary are module state that
 * later calls rely on, including the close.
 */
#include "splash_screen.h"

#include <windows.h>

#include <string>

#include "jvm_state.h"
#include "monitor_dpi.h"
#include "native_log.h"
#include "splash_choice.h"
#include "splash_image.h"

namespace {

using SplashInitFunction = void (*)();
using SplashLoadMemoryFunction = int (*)(void* data, int size);
using SplashSetScaleFactorFunction = void (*)(float scale);
using SplashCloseFunction = void (*)();

// Set only after an image was handed to the library. Every earlier return leaves it false, so a
// later show call tries again.
bool splashShown = false;
SplashInitFunction splashInit = nullptr;
SplashLoadMemoryFunction splashLoadMemory = nullptr;
SplashSetScaleFactorFunction splashSetScaleFactor = nullptr;
// splashSetScaleFactor is optional: loadSplashLibrary succeeds without it, and planSplash is told
// whether it exists.
SplashCloseFunction splashClose = nullptr;

struct SplashResource {
    HRSRC resource = nullptr;
    void* data = nullptr;
    DWORD size = 0;
};

HRSRC findSplashResource(int level) {
    // The resource ID is SPLASH_RESOURCE_BASE plus the level, so level 0 is the base image.
    return FindResourceW(nullptr, MAKEINTRESOURCEW(SPLASH_RESOURCE_BASE + level), MAKEINTRESOURCEW(10));
}

// When any step fails, data is null and size is 0; callers test only data.
SplashResource loadSplashResource(int level) {
    SplashResource image;
    image.resource = findSplashResource(level);
    if (!image.resource) return image;
    HGLOBAL loaded = LoadResource(nullptr, image.resource);
    image.data = loaded ? LockResource(loaded) : nullptr;
    image.size = image.data ? SizeofResource(nullptr, image.resource) : 0;
    return image;
}

template <typename T>
T lookUp(HMODULE library, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

bool loadSplashLibrary() {
    std::string path = getJvmHome();
    // No runtime chosen yet: "\bin\..." would name a directory of the current drive.
    if (path.empty()) {
        logError(L"Could not load splashscreen.dll without a Java home");
        return false;
    }
    path += "\\bin\\splashscreen.dll";
    logMessage(L"loading splashscreen dll from %hs", path.c_str());
    // The module is never freed, so the stored function pointers stay valid for the rest of the
    // process.
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        logError(L"Could not load splashscreen.dll %d", static_cast<int>(GetLastError()));
        return false;
    }
    splashClose = lookUp<SplashCloseFunction>(library, "SplashClose");
    splashInit = lookUp<SplashInitFunction>(library, "SplashInit");
    splashLoadMemory = lookUp<SplashLoadMemoryFunction>(library, "SplashLoadMemory");
    if (!splashClose || !splashInit || !splashLoadMemory) {
        logError(L"Could not find functions in splashscreen.dll");
        return false;
    }
    // Looked up only after the required three, so its absence is not an error.
    splashSetScaleFactor = lookUp<SplashSetScaleFactorFunction>(library, "SplashSetScaleFactor");
    return true;
}

// Hands the rescaled image over; false when the rescale failed.
bool loadRescaled(const SplashPlan& plan, const SplashResource& image, float scale) {
    logMessage(L"scaling splash image %f", static_cast<double>(plan.rescaleRatio));
    IStream* stream = rescaleSplashImage(plan.rescaleRatio, image.data, image.size);
    if (!stream) return false;
    HGLOBAL memory = nullptr;
    void* data = nullptr;
    int size = 0;
    if (!lockStreamMemory(stream, &memory, &data, &size)) {
        stream->Release();
        return false;
    }
    // The image is already rescaled for this monitor, so the library gets the full monitor scale
    // rather than plan.imageScale.
    splashSetScaleFactor(scale);
    int result = splashLoadMemory(data, size);
    logMessage(L"splash load memory returned 1 %d (%p, %p, %d)", result, static_cast<void*>(image.resource), data,
               size);
    // The bytes stay locked until SplashLoadMemory returns. Releasing the stream then frees its
    // HGLOBAL.
    GlobalUnlock(memory);
    stream->Release();
    logMessage(L"setting scale factor %f", static_cast<double>(scale));
    // True whatever splashLoadMemory returned; only a failed rescale sends the caller to its
    // fallback.
    return true;
}

void showSplash() {
    float dpiX = -1, dpiY = -1;
    getMonitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &dpiX, &dpiY);
    float scale = splashScaleForDpi(dpiX);
    logMessage(L"scale factor %f", static_cast<double>(scale));
    // The scale is computed and logged even when the splash is already shown.
    if (splashShown) return;
    // A configured splash always carries its base image; without it there is nothing
    // to fall back to.
    if (!findSplashResource(0)) {
        logError(L"Could not find splash image %d", SPLASH_RESOURCE_BASE);
        return;
    }
    if (!loadSplashLibrary()) return;
    // Must run before any image is loaded.
    splashInit();
    if (splashSetScaleFactor && scale > 1.0f) logMessage(L"idOffset start %d", splashStartLevel(scale));

    // The lambda lets planSplash check which levels exist without loading them.
    SplashPlan plan = planSplash(scale, splashSetScaleFactor != nullptr,
                                 [](int level) { return findSplashResource(level) != nullptr; });
    SplashResource image = loadSplashResource(plan.level);
    if (!image.data) {
        logError(L"Could not load splash image %d", SPLASH_RESOURCE_BASE + plan.level);
        return;
    }
    if (plan.route == SplashRoute::Unscaled) {
        int result = splashLoadMemory(image.data, static_cast<int>(image.size));
        logMessage(L"splash load memory returned 3 %d (%p, %p, %d)", result, static_cast<void*>(image.resource),
                   image.data, static_cast<int>(image.size));
    } else if (plan.route != SplashRoute::Rescaled || !loadRescaled(plan, image, scale)) {
        splashSetScaleFactor(plan.imageScale);
        int result = splashLoadMemory(image.data, static_cast<int>(image.size));
        logMessage(L"splash load memory returned 2 %d (%p, %p, %d)", result, static_cast<void*>(image.resource),
                   image.data, static_cast<int>(image.size));
        logMessage(L"setting scale factor %f", static_cast<double>(scale));
    }
    splashShown = true;
}

}  // namespace

// Only a show call loads the library, so a close before any shown splash does nothing.
void showSplashScreen(int showCommand) {
    if (showCommand != 0) {
        showSplash();
    } else if (splashShown && splashClose) {
        splashClose();
    }
}
