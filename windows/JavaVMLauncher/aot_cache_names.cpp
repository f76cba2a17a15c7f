/*
 * Derives AOT cache file names from a base path, the launcher's build id, the Java version and a
 * checksum of the runtime's home directory, and recognizes older files of the same base so they
 * can be removed. Case is ignored only for ASCII letters.
 */
#include "aot_cache_names.h"

#include "version_numbers.h"

namespace {

// Only A to Z are folded; every other character compares exactly.
wchar_t lowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Compares b against a from offset on; false when a is too short to hold it.
bool equalsIgnoringCase(const std::wstring& a, size_t offset, const std::wstring& b) {
    if (a.size() < offset + b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (lowerAscii(a[offset + i]) != lowerAscii(b[i])) return false;
    return true;
}

// Widens byte by byte; the callers pass only digits and dots.
std::wstring asciiWide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

uint32_t fnv1a32(const std::string& bytes) {
    // Each byte is XORed in, then the hash is multiplied by the FNV prime with 32-bit wraparound;
    // an empty string returns the start value.
    uint32_t hash = 2166136261u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool isAotCapableVersion(const std::string& versionText) {
    return majorJavaVersion(parseVersionNumbers(versionText)) >= 25;
}

std::string aotVersionPart(const std::string& versionText) {
    std::string part;
    std::vector<int32_t> numbers = parseVersionNumbers(versionText);
    // Fewer numbers give fewer parts: "25" gives "25", and a version with no numbers gives an
    // empty part.
    for (size_t i = 0; i < numbers.size() && i < 3; ++i) {
        if (i > 0) part += '.';
        part += std::to_string(numbers[i]);
    }
    return part;
}

std::wstring defaultAotCacheName(const std::wstring& launcherFileName) {
    // Requires more than four characters, so "App.EXE" gives "App" while a name that is only
    // ".exe" stays as it is.
    if (launcherFileName.size() > 4 && equalsIgnoringCase(launcherFileName, launcherFileName.size() - 4, L".exe"))
        return launcherFileName.substr(0, launcherFileName.size() - 4);
    return launcherFileName;
}

std::wstring aotCacheFileName(const std::wstring& basePath, const std::wstring& buildId,
                              const std::string& versionText, const std::string& jvmHome) {
    return basePath + L"-" + buildId + L"-" + asciiWide(aotVersionPart(versionText)) + L"-" +
           asciiWide(std::to_string(fnv1a32(jvmHome))) + L".aot";
}

std::wstring aotCacheDirectory(const std::wstring& basePath) {
    size_t separator = basePath.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : basePath.substr(0, separator);
}

bool isStaleAotFileName(const std::wstring& fileName, const std::wstring& baseName) {
    const std::wstring prefix = baseName + L"-";
    // The length check keeps prefix and suffix from overlapping: for base "App", "App-.aot"
    // matches, while "App-x.jar" and "App.aot" do not.
    return fileName.size() >= prefix.size() + 4 && equalsIgnoringCase(fileName, 0, prefix) &&
           equalsIgnoringCase(fileName, fileName.size() - 4, L".aot");
}
