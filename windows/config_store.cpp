/*
 * Holds the configuration strings and messages read from the data block appended to the launcher,
 * and extracts the included files stored after them. loadConfig fills the string map. loadMessages
 * reads the block again through the messages and language blocks and records where the included
 * files begin. extractIncludedFiles seeks to that position and records where it stopped. After
 * start-up the getters only read the map, and the conversions write into per-thread buffers.
 */
#include "config_store.h"
#include <windows.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include "errors.h"
#include "extraction_dirs.h"
#include "included_files.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "media_reader.h"
#include "messages.h"
#include "native_log.h"

namespace {

// Filled on the main thread during start-up, read-only afterwards.
std::map<int32_t, std::string> configStrings;
// Set by loadMessagesFrom and read by extractIncludedFilesFrom, so extraction must come after the
// messages are loaded.
uint64_t includedFilesPosition = 0;
// The position just after the last extracted file. It is set only when an extraction runs through
// every name without an error or a cancel.
uint32_t unextractedPosition = 0;

// Per thread: the worker, the JVM thread and the natives all convert.
thread_local std::wstring wideConversion;
thread_local std::string narrowConversion;

const std::string* findConfigString(int id) {
    auto found = configStrings.find(id);
    return found == configStrings.end() ? nullptr : &found->second;
}

void openLauncherFile(const wchar_t* path, MediaFile& file) {
    if (!openMediaFile(path, file)) {
        DWORD error = GetLastError();
        logError(L"Could not open %p %d %ls", file.handle, static_cast<int>(error), path);
        fatalError(L"Error opening media file.");
    }
}

void failOnMediaError(MediaError error) {
    if (error != MediaError::None)
        fatalError(mediaErrorText(error));
}

} // namespace

void loadConfigFrom(const wchar_t* path) {
    MediaFile file;
    openLauncherFile(path, file);
    failOnMediaError(readMediaHeader(file));
    failOnMediaError(readConfigEntries(file, &configStrings));
    closeMediaFile(file);
}

void loadConfig() {
    loadConfigFrom(getLauncherPathW());
}

void loadMessagesFrom(const wchar_t* path, const ArgumentList* arguments) {
    MediaFile file;
    openLauncherFile(path, file);
    failOnMediaError(readMediaHeader(file));
    // The header and the config entries are read again with no map to fill, because the messages
    // are read after them.
    failOnMediaError(readConfigEntries(file, nullptr));
    std::map<int32_t, std::wstring> messages;
    failOnMediaError(readMessageEntries(file, messages));
    std::string locale;
    detectLanguage(arguments, locale);
    selectLocale(locale);
    failOnMediaError(readLanguageBlocks(file, locale, messages));
    setMessageTable(std::move(messages));
    // The position reached after the language blocks is where the included files start.
    includedFilesPosition = file.position;
    closeMediaFile(file);
    // getConfigInt reads the map that loadConfig filled, so loadConfig must run first. Any type
    // other than 1 or 5 turns error dialogs off.
    long type = getConfigInt(CFG_EXECUTABLE_TYPE);
    if (type != 1 && type != 5)
        disableErrorDialogs();
}

void loadMessages(const ArgumentList* arguments) {
    loadMessagesFrom(getLauncherPathW(), arguments);
}

int extractIncludedFilesFrom(const wchar_t* path, bool createDirectory) {
    logMessage(L"extracting files");
    long count = getConfigInt(CFG_INCLUDED_FILE_COUNT);
    logMessage(L"Included files: %d", static_cast<int>(count));
    if (count == 0) {
        if (createDirectory)
            launcherContext.extractionDirectory.clear();
        return 0;
    }
    if (createDirectory)
        createExtractionDirectory();

    MediaFile file;
    openLauncherFile(path, file);
    seekMediaFile(file, includedFilesPosition);

    std::string names;
    appendConfigString(CFG_INCLUDED_FILE_NAMES, names);
    size_t start = 0;
    for (long index = 0; index < count; ++index) {
        // Empty names between semicolons are skipped, and a list with fewer names than the count
        // ends the loop early. For ";a.txt;;lib\b.dll" the names are "a.txt" and "lib\b.dll".
        start = names.find_first_not_of(';', start);
        if (start == std::string::npos)
            break;
        size_t end = names.find(';', start);
        std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end;

        std::string target = launcherContext.extractionDirectory + "\\" + name;
        size_t lastSeparator = target.rfind('\\');
        // Only the file's own directory is created, and only one level of it. An existing
        // directory is accepted, and other failures are only logged.
        if (name.find('\\') != std::string::npos) {
            std::string directory = target.substr(0, lastSeparator + 1);
            logMessage(L"creating directory %hs", directory.c_str());
            if (!CreateDirectoryA(directory.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                logError(L"failed to create directory %hs", directory.c_str());
        }
        int result = extractIncludedFile(file, target.c_str());
        if (result != 0) {
            logError(L"Failed to extract %hs", target.c_str());
            closeMediaFile(file);
            return result;
        }
        // A cancel returns 0, like success, but leaves unextractedPosition unchanged.
        if (isCancelled()) {
            closeMediaFile(file);
            return 0;
        }
        if (start == std::string::npos)
            break;
    }
    // The position has to fit the 32-bit unextractedPosition, so a larger one is fatal.
    if (file.position > UINT32_MAX) {
        closeMediaFile(file);
        fatalError(L"Internal Error: installer data begins beyond 4 GiB");
    }
    unextractedPosition = static_cast<uint32_t>(file.position);
    closeMediaFile(file);
    logMessage(L"extracting files done");
    return 0;
}

int extractIncludedFiles(bool createDirectory) {
    return extractIncludedFilesFrom(getLauncherPathW(), createDirectory);
}

// Copies a value into a caller's buffer of 8-bit or wide characters (each byte widened
// to the unit of the same value), cut at size - 1 and always terminated.
template <class Char>
static int copyConfigString(int id, Char* buffer, int size) {
    // For example, the value "abc" with size 3 is cut to "ab" and the function returns 2. A
    // missing id writes an empty string and returns 0, and a size of 0 writes nothing.
    if (size <= 0)
        return 0;
    const std::string* value = findConfigString(id);
    if (!value) {
        buffer[0] = 0;
        return 0;
    }
    int length = static_cast<int>(value->size());
    if (length > size - 1) {
        logMessage(L"ERROR: config string %d truncated (%d %d)", id, size, length);
        length = size - 1;
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = static_cast<Char>(static_cast<unsigned char>((*value)[static_cast<size_t>(i)]));
    buffer[length] = 0;
    return length;
}

int getConfigString(int id, char* buffer, int size) { return copyConfigString(id, buffer, size); }

int getConfigStringW(int id, wchar_t* buffer, int size) { return copyConfigString(id, buffer, size); }

long getConfigInt(int id) {
    if (!findConfigString(id))
        return 0;
    static thread_local char buffer[6000];
    getConfigString(id, buffer, sizeof buffer);
    // strtol stops at the first non-digit, so "42x" gives 42, and text with no leading number
    // gives 0.
    return strtol(buffer, nullptr, 10);
}

char* dupConfigString(int id) {
    const std::string* value = findConfigString(id);
    // A missing id gives a copy of "" rather than null.
    return _strdup(value ? value->c_str() : "");
}

void appendConfigString(int id, std::string& out) {
    // Appending through c_str() stops at the first NUL inside a value.
    if (const std::string* value = findConfigString(id))
        out += value->c_str();
}

void appendConfigStringW(int id, std::wstring& out) {
    if (const std::string* value = findConfigString(id))
        out += widenToSharedBuffer(value->c_str());
}

bool hasConfigString(int id) {
    return findConfigString(id) != nullptr;
}

uint32_t getUnextractedPosition() {
    return unextractedPosition;
}

uint64_t getIncludedFilesPosition() {
    return includedFilesPosition;
}

const wchar_t* widenToSharedBuffer(const char* text) {
    wideConversion.clear();
    if (text) {
        size_t length = strlen(text);
        wideConversion.resize(length);
        for (size_t i = 0; i < length; ++i)
            wideConversion[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
    return wideConversion.c_str();
}

const char* narrowToSharedBuffer(const wchar_t* text) {
    narrowConversion.clear();
    if (text) {
        size_t length = wcslen(text);
        narrowConversion.resize(length);
        for (size_t i = 0; i < length; ++i) {
            // A single unit above 0xFF empties the whole result, so L"a\x100" narrows to "".
            if (text[i] > 0xFF) {
                narrowConversion.clear();
                break;
            }
            narrowConversion[i] = static_cast<char>(text[i]);
        }
    }
    return narrowConversion.c_str();
}
