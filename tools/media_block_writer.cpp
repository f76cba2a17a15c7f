/*
 * Serializes a MediaBlockSpec into the byte layout the launcher reads and appends it to a PE image
 * whose last section ends at the end of the file. buildMediaBlock writes a header with zeroed
 * checksum fields, then configuration entries, messages, language blocks, XOR-masked included
 * files and the installer data, and patches the CRC-32 and covered length in last. The fault
 * fields replace computed counts, lengths and checksums, and byte flips and the cut come after the
 * checksum so that they stay detectable. writeLauncherWithBlock reads the launcher, uses
 * findImageEnd to confirm nothing follows its last section, and writes image then block.
 */
#include "media_block_writer.h"
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include "../windows/config_ids.h"

namespace {

// Little-endian: -1 becomes FF FF FF FF and 0x01020304 becomes 04 03 02 01.
void putInt32(std::string& out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void putInt64(std::string& out, int64_t value) {
    uint64_t bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// A raw length replaces only the prefix; the bytes of value are written in full, so a reader meets
// a length that disagrees with the data.
void putString(std::string& out, const std::string& value, std::optional<int32_t> rawLength) {
    putInt32(out, rawLength ? *rawLength : static_cast<int32_t>(value.size()));
    out += value;
}

// Each UTF-16 unit goes low byte first after a byte-count prefix: u"Hi" gives 04 00 00 00 48 00 69
// 00.
void putWString(std::string& out, const std::u16string& text, std::optional<int32_t> rawByteCount) {
    putInt32(out, rawByteCount ? *rawByteCount : static_cast<int32_t>(2 * text.size()));
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

void putMessages(std::string& out, const std::vector<MediaMessageEntry>& entries, std::optional<int32_t> rawCount) {
    putInt32(out, rawCount ? *rawCount : static_cast<int32_t>(entries.size()));
    for (const MediaMessageEntry& entry : entries) {
        putInt32(out, entry.id);
        putWString(out, entry.text, entry.rawByteCount);
    }
}

// Reads size bytes little-endian at offset with no bounds check; findImageEnd checks the image
// length before each read.
uint32_t readUint(const std::string& data, uint64_t offset, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
    return value;
}

// Built once on first use; each entry is its byte value run through eight shift-and-XOR rounds.
const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

void addConfig(MediaBlockSpec& spec, int32_t id, const std::string& value) {
    spec.config.push_back({id, value, std::nullopt});
}

void addConfig(MediaBlockSpec& spec, int32_t id, long long value) {
    addConfig(spec, id, std::to_string(value));
}

void addMessage(MediaBlockSpec& spec, int32_t id, const std::u16string& text) {
    spec.messages.push_back({id, text, std::nullopt});
}

// The inversion at both ends lets calls be chained over consecutive pieces; a zero length returns
// the crc passed in, so crc32Update(0, p, 0) is 0.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length) {
    const auto& table = crcTable();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string buildMediaBlock(const MediaBlockSpec& spec) {
    std::vector<MediaConfigEntry> config = spec.config;
    // The two description entries follow the spec's own entries; names are joined with ';', so
    // files "a" and "lib\\b.jar" give count "2" and names "a;lib\\b.jar".
    if (spec.describeIncludedFiles && !spec.includedFiles.empty()) {
        std::string names;
        for (const MediaIncludedFile& file : spec.includedFiles)
            names += (names.empty() ? "" : ";") + file.name;
        config.push_back({CFG_INCLUDED_FILE_COUNT, std::to_string(spec.includedFiles.size()), std::nullopt});
        config.push_back({CFG_INCLUDED_FILE_NAMES, names, std::nullopt});
    }

    // Reserves room for the file bodies with their 8-byte size fields and the installer data, plus
    // 4096 bytes for header and tables.
    size_t contentSize = spec.installerData.size();
    for (const MediaIncludedFile& file : spec.includedFiles)
        contentSize += file.content.size() + 8;
    std::string block;
    block.reserve(contentSize + 4096);
    putInt32(block, static_cast<int32_t>(spec.magic));
    putInt32(block, spec.verifyFlag);
    // The placeholders keep the header at its final length, so every offset is fixed before the
    // checksum is computed.
    putInt32(block, 0);   // CRC-32 and covered length are filled in below
    putInt64(block, 0);

    putInt32(block, spec.rawConfigCount ? *spec.rawConfigCount : static_cast<int32_t>(config.size()));
    for (const MediaConfigEntry& entry : config) {
        putInt32(block, entry.id);
        putString(block, entry.value, entry.rawLength);
    }
    putMessages(block, spec.messages, spec.rawMessageCount);
    putInt32(block, spec.rawLanguageCount ? *spec.rawLanguageCount : static_cast<int32_t>(spec.languages.size()));
    for (const MediaLanguageBlock& language : spec.languages) {
        putString(block, language.code, std::nullopt);
        putMessages(block, language.entries, language.rawCount);
    }
    for (const MediaIncludedFile& file : spec.includedFiles) {
        // A raw size replaces only the size field; the whole content is still written and then
        // masked byte by byte with the XOR key.
        putInt64(block, file.rawSize ? *file.rawSize : static_cast<int64_t>(file.content.size()));
        size_t start = block.size();
        block += file.content;
        for (size_t i = start; i < block.size(); ++i)
            block[i] = static_cast<char>(block[i] ^ INCLUDED_FILE_XOR_KEY);
    }
    block += spec.installerData;

    // Covered -5 gives a CRC span of 0 and a CRC of 0 while -5 is still stored; a covered length
    // beyond the data is stored as given but the CRC spans only the bytes present.
    uint64_t available = block.size() - MEDIA_HEADER_SIZE;
    int64_t covered = spec.coveredLength ? *spec.coveredLength : static_cast<int64_t>(available);
    uint64_t crcSpan = covered < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(covered), available);
    uint32_t crc = spec.crc ? *spec.crc : crc32Update(0, block.data() + MEDIA_HEADER_SIZE, crcSpan);
    std::string header;
    putInt32(header, static_cast<int32_t>(crc));
    putInt64(header, covered);
    // Offset 8 follows the magic and the verify flag; the 12 replaced bytes are the CRC and the
    // covered length.
    block.replace(8, header.size(), header);

    // Flips come after the checksum, so the stored CRC no longer matches; offsets past the end are
    // ignored, and flipping one offset twice restores the byte.
    for (uint64_t offset : spec.flipAt)
        if (offset < block.size())
            block[offset] = static_cast<char>(~block[offset]);
    // The cut runs last, so a flipped byte beyond it disappears; a cut at or past the length
    // changes nothing.
    if (spec.cutAt && *spec.cutAt < block.size())
        block.resize(*spec.cutAt);
    return block;
}

// Needs "MZ" and 64 bytes to reach the PE header offset stored at 60, then the "PE\0\0" signature
// with its 24-byte file header inside the image.
bool findImageEnd(const std::string& image, uint64_t& end, std::string& error) {
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') {
        error = "not an executable image";
        return false;
    }
    uint64_t peHeader = readUint(image, 60, 4);
    if (peHeader + 24 > image.size() || image.compare(peHeader, 4, std::string("PE\0\0", 4)) != 0) {
        error = "no PE header";
        return false;
    }
    uint64_t sections = readUint(image, peHeader + 6, 2);
    uint64_t optionalHeaderSize = readUint(image, peHeader + 20, 2);
    // In the PE layout the last section header starts at peHeader + 24 + optionalHeaderSize + 40 *
    // (sections - 1), and its raw-data size and file pointer lie 16 and 20 bytes into it, which
    // adds up to this offset; their sum is where that section's data ends in the file.
    uint64_t sizeField = peHeader + optionalHeaderSize + 40 * sections;
    if (sections == 0 || sizeField + 8 > image.size()) {
        error = "section table outside the image";
        return false;
    }
    end = static_cast<uint64_t>(readUint(image, sizeField, 4)) + readUint(image, sizeField + 4, 4);
    return true;
}

// Same check as writeLauncherWithBlock, done in memory; out is left untouched when it fails.
bool appendMediaBlock(const std::string& launcher, const MediaBlockSpec& spec, std::string& out, std::string& error) {
    uint64_t end = 0;
    if (!findImageEnd(launcher, end, error))
        return false;
    if (end != launcher.size()) {
        error = "the last section ends at " + std::to_string(end) + " but the file has " +
                std::to_string(launcher.size()) + " bytes (not a stripped image)";
        return false;
    }
    out = launcher;
    out += buildMediaBlock(spec);
    return true;
}

bool writeLauncherWithBlock(const std::filesystem::path& launcher, const std::filesystem::path& output,
                            const MediaBlockSpec& spec, std::string& error) {
    std::ifstream in(launcher, std::ios::binary);
    if (!in) {
        error = "cannot read " + launcher.string();
        return false;
    }
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t end = 0;
    if (!findImageEnd(image, end, error))
        return false;
    if (end != image.size()) {
        error = "the last section ends at " + std::to_string(end) + " but the file has " +
                std::to_string(image.size()) + " bytes (not a stripped image)";
        return false;
    }
    std::string block = buildMediaBlock(spec);
    // std::ios::trunc replaces any existing output file entirely.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out.write(image.data(), static_cast<std::streamsize>(image.size())) ||
        !out.write(block.data(), static_cast<std::streamsize>(block.size())) || !out.flush()) {
        error = "cannot write " + output.string();
        return false;
    }
    return true;
}
