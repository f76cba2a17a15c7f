// Writes the MediaBlock that the installer builder appends to a stripped launcher:
// header, configuration strings, messages, language blocks, included files and the
// installer's own data. Portable C++ (no system headers), so test programs and the
// command-line tool share it. The defaults make a valid block; the fault fields make
// the broken ones the launcher must reject.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "../windows/media_block_format.h"

struct MediaConfigEntry {
    int32_t id = 0;
    std::string value;                     // 8-bit text, integers as decimal text
    std::optional<int32_t> rawLength;      // written instead of value.size()
};

struct MediaMessageEntry {
    int32_t id = 0;
    std::u16string text;
    std::optional<int32_t> rawByteCount;   // written instead of 2 * text.size()
};

struct MediaLanguageBlock {
    std::string code;                      // "", "de", "de_AT", ...
    std::vector<MediaMessageEntry> entries;
    std::optional<int32_t> rawCount;
};

struct MediaIncludedFile {
    std::string name;                      // relative name, "lib\\x.jar"
    std::string content;
    std::optional<int64_t> rawSize;        // written instead of content.size()
};

struct MediaBlockSpec {
    std::vector<MediaConfigEntry> config;
    std::vector<MediaMessageEntry> messages;
    std::vector<MediaLanguageBlock> languages;
    std::vector<MediaIncludedFile> includedFiles;
    // Adds CFG_INCLUDED_FILE_COUNT and CFG_INCLUDED_FILE_NAMES for includedFiles after
    // the other configuration entries (when there are included files).
    bool describeIncludedFiles = true;
    std::string installerData;

    // Faults.
    uint32_t magic = MEDIA_MAGIC;
    int32_t verifyFlag = 1;
    std::optional<uint32_t> crc;             // default: CRC-32 of the covered bytes
    std::optional<int64_t> coveredLength;    // default: every byte after the header
    std::optional<int32_t> rawConfigCount;
    std::optional<int32_t> rawMessageCount;
    std::optional<int32_t> rawLanguageCount;
    std::optional<uint64_t> cutAt;           // keep only this many bytes of the block
    std::vector<uint64_t> flipAt;            // block offsets whose byte is inverted
};

void addConfig(MediaBlockSpec& spec, int32_t id, const std::string& value);
void addConfig(MediaBlockSpec& spec, int32_t id, long long value);
void addMessage(MediaBlockSpec& spec, int32_t id, const std::u16string& text);

// The standard reflected CRC-32 (zlib, PKZIP); crc32Update starts from 0.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length);

// The block's bytes with every fault applied. When no coveredLength is given the CRC
// covers all bytes after the header; with one, it covers that many (as far as they exist).
std::string buildMediaBlock(const MediaBlockSpec& spec);

// Where the last section of a PE image ends, read as the launcher reads it. False
// with a reason when the image is too short to tell.
bool findImageEnd(const std::string& image, uint64_t& end, std::string& error);

// launcher followed by the block; refuses an image with data after its last section.
bool appendMediaBlock(const std::string& launcher, const MediaBlockSpec& spec,
                      std::string& out, std::string& error);
bool writeLauncherWithBlock(const std::filesystem::path& launcher, const std::filesystem::path& output,
                            const MediaBlockSpec& spec, std::string& error);
