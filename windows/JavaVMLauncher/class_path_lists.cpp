/*
 * Builds ";"-terminated 8-bit path lists for the class path and the module path, always appending
 * to the caller's string. appendConfiguredPathList reads a configured list and splits it at ';'.
 * For each typed entry it appends an absolute path, the jars and zips of a scanned directory, or
 * an environment variable's value, and it stops at the first required entry that was not found.
 * appendExpandedPathList handles directive values whose "dir\*" pieces are expanded through
 * appendArchivesInDirectory, and appendRuntimeJarEntry adds the runtime jar.
 */
#include "class_path_lists.h"

#include <vector>

#include "environment_access.h"
#include "message_ids.h"
#include "native_log.h"
#include "path_text.h"
#include "paths.h"
#include "variable_expansion.h"

namespace {

// Empty pieces are dropped: "a;;b;" yields "a" and "b", and "" yields nothing.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) pieces.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The value of an E entry; found only for an existing, non-empty variable.
bool appendEnvironmentEntry(std::string& out, const std::string& name, bool* variableMissing) {
    // A variable that exists but is empty reports variableMissing false yet not found, so a
    // required E entry fails with MSG_PATH_ENTRY_MISSING rather than MSG_PATH_ENV_VAR_MISSING.
    std::optional<std::string> value = readEnvironmentVariable(name.c_str());
    *variableMissing = !value;
    if (!value || value->empty()) return false;
    std::string text = *value;
    // One pair of surrounding quotes is stripped: "\"C:\\lib\"" becomes C:\lib; a lone '"' is too
    // short and is kept.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    // A quoted empty value would put an empty element (the current directory) on the path.
    if (text.empty()) return true;
    out += text;
    // A value that already ends in ';' is not terminated a second time.
    if (text.back() != ';') out += ';';
    return true;
}

}  // namespace

bool appendArchivesInDirectory(std::string& out, const std::string& directory, const char* extension,
                               const VmLaunchSettings& settings) {
    // A missing directory counts as not found; an existing directory with no matching files still
    // returns true.
    if (!fileExists(directory.c_str())) return false;
    std::vector<std::string> names;
    listFilesWithExtension(directory.c_str(), extension, names);
    // Real extensions only (listFilesWithExtension): an 8.3 alias lets "x.jar_old" match "*.jar".
    for (const std::string& name : names) {
        out += makeAbsoluteAgainst(directory + "\\" + name, settings.launcher.directory);
        out += ';';
    }
    return true;
}

std::optional<PathListFailure> appendConfiguredPathList(const VmLaunchSettings& settings, int configId,
                                                        std::string& out) {
    const std::string list = configText(settings, configId);
    logMessage(L"entry %hs", list.c_str());
    std::vector<std::string> entries;
    for (std::string& piece : splitList(list))
        if (piece.size() > 1) entries.push_back(std::move(piece));
    logMessage(L"entries %d", static_cast<int>(entries.size()));
    const bool modulePath = configId == CFG_MODULE_PATH;

    for (const std::string& entry : entries) {
        const char type = entry[0];
        // Any character other than '1' makes the entry optional.
        const bool required = entry[1] == '1';
        std::string value = entry.substr(2);
        expandVariables(value, settings);
        bool found = false;
        bool variableMissing = false;
        // On the module path an S directory is added as one entry instead of being scanned.
        if (type == 'A' || type == 'D' || (type == 'S' && modulePath)) {
            std::string absolute = makeAbsoluteListAgainst(value, settings.launcher.directory);
            // A and D entries are appended even when they do not exist; found only decides whether
            // a required entry fails.
            out += absolute;
            out += ';';
            found = fileExists(absolute.c_str());
        } else if (type == 'S') {
            std::string directory = makeAbsoluteListAgainst(value, settings.launcher.directory);
            found = appendArchivesInDirectory(out, directory, "jar", settings);
            // Zips are listed only when the directory exists, and always after its jars.
            if (found) appendArchivesInDirectory(out, directory, "zip", settings);
        } else if (type == 'E') {
            found = appendEnvironmentEntry(out, value, &variableMissing);
        }
        // Unknown type letters leave found false, so a required one always fails; anything
        // appended before the failure stays in out.
        if (required && !found) {
            if (type == 'E' && variableMissing) return PathListFailure{MSG_PATH_ENV_VAR_MISSING, value};
            return PathListFailure{MSG_PATH_ENTRY_MISSING, value};
        }
    }
    return std::nullopt;
}

void appendExpandedPathList(std::string& out, const std::string& list, const VmLaunchSettings& settings) {
    for (const std::string& piece : splitList(list)) {
        // "lib\*" (size 5) gives directory "lib"; a piece such as "lib*" or "\*" is not a wildcard
        // and is appended as it is.
        const bool wildcard = piece.size() >= 3 && piece.back() == '*' &&
                              (piece[piece.size() - 2] == '\\' || piece[piece.size() - 2] == '/');
        if (wildcard) {
            std::string directory = makeAbsoluteListAgainst(piece.substr(0, piece.size() - 2),
                                                            settings.launcher.directory);
            // A missing wildcard directory adds nothing and raises no failure.
            appendArchivesInDirectory(out, directory, "jar", settings);
            appendArchivesInDirectory(out, directory, "zip", settings);
        } else {
            out += piece;
            out += ';';
        }
    }
}

void appendRuntimeJarEntry(std::string& out, const std::string& extractionDirectory) {
    out += extractionDirectory;
    // The check looks at out as a whole, not only at the extraction directory: "C:\x" becomes
    // "C:\x\qvlruntime.jar;".
    if (out.empty() || out.back() != '\\') out += '\\';
    out += "qvlruntime.jar;";
}
