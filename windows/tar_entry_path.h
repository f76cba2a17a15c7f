// The safety check for entry paths of the runtime archive. Portable: the macOS
// launcher applies the same rules with '/' as the separator.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t TAR_MAX_PATH_LENGTH = 5999;

// Refuses paths that could leave the target directory or that Windows would store
// under another name: empty, absolute ("/", "\"), any ':' (drive letters, streams),
// a ".." component, or a component ending in '.' or ' '. Empty and "." components
// are dropped. A valid path is rewritten in place with single separators and must
// be 1 to 5999 characters long.
bool checkTarEntryPath(std::string& path, char separator = '\\');
