// The name rules and the self-deletion command (pure).
#include <gtest/gtest.h>

#include "deletion_names.h"
#include "deletion_self_delete.h"

namespace {

// Expected verdicts of the two name rules for one name; no name in these cases passes both.
struct NameCase {
    const wchar_t* name;
    bool helperExecutable;
    bool stagingDirectory;
};

// A helper executable is the case-sensitive prefix qvld, then ASCII letters, digits, hyphens or
// underscores, then .exe in any case. A staging directory is qvld- followed by ASCII letters,
// digits or hyphens; 8 characters pass and 7 fail. Blanks, shell metacharacters, path separators,
// dots in directories, non-ASCII letters and a trailing blank all fail.
TEST(DeletionNameRules, AdmitOnlyTheSafeCharacters) {
    const NameCase cases[] = {
        {L"qvld.exe", true, false},           // exactly prefix and extension: 8 characters
        {L"qvldhelper.EXE", true, false},     // extension in any case
        {L"qvldhelper.ExE", true, false},
        {L"QVLDhelper.exe", false, false},    // prefix is case-sensitive
        {L"qvl.exe", false, false},
        {L"qvld_a-1.exe", true, false},       // underscore: executables only
        {L"qvld-a_1", false, false},
        {L"qvld-a1", false, false},           // 7 characters
        {L"qvld-a1b", false, true},
        {L"qvld-AB12-cd", false, true},
        {L"qvld-", false, false},
        {L"qvld-x.y", false, false},          // no dot in directory names
        {L"qvld a.exe", false, false},
        {L"qvld-a b1", false, false},
        {L"qvld&a.exe", false, false},
        {L"qvld-a&b1", false, false},
        {L"qvld%a%.exe", false, false},
        {L"qvld^a.exe", false, false},
        {L"qvld\"a.exe", false, false},
        {L"qvld*.exe", false, false},
        {L"qvld?a.exe", false, false},
        {L"qvld\\a.exe", false, false},
        {L"qvld\u00e9a.exe", false, false},   // only ASCII letters count
        {L"qvld-\u00e9ab1", false, false},
        {L"qvldhelper.exe ", false, false},
        {L"qvldhelper.ex", false, false},
    };
    for (const NameCase& c : cases) {
        // Narrows each wchar_t to char only for the trace text, so non-ASCII characters show
        // garbled there.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        EXPECT_EQ(c.helperExecutable, isHelperExecutableName(c.name));
        EXPECT_EQ(c.stagingDirectory, isStagingDirectoryName(c.name));
    }
}

// The expected interpreter and timeout paths in the command tests are built from this directory.
const std::wstring SYSTEM = L"C:\\windows\\system32";

// With staging, the working directory is the staging directory's parent, and the command names
// both the staging directory and the executable relative to it. So the blank in C:\Temp dir never
// enters the command line. Deletion is tried up to 5 times, with a 1-second wait after each try
// that leaves the file, and rmdir follows the loop.
TEST(SelfDeletionCommand, RemovesTheExecutableAndItsStagingDirectoryFromTheParent) {
    auto command = buildSelfDeletionCommand(L"C:\\Temp dir\\qvld-ab12\\qvldhelper.exe", true, SYSTEM);
    ASSERT_TRUE(command);
    EXPECT_EQ(L"C:\\windows\\system32\\cmd.exe", command->interpreterPath);
    EXPECT_EQ(L"C:\\Temp dir", command->workingDirectory);
    EXPECT_EQ(L"\"C:\\windows\\system32\\cmd.exe\" /d /q /e:on /v:off /c \"for /l %i in (1,1,5) do (del /f /q "
              L"qvld-ab12\\qvldhelper.exe >NUL 2>&1 & if exist qvld-ab12\\qvldhelper.exe "
              L"\"C:\\windows\\system32\\timeout.exe\" /t 1 /nobreak >NUL 2>&1) & rmdir qvld-ab12 >NUL 2>&1\"",
              command->commandLine);
}

// Without staging, the working directory is the executable's own directory and no rmdir follows
// the loop.
TEST(SelfDeletionCommand, RemovesTheExecutableAloneFromItsDirectory) {
    auto command = buildSelfDeletionCommand(L"D:\\apps\\x\\qvld.exe", false, SYSTEM);
    ASSERT_TRUE(command);
    EXPECT_EQ(L"D:\\apps\\x", command->workingDirectory);
    EXPECT_EQ(L"\"C:\\windows\\system32\\cmd.exe\" /d /q /e:on /v:off /c \"for /l %i in (1,1,5) do (del /f /q "
              L"qvld.exe >NUL 2>&1 & if exist qvld.exe \"C:\\windows\\system32\\timeout.exe\" /t 1 /nobreak >NUL "
              L"2>&1)\"",
              command->commandLine);
}

// A parent that is a drive root keeps its trailing backslash, since C: alone names the drive's
// current directory, not its root.
TEST(SelfDeletionCommand, KeepsTheBackslashOfADriveRootAndRefusesUnsafeNames) {
    EXPECT_EQ(L"C:\\", buildSelfDeletionCommand(L"C:\\qvld-ab12\\qvld.exe", true, SYSTEM)->workingDirectory);
    EXPECT_EQ(L"C:\\", buildSelfDeletionCommand(L"C:\\qvld.exe", false, SYSTEM)->workingDirectory);

    struct Refused {
        const wchar_t* path;
        bool staging;
        std::wstring systemDirectory;
    };
    // Each of these must yield an empty result, including an empty system directory and one of
    // 8192 characters.
    const Refused refused[] = {
        {L"qvld.exe", false, SYSTEM},                                  // no directory part
        {L"C:\\qvld-ab12\\qvld a.exe", true, SYSTEM},                  // blank in the executable name
        {L"C:\\qvld-ab12\\helper.exe", true, SYSTEM},
        {L"C:\\temp\\qvld-a&b\\qvld.exe", true, SYSTEM},               // staging name fails
        {L"C:\\temp\\stage\\qvld.exe", true, SYSTEM},
        {L"qvld-ab12\\qvld.exe", true, SYSTEM},                        // staging directory without parent
        {L"C:\\qvld-ab12\\qvld.exe", true, L""},                       // no system directory
        {L"C:\\qvld-ab12\\qvld.exe", true, std::wstring(8192, L'x')},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(testing::Message() << std::string(r.path, r.path + wcslen(r.path)));
        EXPECT_FALSE(buildSelfDeletionCommand(r.path, r.staging, r.systemDirectory));
    }
}

}  // namespace
