// Loads two system libraries once per process (from the system directory only).
#pragma once

void preloadSystemDlls();
