// The process id of a launcher's running single instance, kept under HKCU so that a
// second start can find the first one. One REG_DWORD value per launcher, named by
// its canonical path.
#pragma once
#include <windows.h>
#include <string>

constexpr char LAUNCHER_PIDS_KEY[] = "SOFTWARE\\veltrane\\tobrin\\pids";

// 0 when there is no value (or it is not 4 bytes long).
DWORD readLauncherPid(const std::string& valueName);
// Stores the own process id; failures are ignored.
void writeLauncherPid(const std::string& valueName);
