/*
 * Finds the DPI of a monitor for the splash screen by trying three sources in order: a J2D_UISCALE
 * override, then GetDpiForMonitor from shcore.dll, then the desktop DPI of a Direct2D factory.
 * Each library and function pointer is loaded on first use and kept in file-scope statics for the
 * rest of the process, so later calls skip the lookups. getMonitorDpi moves on to Direct2D only
 * when the shcore function is missing, not when a function that exists fails.
 */
#include "monitor_dpi.h"

#include <d2d1.h>

#include "splash_choice.h"
#include "system_library.h"

namespace {

using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using D2D1CreateFactoryFunction = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);

// Passed as the DPI-type argument of GetDpiForMonitor to ask for the effective DPI.
constexpr int MDT_EFFECTIVE = 0;

HMODULE shcoreLibrary = nullptr;
GetDpiForMonitorFunction getDpiForMonitor = nullptr;
// Set on the first attempt, so a missing shcore.dll is looked for only once. The Direct2D path
// below instead tries again on every call until it succeeds.
bool shcoreTried = false;
HMODULE d2d1Library = nullptr;
D2D1CreateFactoryFunction d2d1CreateFactory = nullptr;
float uiScale = -2.0f;   // -2: not read yet

}  // namespace

float cachedUiScale() {
    if (uiScale == -2.0f) {
        char value[64];
        // GetEnvironmentVariableA returns 0 when the variable is unset and the needed size when
        // the buffer is too small, so only 1 to 63 means a complete value; any other result passes
        // nullptr to parseUiScale.
        DWORD n = GetEnvironmentVariableA("J2D_UISCALE", value, sizeof value);
        uiScale = parseUiScale(n > 0 && n < sizeof value ? value : nullptr);
    }
    return uiScale;
}

bool monitorDpiFromShcore(HMONITOR monitor, float* dpiX, float* dpiY, bool* functionMissing) {
    if (!shcoreTried) {
        shcoreTried = true;
        shcoreLibrary = loadSystemLibrary(L"shcore.dll");
        if (shcoreLibrary)
            getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFunction>(
                reinterpret_cast<void*>(GetProcAddress(shcoreLibrary, "GetDpiForMonitor")));
    }
    *functionMissing = getDpiForMonitor == nullptr;
    if (!getDpiForMonitor) return false;
    UINT x = 0, y = 0;
    // A failing call leaves the outputs untouched and functionMissing false, so getMonitorDpi
    // stops here without trying Direct2D.
    if (FAILED(getDpiForMonitor(monitor, MDT_EFFECTIVE, &x, &y))) return false;
    *dpiX = static_cast<float>(x);
    *dpiY = static_cast<float>(y);
    return true;
}

bool desktopDpiFromDirect2D(float* dpiX, float* dpiY) {
    if (!d2d1CreateFactory) {
        if (!d2d1Library) d2d1Library = loadSystemLibrary(L"d2d1.dll");
        if (!d2d1Library) return false;
        d2d1CreateFactory = reinterpret_cast<D2D1CreateFactoryFunction>(
            reinterpret_cast<void*>(GetProcAddress(d2d1Library, "D2D1CreateFactory")));
        if (!d2d1CreateFactory) return false;
    }
    ID2D1Factory* factory = nullptr;
    // A new factory is created on every call and released right after the DPI is read, so no
    // factory is kept alive.
    if (FAILED(d2d1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(&factory))) || !factory)
        return false;
    float x = 0, y = 0;
    factory->GetDesktopDpi(&x, &y);
    factory->Release();
    *dpiX = x;
    *dpiY = y;
    return true;
}

void getMonitorDpi(HMONITOR monitor, float* dpiX, float* dpiY) {
    float scale = cachedUiScale();
    // Only a positive override counts. For example, J2D_UISCALE=1.5 gives 144 in both axes, and
    // the -1 of an absent or unusable value falls through to the system sources.
    if (scale > 0) {
        // Given as a scale factor; the callers divide by 96.
        *dpiX = scale * 96.0f;
        *dpiY = scale * 96.0f;
        return;
    }
    bool functionMissing = false;
    // Returns on shcore success, and also when the function exists but failed; a failed Direct2D
    // call leaves the outputs as the caller set them.
    if (monitorDpiFromShcore(monitor, dpiX, dpiY, &functionMissing) || !functionMissing) return;
    desktopDpiFromDirect2D(dpiX, dpiY);
}
