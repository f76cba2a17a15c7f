#include <gtest/gtest.h>
#include "instance_semaphore_name.h"

namespace {

struct NameCase {
    long global;
    long local;
    const char* sid;          // what the token gave ("" = lookup failed)
    const char* path;         // canonical launcher path
    const char* expected;
};

TEST(InstanceSemaphoreName, PrefixAndPathTable) {
    const NameCase cases[] = {
        // per user: SID directly in front of the path, no separator
        {0, 0, "S-1-5-21-1-2-3-1001", "c:\\program files\\app\\run.exe",
         "Global\\S-1-5-21-1-2-3-1001c:_program_files_app_run.exe"},
        // per user without a SID falls back to the session
        {0, 0, "", "c:\\program files\\app\\run.exe", "Local\\c:_program_files_app_run.exe"},
        // the global switch wins over the local one and ignores the SID
        {1, 1, "S-1-5-21-1-2-3-1001", "c:\\a\\b.exe", "Global\\c:_a_b.exe"},
        {7, 0, "", "c:\\a\\b.exe", "Global\\c:_a_b.exe"},
        {0, 1, "S-1-5-21-1-2-3-1001", "c:\\a\\b.exe", "Local\\c:_a_b.exe"},
        {0, -1, "", "c:\\a\\b.exe", "Local\\c:_a_b.exe"},
        // runs of blanks and separators each become one '_' per character; tabs and
        // slashes stay as they are
        {0, 1, "", "d:\\x  y\\\\z\tq/r.exe", "Local\\d:_x__y__z\tq/r.exe"},
        // UNC path: every backslash goes
        {0, 1, "", "\\\\server\\share\\run.exe", "Local\\__server_share_run.exe"},
        {0, 1, "", "", "Local\\"},
    };
    for (const NameCase& c : cases) {
        std::string prefix = semaphoreNamePrefix(chooseSemaphoreScope(c.global, c.local), c.sid);
        EXPECT_EQ(buildInstanceSemaphoreName(prefix, c.path), c.expected)
            << "global " << c.global << " local " << c.local << " sid '" << c.sid << "' path " << c.path;
    }
}

TEST(InstanceSemaphoreName, TwoUsersGetTwoNamesOneUserOne) {
    const char* path = "c:\\apps\\tool.exe";
    auto perUser = [&](const char* sid) {
        return buildInstanceSemaphoreName(semaphoreNamePrefix(SemaphoreScope::perUser, sid), path);
    };
    EXPECT_NE(perUser("S-1-5-21-100-200-300-1001"), perUser("S-1-5-21-100-200-300-1002"));
    EXPECT_EQ(perUser("S-1-5-21-100-200-300-1001"), perUser("S-1-5-21-100-200-300-1001"));
}

TEST(InstanceSemaphoreName, OnlyGlobalNamesAreOpen) {
    EXPECT_TRUE(isGlobalSemaphoreName("Global\\S-1-5-21-1c:_a.exe"));
    EXPECT_TRUE(isGlobalSemaphoreName("Global\\c:_a.exe"));
    EXPECT_FALSE(isGlobalSemaphoreName("Local\\c:_a.exe"));
    EXPECT_FALSE(isGlobalSemaphoreName("global\\c:_a.exe"));
}

TEST(InstanceSemaphoreName, NormalModeSuffixIsDecimal) {
    EXPECT_EQ(numberedSemaphoreName("Local\\c:_a.exe", 0), "Local\\c:_a.exe0");
    EXPECT_EQ(numberedSemaphoreName("Local\\c:_a.exe", 17), "Local\\c:_a.exe17");
    EXPECT_EQ(numberedSemaphoreName("Local\\c:_a.exe", 100000), "Local\\c:_a.exe100000");
}

}  // namespace
