/*
 * Checks and normalises one archive entry path. It splits on either slash, drops empty and "."
 * components, rejects the forms the header lists, and joins what remains with the given separator.
 * Example: "a//./b/c" with '\\' becomes "a\b\c".
 */
#include "tar_entry_path.h"

#include <string_view>
#include <utility>

bool checkTarEntryPath(std::string& path, char separator) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.find(':') != std::string::npos) return false;

    std::string result;
    result.reserve(path.size());
    size_t start = 0;
    // "<=" lets the component after the last separator be visited; start then passes the end and
    // the loop stops.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        std::string_view component(path.data() + start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return false;
        char last = component.back();
        if (last == '.' || last == ' ') return false;
        if (!result.empty()) result += separator;
        result += component;
    }
    if (result.empty() || result.size() > TAR_MAX_PATH_LENGTH) return false;
    path = std::move(result);
    return true;
}
