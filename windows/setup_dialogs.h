// The setup launcher's dialogs: the progress dialog (resource 103) that runs the
// setup worker, and the dialog that lets the user pick a Java runtime (104).
#pragma once
#include <windows.h>

// Decides the dialog theme and registers the window class "MyDialogClass".
void registerDialogClass();
// The progress dialog, modal and without owner; its initialisation starts the
// setup worker on launcherContext.workerThread. Returns when the dialog ends; false
// when it could not be opened at all (the caller then runs without it).
bool runProgressDialog();
// No Java runtime was found: with a window, the runtime dialog owned by it; without
// one, a progress dialog on this thread whose initialisation shows the runtime dialog
// on a thread of its own. Returns once a runtime was chosen; a cancel ends the process.
void runNoJreDialog(HWND window);
// The runtime dialog itself; 0 when it ended without ending the process.
int showNoJreDialog(HWND owner);
