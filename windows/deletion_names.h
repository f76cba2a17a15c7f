// Name rules for what the deletion routine removes of itself. The self-deletion
// command names these without quotes, so they admit no blank, '&', '%', '^', quote or
// wildcard: only ASCII letters, digits and a few safe marks.
#pragma once
#include <string>

// "qvld..." ending in ".exe" (any case), at least 8 characters of [A-Za-z0-9._-].
bool isHelperExecutableName(const std::wstring& name);
// "qvld-...", at least 8 characters of [A-Za-z0-9-].
bool isStagingDirectoryName(const std::wstring& name);
