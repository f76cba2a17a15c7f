// Patterns of the version-specific VM option lines.
#pragma once
#include <string>

// "*" matches any run of characters (also none), "?" exactly one; every other
// character itself, case-sensitively. The whole text must match.
bool matchesVersionGlob(const std::string& glob, const std::string& text);
// "*<glob>" against the whole version text, or "<min>-<max>" against the major version.
// Anything else is logged ("expected dash") and does not match.
bool matchesVersionPattern(const std::string& pattern, const std::string& versionText);
