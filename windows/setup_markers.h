// The markers by which one setup launcher process starts another, read from the
// 8-bit command-line tail.
#pragma once
#include <cstdint>

struct SetupMarkers {
    bool deletionHelper = false;    // "__qvl_windel" (prefix)
    bool reboot = false;            // exactly "__qvl_reboot"
    bool msiWrapper = false;        // "__qvl_msi" (prefix), with the window handle behind it
    uintptr_t msiWindow = 0;        // 0: no window
    bool languageRestart = false;   // "__qvl_lang_restart" (prefix)
    bool extractAndExit = false;    // "__qvl_extract_and_exit" (prefix)
};

SetupMarkers parseSetupMarkers(const char* commandLineTail);
