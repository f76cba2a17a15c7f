// The Java runtime's splash window, shown natively right after the VM is created.
#pragma once

// Non-zero: shows the splash (at most once per process); 0: closes a shown splash.
void showSplashScreen(int showCommand);
