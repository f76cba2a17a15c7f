// The setup launcher's deletion-helper mode: "<launcher> __qvl_windel <parameters file>".
// It leaves the start-up as soon as the command line is split, so nothing else of the
// launcher runs (and nothing is logged) in this mode.
#pragma once

// True when the command-line tail begins with "__qvl_windel".
bool isDeletionHelperMode(const char* commandLineTail);

// With the marker and a parameters file: runs the deletion routine, sets its exit code
// and returns true. Without a parameters file the run goes on as a normal setup.
bool runDeletionHelperMode(const char* commandLineTail, int& exitCode);
