// Rebooting, and the marker that tells the installer runtime a reboot is pending.
#pragma once
#include <string>

// Enables the shutdown privilege and reboots at once; false when either fails.
bool rebootNow();

// The directory for the marker file: the temporary directory, else HOMEDRIVE and
// HOMEPATH, else "" (the current directory).
std::wstring getMarkerDirectory();

// HOMEDRIVE + HOMEPATH with a closing backslash; "" when a part is missing or too long.
std::wstring homeMarkerDirectory(const wchar_t* homeDrive, const wchar_t* homePath);

// Creates a new, empty marker file in the marker directory; false when no file could be
// created (the caller then records nothing).
bool createRebootMarkerFile(std::wstring& path);

// Writes the marker path as "RebootCheckFile" under HKLM and HKCU; failures are skipped.
void writeRebootCheckFile(const std::wstring& path);

// Marker file, scheduled for deletion at the next reboot, and recorded when scheduled.
void recordPendingReboot();
