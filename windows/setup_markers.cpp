/*
 * Turns the command-line tail into SetupMarkers. Each marker is a prefix test, except reboot,
 * which needs the whole tail.
 */
#include "setup_markers.h"

#include <cstring>

static bool startsWith(const char* text, const char* marker) {
    return std::strncmp(text, marker, std::strlen(marker)) == 0;
}

SetupMarkers parseSetupMarkers(const char* tail) {
    SetupMarkers markers;
    if (!tail) return markers;
    markers.deletionHelper = startsWith(tail, "__qvl_windel");
    markers.reboot = tail[0] && std::strcmp(tail, "__qvl_reboot") == 0;
    if (startsWith(tail, "__qvl_msi")) {
        markers.msiWrapper = true;
        uintptr_t window = 0;
        // The digits right after the nine-character marker form a decimal window handle, ending at
        // the first non-digit: "__qvl_msi123x" gives 123, and no digits give 0.
        for (const char* p = tail + 9; *p >= '0' && *p <= '9'; ++p) window = window * 10 + static_cast<uintptr_t>(*p - '0');
        markers.msiWindow = window;
    }
    markers.languageRestart = startsWith(tail, "__qvl_lang_restart");
    markers.extractAndExit = startsWith(tail, "__qvl_extract_and_exit");
    return markers;
}
