// The InstallStarted values through which the launcher and the Java side tell each
// other that the installer has started (HKCU "SOFTWARE\veltrane\tobrin\").
#pragma once

int getInstallStarted(bool perProcess);
// Sets (1) or deletes the selected values; does nothing in a language restart.
void setInstallStarted(bool set, bool perProcess, bool general);
void writeInstallStartedValue(bool set, const char* name);
