// Reading and checking DeletionParameters files: pure functions, no file system.
#include <gtest/gtest.h>

#include "deletion_parameters.h"

namespace {

std::string utf16Bytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

using Lines = std::vector<std::wstring>;

// accepted is the expected return of splitParameterLines. lines is compared only for accepted
// rows.
struct SplitCase {
    const char* name;
    std::string bytes;
    bool accepted;
    Lines lines;
};

TEST(ParameterLines, SplitsUnitsIntoLinesAndEnforcesTheLineLimit) {
    // The limit counts a line's units plus its CR when a CR comes before the LF: 8189 units plus
    // CR make 8190 and pass, while 8190 plus CR make 8191 and fail. With LF alone, or at the end
    // of the file, only the units count, so 8190 pass and 8191 fail. Two of the 8191 rows put an
    // accepted line first, so a long later line refuses the whole file.
    const std::wstring units8189(8189, L'x'), units8190(8190, L'x'), units8191(8191, L'x');
    const SplitCase cases[] = {
        {"CR LF lines", utf16Bytes(L"a\r\nb\r\n"), true, {L"a", L"b"}},
        {"LF alone, last line without end", utf16Bytes(L"a\nb"), true, {L"a", L"b"}},
        {"every trailing CR goes, an inner CR stays", utf16Bytes(L"a\r\r\nb\rc\r\n"), true, {L"a", L"b\rc"}},
        {"empty lines are lines", utf16Bytes(L"\r\n\r\nx"), true, {L"", L"", L"x"}},
        {"little-endian units", utf16Bytes(L"\u4e2d\u00e9\r\n"), true, {L"\u4e2d\u00e9"}},
        {"a byte-order mark stays in the first line", utf16Bytes(L"\ufeffname\r\nx"), true, {L"\ufeffname", L"x"}},
        {"an odd last byte is not a unit", utf16Bytes(L"ab\r\nc") + "d", true, {L"ab", L"c"}},
        {"empty file", "", true, {}},
        {"a NUL unit refuses the file", utf16Bytes(L"C:\\a") + std::string(2, '\0') + utf16Bytes(L"b\r\n"), false, {}},
        {"8189 units and CR: 8190 counted", utf16Bytes(units8189 + L"\r\n"), true, {units8189}},
        {"8190 units and CR: 8191 counted", utf16Bytes(units8190 + L"\r\n"), false, {}},
        {"8190 units and LF alone", utf16Bytes(units8190 + L"\n"), true, {units8190}},
        {"8191 units and LF alone", utf16Bytes(L"ok\n" + units8191 + L"\n"), false, {}},
        {"8190 units at the end of the file", utf16Bytes(L"ok\r\n" + units8190), true, {L"ok", units8190}},
        {"8191 units at the end of the file", utf16Bytes(L"ok\r\n" + units8191), false, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        // ASSERT, so a wrong accept or refuse ends the row before its lines are compared.
        ASSERT_EQ(c.accepted, splitParameterLines(c.bytes, lines));
        if (c.accepted) {
            EXPECT_EQ(c.lines, lines);
        }
    }
}

// Fields after accepted default to false and empty, so refused rows and the minimal row state only
// what differs.
struct ParseCase {
    const char* name;
    Lines lines;
    bool accepted;
    bool selfDelete = false;
    bool cleanup = false;
    bool forceReboot = false;
    bool rebootDeletion = false;
    std::wstring question = L"";
    std::wstring failure = L"";
    Lines files = {};
    Lines directories = {};
};

TEST(DeletionParametersCheck, AcceptsTheDocumentedLayoutAndRefusesEveryBrokenHeader) {
    // Two 4095-unit lines join with one LF into 8191 units and are accepted; one more q gives 8192
    // and is refused.
    const std::wstring half(4095, L'q');
    // The rows show the expected layout. It starts with the semaphore name, then optionally
    // self_delete_executable and then cleanup_staging_directory, in that order only. Next comes
    // exactly one of no_reboot_deletion, reboot_deletion or force_reboot, with case significant.
    // Then the question text runs up to a line that is exactly EOSMARKER, and the failure text up
    // to a second one. Files follow up to an empty line, then directories, where further empty
    // lines are skipped. Running out of lines in the header, or before that empty line, refuses
    // the file.
    const ParseCase cases[] = {
        {"the launcher's own form",
         {L"Local\\sem0", L"cleanup_staging_directory", L"no_reboot_deletion", L"", L"EOSMARKER", L"", L"EOSMARKER",
          L"C:\\x\\a", L"C:\\x\\b", L"", L"C:\\x\\d1", L"", L"C:\\x"},
         true, false, true, false, false, L"", L"", {L"C:\\x\\a", L"C:\\x\\b"}, {L"C:\\x\\d1", L"C:\\x"}},
        {"minimal: no files, no directories", {L"", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", L""}, true},
        {"both flags, self-deletion first",
         {L"s", L"self_delete_executable", L"cleanup_staging_directory", L"reboot_deletion", L"EOSMARKER",
          L"EOSMARKER", L""},
         true, true, true, false, true},
        {"force_reboot implies reboot deletion", {L"", L"force_reboot", L"EOSMARKER", L"EOSMARKER", L""}, true, false,
         false, true, true},
        {"texts joined with LF; an empty first line adds nothing",
         {L"", L"reboot_deletion", L"Reboot", L"", L"now?", L"EOSMARKER", L"", L"Failed", L"EOSMARKER", L"f", L""},
         true, false, false, false, true, L"Reboot\n\nnow?", L"Failed", {L"f"}},
        {"a text line that only begins with the marker is text",
         {L"", L"no_reboot_deletion", L"EOSMARKERx", L"EOSMARKER", L"EOSMARKER", L"C:\\f", L""}, true, false, false,
         false, false, L"EOSMARKERx", L"", {L"C:\\f"}},
        {"joined text of 8191 units", {L"", L"no_reboot_deletion", half, half, L"EOSMARKER", L"EOSMARKER", L""}, true,
         false, false, false, false, half + L"\n" + half},
        {"joined text of 8192 units",
         {L"", L"no_reboot_deletion", half + L"q", half, L"EOSMARKER", L"EOSMARKER", L""}, false},
        {"a single line", {L""}, false},
        {"cleanup_staging_directory as the last line", {L"s", L"cleanup_staging_directory"}, false},
        {"self_delete_executable as the last line", {L"s", L"self_delete_executable"}, false},
        {"flags in the wrong order",
         {L"s", L"cleanup_staging_directory", L"self_delete_executable", L"no_reboot_deletion", L"EOSMARKER",
          L"EOSMARKER", L""},
         false},
        {"misspelt mode", {L"", L"no_reboot_deletio", L"EOSMARKER", L"EOSMARKER", L""}, false},
        {"mode in capitals", {L"", L"Force_reboot", L"EOSMARKER", L"EOSMARKER", L""}, false},
        {"mode as the last line", {L"", L"reboot_deletion"}, false},
        {"second marker missing", {L"", L"no_reboot_deletion", L"EOSMARKER", L"text", L""}, false},
        {"no empty line after the second marker",
         {L"", L"no_reboot_deletion", L"EOSMARKER", L"EOSMARKER", L"C:\\a", L"C:\\b"}, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DeletionParameters> parsed = parseDeletionParameters(c.lines);
        ASSERT_EQ(c.accepted, parsed.has_value());
        if (!parsed) continue;
        // The first line becomes the semaphore name whatever it holds.
        EXPECT_EQ(c.lines[0], parsed->semaphoreName);
        EXPECT_EQ(c.selfDelete, parsed->selfDeleteExecutable);
        EXPECT_EQ(c.cleanup, parsed->cleanupStagingDirectory);
        EXPECT_EQ(c.forceReboot, parsed->forceReboot);
        EXPECT_EQ(c.rebootDeletion, parsed->rebootDeletion);
        EXPECT_EQ(c.question, parsed->questionText);
        EXPECT_EQ(c.failure, parsed->failureText);
        EXPECT_EQ(c.files, parsed->files);
        EXPECT_EQ(c.directories, parsed->directories);
    }
}

TEST(DeletionParametersCheck, TextSectionLeavesTheIndexAfterItsMarker) {
    const Lines lines = {L"x", L"one", L"two", L"EOSMARKER", L"next"};
    // The index starts at the first text line. On success it ends at 4, just past the marker at 3,
    // and the two lines are joined with LF.
    size_t index = 1;
    std::wstring text;
    ASSERT_TRUE(parseTextSection(lines, index, text));
    EXPECT_EQ(L"one\ntwo", text);
    EXPECT_EQ(4u, index);
    // From next there is no marker before the end of the lines, so the section is refused.
    index = 4;
    EXPECT_FALSE(parseTextSection(lines, index, text));
}

}  // namespace
