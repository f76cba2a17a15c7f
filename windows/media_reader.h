// Bounded sequential reads of the MediaBlock. Every count and length is checked
// against what is left of the file before anything is allocated; the functions
// report failures instead of ending the process, so the parsing can be tested.
#pragma once
#include <windows.h>
#include <cstdint>
#include <map>
#include <string>

struct MediaFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    uint64_t position = 0;
};

// Which read failed; each has its own internal error text.
enum class MediaError { None, Magic, ReadInt, ReadLong, ReadShort, ReadString, ReadWString, Open };

// "Internal Error: readInt" etc.; "Error opening media file." for Open.
const wchar_t* mediaErrorText(MediaError error);

// Opens a file for reading with read and write sharing.
bool openMediaFile(const wchar_t* path, MediaFile& file);
void closeMediaFile(MediaFile& file);
bool seekMediaFile(MediaFile& file, uint64_t position);

MediaError readInt(MediaFile& file, int32_t& value);
MediaError readLong(MediaFile& file, int64_t& value);
MediaError readShort(MediaFile& file, int16_t& value);
MediaError readString(MediaFile& file, std::string& value);
MediaError readWString(MediaFile& file, std::wstring& value);
MediaError skipString(MediaFile& file);

// Moves to the block start: the end of the last section of the image.
MediaError locateMediaBlock(MediaFile& file);
// Block start, magic check and the three header fields; leaves the file at the
// configuration count.
MediaError readMediaHeader(MediaFile& file);
// Reads the configuration entries; a later id replaces an earlier one. With
// values null the entries are skipped.
MediaError readConfigEntries(MediaFile& file, std::map<int32_t, std::string>* values);
// Reads the default messages and the language blocks; the blocks whose code matches
// the locale replace messages in file order.
MediaError readMessageEntries(MediaFile& file, std::map<int32_t, std::wstring>& messages);
MediaError readLanguageBlocks(MediaFile& file, const std::string& locale,
                              std::map<int32_t, std::wstring>& messages);
