// Size fields, entry paths and progress positions of the runtime archive reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tar_entry_path.h"
#include "tar_extract.h"
#include "tar_header.h"

namespace {

using namespace std::string_literals;

// One case for parseTarSize; value is compared only when valid is true.
struct SizeCase {
    std::string field;   // shorter fields are padded with NULs to 12 bytes
    bool valid;
    int32_t value;
};

TEST(TarSize, ParsesOctalFieldsAsTarWritesThem) {
    // Each field becomes 12 bytes, the tar size field's width; 17777777777 octal is 2147483647,
    // the largest int32_t, and 20000000000 octal is 2^31, one past it, so it is refused.
    const SizeCase cases[] = {
        {" 0001750 ", true, 1000},         // leading blank, trailing blank and NUL
        {"00000001750", true, 1000},
        {"0001750\0\0\0\0 "s, true, 1000},         // NULs, then a blank
        {"17777777777", true, 2147483647},
        {"            ", true, 0},          // all blanks
        {"", true, 0},                      // all NULs
        {"00000000000", true, 0},
        {"20000000000", false, 0},          // 2 GiB
        {"77777777777", false, 0},
        {"0000001x750", false, 0},          // letter among the digits
        {"00000001758", false, 0},          // not an octal digit
        {"00012 34567", false, 0},          // digits after the trailing fill
        {"-0000001750", false, 0},
        {"\x80\0\0\0\0\0\0\0\0\0\x03\xe8"s, false, 0},   // base-256 form
    };
    for (const auto& c : cases) {
        std::string field = c.field;
        field.resize(12, '\0');
        // Preset to -1 so a valid parse that wrote nothing would show; for refused fields the
        // value is not checked.
        int32_t value = -1;
        EXPECT_EQ(c.valid, parseTarSize(field.data(), field.size(), value)) << '"' << c.field << '"';
        if (c.valid) {
            EXPECT_EQ(c.value, value) << '"' << c.field << '"';
        }
    }
}

TEST(TarHeader, EndBlockMagicAndName) {
    TarHeaderBlock header{};
    // A block of all zero bytes is an end block; one non-zero byte, even the last at offset 511,
    // makes it an ordinary header.
    EXPECT_TRUE(isTarEndBlock(reinterpret_cast<const unsigned char*>(&header)));
    reinterpret_cast<unsigned char*>(&header)[511] = 1;
    EXPECT_FALSE(isTarEndBlock(reinterpret_cast<const unsigned char*>(&header)));

    std::memcpy(header.magic, "ustar", 5);   // POSIX form: "ustar\0"
    EXPECT_TRUE(hasTarMagic(header));
    // Eight bytes from offset 257 cover the 6-byte magic and the 2-byte version that follows it,
    // as GNU tar writes them.
    std::memcpy(reinterpret_cast<char*>(&header) + 257, "ustar  ", 8);   // GNU form
    EXPECT_TRUE(hasTarMagic(header));
    // The magic test is case-sensitive.
    std::memcpy(header.magic, "ustaR", 5);
    EXPECT_FALSE(hasTarMagic(header));

    std::memset(header.name, 'n', sizeof header.name);   // no NUL: all 100 bytes
    EXPECT_EQ(std::string(100, 'n'), tarHeaderName(header));
    header.name[3] = '\0';
    EXPECT_EQ("nnn", tarHeaderName(header));
}

struct PathCase {
    std::string path;
    bool valid;
    std::string result;
};

TEST(TarEntryPath, RefusesUnsafePathsAndNormalisesTheRest) {
    // 2999 + 1 + 2999 = 5999 bytes, the longest path the cases accept; one more byte is refused.
    const std::string longest = std::string(2999, 'a') + "/" + std::string(2999, 'b');   // 5999
    const PathCase cases[] = {
        {"jre/bin/java.dll", true, "jre\\bin\\java.dll"},
        {"./jre/bin", true, "jre\\bin"},
        {".\\jre\\bin\\", true, "jre\\bin"},
        {"a/./b", true, "a\\b"},
        {"a//b", true, "a\\b"},
        {"a\\/b", true, "a\\b"},
        {"..a/b..c/.d", true, "..a\\b..c\\.d"},   // dots inside or in front are fine
        {"./", false, ""},
        {".", false, ""},
        {"././/.", false, ""},
        {"", false, ""},
        {"..", false, ""},
        {"../x", false, ""},
        {"a/../b", false, ""},
        {"a\\..\\b", false, ""},
        {"a/..", false, ""},
        {"...", false, ""},
        {".. ", false, ""},
        {"a/b./c", false, ""},
        {"a/b /c", false, ""},
        {"a/b.", false, ""},
        {"a/b ", false, ""},
        {"/abs", false, ""},
        {"\\abs", false, ""},
        {"a:b", false, ""},
        {"C:x", false, ""},
        {"C:\\x", false, ""},
        {"a/b:stream", false, ""},
        {"\\\\?\\c:\\x", false, ""},
        {"\\\\server\\share\\x", false, ""},
        {longest, true, std::string(2999, 'a') + "\\" + std::string(2999, 'b')},
        {"./" + longest, true, std::string(2999, 'a') + "\\" + std::string(2999, 'b')},   // length counted after clean-up
        {longest + "c", false, ""},   // 6000
        {std::string(6000, 'a'), false, ""},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        bool valid = checkTarEntryPath(path);
        EXPECT_EQ(c.valid, valid) << '"' << c.path.substr(0, 40) << "\" (" << c.path.size() << ")";
        // checkTarEntryPath rewrites the path in place only when it accepts it; a refused path
        // must come back unchanged.
        if (c.valid && valid) {
            EXPECT_EQ(c.result, path);
        } else {
            EXPECT_EQ(c.path, path) << "a refused path stays as it was";
        }
    }
}

TEST(TarEntryPath, JoinsWithTheGivenSeparator) {
    std::string path = "./jre\\lib//rt.jar";
    // The second argument picks the separator used to join the parts; the cases above use the
    // default and get backslashes.
    ASSERT_TRUE(checkTarEntryPath(path, '/'));
    EXPECT_EQ("jre/lib/rt.jar", path);
}

TEST(TarProgress, PositionCoversOneHundredToTwoHundred) {
    struct Case {
        int64_t position;
        int32_t expected;
        int result;
    };
    // The cases give 100 + position * 100 / expected rounded down and capped at 200, e.g. 512 of
    // 1000 is 151.2, so 151; a negative position yields 100 and an expected size of zero or less
    // yields -1.
    const Case cases[] = {
        {0, 1000, 100},
        {512, 1000, 151},
        {999, 1000, 199},
        {1000, 1000, 200},
        {5000, 1000, 200},                       // archive larger than announced
        {2147483647, 1, 200},                    // far larger: no int overflow
        {-1, 1000, 100},                         // gztell failed
        {1073741824, 2147483647, 150},
        {2147483647, 2147483647, 200},
        {500, 0, -1},                            // no scale: no progress at all
        {500, -5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, tarProgressPosition(c.position, c.expected)) << c.position << " of " << c.expected;
}

}  // namespace
