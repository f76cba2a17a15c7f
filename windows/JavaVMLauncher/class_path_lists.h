// Class path and module path entries: configured lists, "-classpath" directive values
// and the runtime jar, each appended as ";"-terminated 8-bit entries.
#pragma once
#include <optional>
#include <string>

#include "vm_launch_settings.h"

// A required entry that was not found: the message to end the launch with and its
// "{0}" (the variable name, or the expanded entry before it was made absolute).
struct PathListFailure {
    int messageId;
    std::string detail;
};

// configId: CFG_CLASS_PATH or CFG_MODULE_PATH. Entries: type letter A (archive),
// D (directory), E (environment variable holding a path list) or S (directory to
// scan), "1" for required, then the value.
std::optional<PathListFailure> appendConfiguredPathList(const VmLaunchSettings& settings, int configId,
                                                        std::string& out);
// Every "<directory>\*.<extension>" name whose real extension is the given one, made
// absolute; false when the directory does not exist.
bool appendArchivesInDirectory(std::string& out, const std::string& directory, const char* extension,
                               const VmLaunchSettings& settings);
// A directive value: "dir\*" and "dir/*" pieces become the jars and zips of dir, any
// other piece is appended as it is.
void appendExpandedPathList(std::string& out, const std::string& list, const VmLaunchSettings& settings);
// "<extraction directory>\qvlruntime.jar;".
void appendRuntimeJarEntry(std::string& out, const std::string& extractionDirectory);
