/*
 * Tests reading text values from the registry and the cached version entries of found runtimes.
 * finishRegistryText accepts only REG_SZ and REG_EXPAND_SZ and makes sure the text ends with a NUL
 * inside the buffer. readRegistryText applies this to a named value, into a fixed buffer or a
 * string with a length limit. The cache tests check the key path built from a java.exe path, and
 * that an entry is a hit only when its file time, version and machine values all have the expected
 * type and size. Each registry test holds a RegistryGuard for its whole run.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <cstring>
#include <string>

#include "jvm_version_cache.h"
#include "registry_guard.h"
#include "registry_text.h"

// Windows hands back text stored without a NUL as it is; Wine adds one itself, so
// the finishing step is shown on a buffer that carries no terminator.
TEST(RegistryText, FinishAddsTerminatorAndChecksType) {
    // The buffer holds 8 bytes. Data of up to 7 bytes gets its terminator at index dataBytes,
    // while 8 or more unterminated bytes, or a non-text type, fail. A failure leaves an empty
    // string behind.
    struct Case { DWORD type; DWORD dataBytes; bool ok; const char* text; } cases[] = {
        {REG_SZ, 5, true, "xxxxx"},
        {REG_EXPAND_SZ, 3, true, "xxx"},
        {REG_SZ, 7, true, "xxxxxxx"},        // fills the buffer but its last byte
        {REG_SZ, 8, false, ""},              // no room for the terminator
        {REG_SZ, 9, false, ""},
        {REG_SZ, 0, true, ""},
        {REG_BINARY, 4, false, ""},
        {REG_DWORD, 4, false, ""},
        {REG_MULTI_SZ, 4, false, ""},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // Filling with 'x' makes the buffer look like data that came back without a terminator.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(finishRegistryText(c.type, buffer, c.dataBytes, sizeof buffer), c.ok) << c.type << " " << c.dataBytes;
        EXPECT_STREQ(buffer, c.text);
    }
    // Data that brings its own terminator may fill the whole buffer.
    char full[8] = {'c', ':', '\\', 'j', 'd', 'k', '1', 0};
    EXPECT_TRUE(finishRegistryText(REG_SZ, full, 8, sizeof full));
    EXPECT_STREQ(full, "c:\\jdk1");
}

TEST(RegistryText, ReadsOnlyTextThatFits) {
    RegistryGuard guard;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\veltrane\\test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Written with a length of 6, so the stored value has no NUL. The next value's length of 7
    // includes it.
    RegSetValueExA(key, "bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("c:\\jdk"), 6);   // no NUL
    RegSetValueExA(key, "terminated", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("c:\\jre"), 7);
    DWORD number = 17;
    RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    std::string longText(20, 'a');
    // 21 bytes, the 20 letters and their NUL, fit neither the 16-byte buffer below nor a limit
    // below 21. The string overload with a limit of 21 reads them.
    RegSetValueExA(key, "long", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()), 21);

    char buffer[16];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(readRegistryText(key, "bare", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "c:\\jdk");
    std::string text;
    EXPECT_TRUE(readRegistryText(key, "terminated", text));
    EXPECT_EQ(text, "c:\\jre");
    EXPECT_FALSE(readRegistryText(key, "number", buffer, sizeof buffer));
    EXPECT_FALSE(readRegistryText(key, "long", buffer, sizeof buffer));
    EXPECT_FALSE(readRegistryText(key, "missing", buffer, sizeof buffer));
    EXPECT_TRUE(readRegistryText(key, "long", text, 21));
    EXPECT_EQ(text, longText);
    RegCloseKey(key);
}

// Backslash separates registry key levels, so the path's backslashes become forward slashes. The
// whole java.exe path then forms a single subkey name under the cache key.
TEST(JvmVersionCache, KeyPathWritesSlashes) {
    EXPECT_EQ(makeJvmRegistryKeyPath("c:\\program files\\jdk\\bin\\java.exe", JVM_VERSION_CACHE_KEY),
              "SOFTWARE\\veltrane\\tobrin\\jvms2\\c:/program files/jdk/bin/java.exe");
}

TEST(JvmVersionCache, EntryIsUsedOnlyWhenEverythingMatches) {
    RegistryGuard guard;
    const char* path = "c:\\jdk\\bin\\java.exe";
    FILETIME time{0x12345678, 0x01D90000};
    std::string version;
    uint16_t machine = 7;
    // A miss resets machine from 7 to 0, so callers never see a stale machine value.
    EXPECT_FALSE(readJvmVersionCache(path, time, version, machine));
    EXPECT_EQ(machine, 0);

    writeJvmVersionCache(path, time, "17.0.9", 0x8664);
    EXPECT_TRUE(readJvmVersionCache(path, time, version, machine));
    EXPECT_EQ(version, "17.0.9");
    EXPECT_EQ(machine, 0x8664);

    // One unit off in the file time: not used.
    FILETIME later = time;
    // A one-unit change in the low part of the file time is enough to invalidate the entry.
    later.dwLowDateTime += 1;
    EXPECT_FALSE(readJvmVersionCache(path, later, version, machine));

    // The failure entry is never a hit, but its text is handed back.
    writeJvmVersionCache(path, time, FAILED_VERSION_TEXT, 0x8664);
    version.clear();
    // The failure entry reads as a miss, yet its stored text still comes back in version.
    EXPECT_FALSE(readJvmVersionCache(path, time, version, machine));
    EXPECT_EQ(version, "1.0.0");

    // Values of the wrong size or type are refused.
    HKEY key = nullptr;
    std::string keyPath = makeJvmRegistryKeyPath(path, JVM_VERSION_CACHE_KEY);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Version written as 2 bytes without a NUL is still read, since the finishing step adds the
    // terminator.
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("11"), 2);
    ASSERT_TRUE(readJvmVersionCache(path, time, version, machine));
    uint64_t wide = 0x8664;
    // A machine value stored as an 8-byte QWORD is refused even though its number is right.
    RegSetValueExA(key, "Machine", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide), sizeof wide);
    EXPECT_FALSE(readJvmVersionCache(path, time, version, machine));
    DWORD machineValue = 0x8664;
    // Machine is put back as a DWORD first, so the next miss can come only from the 4-byte
    // LastWriteTime, which is shorter than a FILETIME.
    RegSetValueExA(key, "Machine", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&machineValue), sizeof machineValue);
    RegSetValueExA(key, "LastWriteTime", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&time), 4);
    EXPECT_FALSE(readJvmVersionCache(path, time, version, machine));
    RegCloseKey(key);
}
