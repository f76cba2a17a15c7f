// The DPI of a monitor, for the splash screen.
#pragma once
#include <windows.h>

// J2D_UISCALE (a scale factor, read once per process) as a DPI for both outputs;
// else GetDpiForMonitor (effective DPI) of "shcore.dll"; when that library or function
// is missing, the desktop DPI of a Direct2D factory. Outputs are left unchanged when
// nothing is found.
void getMonitorDpi(HMONITOR monitor, float* dpiX, float* dpiY);

// The single sources, for callers that need one of them.
bool monitorDpiFromShcore(HMONITOR monitor, float* dpiX, float* dpiY, bool* functionMissing);
bool desktopDpiFromDirect2D(float* dpiX, float* dpiY);
// The J2D_UISCALE value of this process (-1 when absent or unusable).
float cachedUiScale();
