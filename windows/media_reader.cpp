/*
 * Reads the MediaBlock that follows the last section of a PE image through a MediaFile, which
 * holds the handle, the file size and a position kept in step with the handle. Every read goes
 * through readExactly, which advances position by the bytes actually read. String lengths are
 * checked against the bytes left in the file before any buffer is sized. readMediaHeader finds and
 * checks the block header. The count-prefixed entry readers then each read a list starting at the
 * current position, and each stops at its first error and returns it.
 */
#include "media_reader.h"
#include "media_block_format.h"
#include "messages.h"
#include "native_log.h"

// The final return covers values outside the enum, such as a cast integer.
const wchar_t* mediaErrorText(MediaError error) {
    switch (error) {
    case MediaError::None: return L"";
    case MediaError::Magic: return L"Internal Error: magic";
    case MediaError::ReadInt: return L"Internal Error: readInt";
    case MediaError::ReadLong: return L"Internal Error: readLong";
    case MediaError::ReadShort: return L"Internal Error: readShort";
    case MediaError::ReadString: return L"Internal Error: readString";
    case MediaError::ReadWString: return L"Internal Error: readWString";
    case MediaError::Open: return L"Error opening media file.";
    }
    return L"";
}

bool openMediaFile(const wchar_t* path, MediaFile& file) {
    file.handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    // Closing on this failure leaves the handle at INVALID_HANDLE_VALUE, so callers do not need to
    // close a file that failed to open.
    if (!GetFileSizeEx(file.handle, &size)) {
        closeMediaFile(file);
        return false;
    }
    file.size = static_cast<uint64_t>(size.QuadPart);
    file.position = 0;
    return true;
}

void closeMediaFile(MediaFile& file) {
    if (file.handle != INVALID_HANDLE_VALUE)
        CloseHandle(file.handle);
    file.handle = INVALID_HANDLE_VALUE;
}

bool seekMediaFile(MediaFile& file, uint64_t position) {
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file.handle, target, nullptr, FILE_BEGIN))
        return false;
    // position changes only after a successful seek, so after a failed seek it still matches the
    // handle.
    file.position = position;
    return true;
}

// Reads exactly count bytes; false on a failed or short read (bytesRead tells how many).
static bool readExactly(MediaFile& file, void* buffer, DWORD count, DWORD& bytesRead) {
    bytesRead = 0;
    char* out = static_cast<char*>(buffer);
    while (bytesRead < count) {
        DWORD got = 0;
        if (!ReadFile(file.handle, out + bytesRead, count - bytesRead, &got, nullptr) || got == 0) {
            // The partial byte count is added even on failure, so position still matches the
            // handle after a short read.
            file.position += bytesRead;
            return false;
        }
        bytesRead += got;
    }
    file.position += bytesRead;
    return true;
}

static bool readLittleEndian(MediaFile& file, void* value, DWORD size, bool logBytes) {
    DWORD bytesRead = 0;
    if (readExactly(file, value, size, bytesRead))
        return true;
    // The error code is read right after the failed read and before any logging call runs.
    DWORD error = GetLastError();
    if (logBytes)
        logMessage(L"error %d %d\n", static_cast<int>(error), static_cast<int>(bytesRead));
    else
        logMessage(L"error %d\n", static_cast<int>(error));
    return false;
}

// Windows on every supported processor is little-endian, so the bytes are the value.
MediaError readInt(MediaFile& file, int32_t& value) {
    return readLittleEndian(file, &value, 4, true) ? MediaError::None : MediaError::ReadInt;
}

MediaError readLong(MediaFile& file, int64_t& value) {
    return readLittleEndian(file, &value, 8, false) ? MediaError::None : MediaError::ReadLong;
}

MediaError readShort(MediaFile& file, int16_t& value) {
    return readLittleEndian(file, &value, 2, false) ? MediaError::None : MediaError::ReadShort;
}

// A count below zero is as wrong as a cut file.
static MediaError readCount(MediaFile& file, int32_t& count) {
    MediaError error = readInt(file, count);
    if (error == MediaError::None && count < 0) {
        // The logged position is just past the 4-byte count.
        logMessage(L"invalid count %d at %I64d\n", count, static_cast<long long>(file.position));
        return MediaError::ReadInt;
    }
    return error;
}

// This clamps to 0 when position is at or past the end, so a later comparison never underflows.
static uint64_t bytesLeft(const MediaFile& file) {
    return file.position < file.size ? file.size - file.position : 0;
}

// Reads a count and checks it against the rest of the file before anything is allocated.
static MediaError readCheckedLength(MediaFile& file, int32_t& length, bool wide) {
    MediaError error = readInt(file, length);
    if (error != MediaError::None)
        return error;
    // bytesLeft is measured after the 4-byte length has been read. With 6 bytes left, a length of
    // 10 fails. For a wide string, a length of 7 fails because it is odd.
    if (length < 0 || static_cast<uint64_t>(length) > bytesLeft(file) || (wide && length % 2 != 0)) {
        logMessage(L"invalid length %d at %I64d\n", length, static_cast<long long>(file.position));
        return wide ? MediaError::ReadWString : MediaError::ReadString;
    }
    return MediaError::None;
}

MediaError readString(MediaFile& file, std::string& value) {
    int32_t length = 0;
    MediaError error = readCheckedLength(file, length, false);
    if (error != MediaError::None)
        return error;
    // Resizing before the read gives readExactly room for exactly length bytes. A zero length
    // gives an empty string and skips the read.
    value.resize(static_cast<size_t>(length));
    DWORD bytesRead = 0;
    if (length > 0 && !readExactly(file, value.data(), static_cast<DWORD>(length), bytesRead)) {
        logMessage(L"error %d\n", static_cast<int>(GetLastError()));
        return MediaError::ReadString;
    }
    return MediaError::None;
}

MediaError readWString(MediaFile& file, std::wstring& value) {
    int32_t length = 0;
    MediaError error = readCheckedLength(file, length, true);
    if (error != MediaError::None)
        return error;
    // The length is in bytes and wchar_t is 2 bytes on Windows. A 12-byte length becomes 6
    // characters, which fill the buffer exactly.
    value.resize(static_cast<size_t>(length) / 2);
    DWORD bytesRead = 0;
    if (length > 0 && !readExactly(file, value.data(), static_cast<DWORD>(length), bytesRead)) {
        logMessage(L"error %d\n", static_cast<int>(GetLastError()));
        return MediaError::ReadWString;
    }
    return MediaError::None;
}

MediaError skipString(MediaFile& file) {
    int32_t length = 0;
    MediaError error = readCheckedLength(file, length, false);
    if (error != MediaError::None)
        return error;
    // The length has already been checked against bytesLeft, so the target is at most the file
    // size.
    if (!seekMediaFile(file, file.position + static_cast<uint64_t>(length)))
        return MediaError::ReadString;
    return MediaError::None;
}

// The block starts where the raw data of the last section header ends.
MediaError locateMediaBlock(MediaFile& file) {
    int32_t peHeader = 0, rawSize = 0, rawPointer = 0;
    int16_t sectionCount = 0, optionalHeaderSize = 0;
    MediaError error;
    seekMediaFile(file, 60);
    if ((error = readInt(file, peHeader)) != MediaError::None)
        return error;
    seekMediaFile(file, static_cast<uint32_t>(peHeader) + 6ull);
    if ((error = readShort(file, sectionCount)) != MediaError::None)
        return error;
    seekMediaFile(file, static_cast<uint32_t>(peHeader) + 20ull);
    if ((error = readShort(file, optionalHeaderSize)) != MediaError::None)
        return error;
    // The unsigned casts keep a large 16-bit field from turning into a negative offset.
    uint64_t sizeField = static_cast<uint32_t>(peHeader) + static_cast<uint64_t>(static_cast<uint16_t>(optionalHeaderSize)) +
                         40ull * static_cast<uint16_t>(sectionCount);
    seekMediaFile(file, sizeField);
    if ((error = readInt(file, rawSize)) != MediaError::None)
        return error;
    seekMediaFile(file, sizeField + 4);
    if ((error = readInt(file, rawPointer)) != MediaError::None)
        return error;
    // The block starts at PointerToRawData plus SizeOfRawData of the last section.
    seekMediaFile(file, static_cast<uint64_t>(static_cast<uint32_t>(rawPointer)) + static_cast<uint32_t>(rawSize));
    return MediaError::None;
}

MediaError readMediaHeader(MediaFile& file) {
    MediaError error = locateMediaBlock(file);
    if (error != MediaError::None)
        return error;
    int32_t magic = 0, verifyFlag = 0, crc = 0;
    int64_t coveredLength = 0;
    if ((error = readInt(file, magic)) != MediaError::None)
        return error;
    // The magic is compared as unsigned because it was read into an int32_t.
    if (static_cast<uint32_t>(magic) != MEDIA_MAGIC)
        return MediaError::Magic;
    // These three fields, with the magic, make up the 20 header bytes. They are read here only to
    // move the position to the configuration count, and their values are not used.
    if ((error = readInt(file, verifyFlag)) != MediaError::None ||
        (error = readInt(file, crc)) != MediaError::None ||
        (error = readLong(file, coveredLength)) != MediaError::None)
        return error;
    return MediaError::None;
}

MediaError readConfigEntries(MediaFile& file, std::map<int32_t, std::string>* values) {
    int32_t count = 0;
    MediaError error = readCount(file, count);
    for (int32_t i = 0; error == MediaError::None && i < count; ++i) {
        int32_t id = 0;
        if ((error = readInt(file, id)) != MediaError::None)
            break;
        // With no map, each string is skipped by a seek, so nothing is allocated.
        if (!values) {
            error = skipString(file);
            continue;
        }
        std::string value;
        if ((error = readString(file, value)) == MediaError::None)
            (*values)[id] = std::move(value);
    }
    return error;
}

static MediaError readWideEntries(MediaFile& file, std::map<int32_t, std::wstring>* messages) {
    int32_t count = 0;
    MediaError error = readCount(file, count);
    for (int32_t i = 0; error == MediaError::None && i < count; ++i) {
        int32_t id = 0;
        // With messages null, the text is still read so that the position moves past each entry.
        std::wstring text;
        if ((error = readInt(file, id)) == MediaError::None &&
            (error = readWString(file, text)) == MediaError::None && messages)
            (*messages)[id] = std::move(text);
    }
    return error;
}

MediaError readMessageEntries(MediaFile& file, std::map<int32_t, std::wstring>& messages) {
    return readWideEntries(file, &messages);
}

MediaError readLanguageBlocks(MediaFile& file, const std::string& locale,
                              std::map<int32_t, std::wstring>& messages) {
    int32_t count = 0;
    MediaError error = readCount(file, count);
    for (int32_t i = 0; error == MediaError::None && i < count; ++i) {
        std::string code;
        if ((error = readString(file, code)) != MediaError::None)
            break;
        // Blocks that do not match are read and thrown away. Each matching block overwrites ids
        // set by earlier matches or by the default messages.
        error = readWideEntries(file, languageCodeMatches(code, locale) ? &messages : nullptr);
    }
    return error;
}
