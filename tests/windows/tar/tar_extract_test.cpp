// The archive walk on archives made by GNU tar and on hand-made broken and unsafe ones.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tar_extract.h"
#include "tar_test_helpers.h"

namespace {

// Resolves a name under tests/windows/tar/fixtures through tarFixture, which hands it to
// buildPath.
std::wstring fixture(const std::wstring& name) { return tarFixture(name); }

// Everything the hooks report during one walk, kept for checks after the walk returns; opened
// stays false when gzopen fails, and then result is false and no hook has run.
struct WalkRun {
    bool result = false;
    bool opened = false;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> errors;
    std::vector<std::wstring> fatals;
    std::vector<int> positions;

    bool logged(const std::wstring& line) const {
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }
    // Exact whole-line match against the logError texts; failedWithPrefix below matches the start
    // only, because rfind with position 0 can find the prefix only at index 0, so "sizes don't
    // match: 300, 1000" matches the prefix "sizes don't match: ".
    bool failedWith(const std::wstring& line) const {
        return std::find(errors.begin(), errors.end(), line) != errors.end();
    }
    bool failedWithPrefix(const std::wstring& prefix) const {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const std::wstring& error) { return error.rfind(prefix, 0) == 0; });
    }
};

// Runs the walk over an archive with `target` as the current directory.
WalkRun walk(const std::wstring& archive, const std::wstring& target, int32_t expectedSize = 0,
             const std::wstring& cancelAt = L"") {
    WalkRun run;
    bool cancel = false;
    TarExtraction extraction;
    extraction.expectedSize = expectedSize;
    // The message hook also drives cancelling: the first message that starts with cancelAt makes
    // isCancelled return true from then on, and an empty cancelAt never cancels.
    extraction.hooks.logMessage = [&](const std::wstring& text) {
        run.messages.push_back(text);
        if (!cancelAt.empty() && text.rfind(cancelAt, 0) == 0) cancel = true;
    };
    extraction.hooks.logError = [&](const std::wstring& text) { run.errors.push_back(text); };
    extraction.hooks.fatalError = [&](const std::wstring& text) { run.fatals.push_back(text); };
    extraction.hooks.isCancelled = [&] { return cancel; };
    extraction.hooks.setProgress = [&](int position) { run.positions.push_back(position); };

    // gzopen takes a narrow path, so the wide fixture path goes through narrowPath and the ANSI
    // code page first.
    gzFile stream = gzopen(narrowPath(archive).c_str(), "rb");
    if (!stream) return run;
    run.opened = true;
    // The old directory is saved only after the archive opened, so the early return above leaves
    // the directory untouched; it is restored at the end so later tests see their own relative
    // paths.
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(target.c_str());
    {
        // The TarInput lives in this block so it is destroyed before the directory is restored and
        // before gzclose frees the stream it reads from.
        TarInput input(stream);
        run.result = extractTarStream(input, extraction);
    }
    SetCurrentDirectoryW(saved);
    gzclose(stream);
    return run;
}

bool exists(const std::wstring& path) { return pathExists(path); }
bool isDirectory(const std::wstring& path) {
    // INVALID_FILE_ATTRIBUTES has every bit set, including FILE_ATTRIBUTE_DIRECTORY, so without
    // the first test a missing path would count as a directory.
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(TarExtract, UnpacksAnArchiveMadeByGnuTar) {
    std::wstring target = makeScratchDirectory(L"tar-runtime");
    WalkRun run = walk(fixture(L"runtime.tar.gz"), target);
    ASSERT_TRUE(run.opened);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.errors.empty()) << (run.errors.empty() ? "" : toUtf8(run.errors[0]));
    EXPECT_TRUE(run.logged(L"skipping invalid TAR entry path .\\"));   // the "./" entry
    EXPECT_TRUE(run.logged(L"untaring JRE was successful"));

    std::wstring tree = fixture(L"runtime-tree/");
    // The unpacked file must equal the fixture tree's copy byte for byte; 70000 is 136 blocks of
    // 512 plus 368 bytes, so the entry ends mid-block and its 144 bytes of padding have to be
    // skipped before the next header.
    EXPECT_EQ(readFileBytes(tree + L"jre/bin/hard.dll"), readFileBytes(target + L"\\jre\\bin\\hard.dll"));
    EXPECT_EQ(70000u, readFileBytes(target + L"\\jre\\bin\\hard.dll").size());
    // A zero-size entry is still logged and still creates its file, which stays empty.
    EXPECT_TRUE(run.logged(L"extracting jre\\lib\\rt.jar (size 0)"));
    EXPECT_TRUE(exists(target + L"\\jre\\lib\\rt.jar"));
    EXPECT_TRUE(readFileBytes(target + L"\\jre\\lib\\rt.jar").empty());
    EXPECT_TRUE(isDirectory(target + L"\\jre\\lib\\ext"));
    // This path is longer than the 100-byte name field, and the file's text says it was found
    // through a long name.
    const std::wstring deep =
        L"\\jre\\lib\\a-directory-name-that-is-long-enough\\to-push-the-path\\"
        L"past-one-hundred-bytes-of-the-name-field\\deep.txt";
    EXPECT_EQ("found through a long name\n", readFileBytes(target + deep));
    // Hard link, symbolic link and the link with a "K" long name create nothing.
    for (const wchar_t* name : {L"java.dll", L"link.dll", L"longlink.dll"})
        EXPECT_FALSE(exists(target + L"\\jre\\bin\\" + name)) << toUtf8(name);
    EXPECT_TRUE(removeTree(target));
}

TEST(TarExtract, SkipsUnsafeEntriesTogetherWithTheirData) {
    std::wstring parent = makeScratchDirectory(L"tar-unsafe");
    // The target sits two levels below parent, so a path that climbs out with .. would land in
    // parent\a or parent, which the checks at the end look at.
    std::wstring target = parent + L"\\a\\b";
    ASSERT_TRUE(CreateDirectoryW((parent + L"\\a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    WalkRun run = walk(fixture(L"unsafe.tar.gz"), target);
    EXPECT_TRUE(run.result);   // also: what follows the end block is not read
    EXPECT_TRUE(run.errors.empty()) << (run.errors.empty() ? "" : toUtf8(run.errors[0]));

    for (const wchar_t* path : {L"..\\evil1.txt", L"a\\..\\..\\evil2.txt", L"\\evil3.txt", L"\\evil4.txt",
                                L"C:evil5.txt", L"dir\\dot.\\evil6.txt", L"dir\\blank \\evil7.txt", L"...",
                                L".\\", L"..\\evildir\\"})
        EXPECT_TRUE(run.logged(std::wstring(L"skipping invalid TAR entry path ") + path)) << toUtf8(path);
    // This refused path is logged with its forward slash, as a refused path stays as it was.
    EXPECT_TRUE(run.logged(L"skipping invalid TAR entry path ../" + std::wstring(120, L'n')));

    // Every file after an unsafe entry comes out byte for byte, so the skipped data
    // and its padding were consumed exactly.
    std::vector<std::wstring> files;
    // The listing does not recurse; the . and .. entries are dropped and the names sorted, since
    // FindFirstFileW returns them in the file system's order.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((target + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    do {
        if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L"..")) files.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(files.begin(), files.end());
    std::vector<std::wstring> expected = {L"first.txt", L"last.txt", L"datadir", L"afterdir.txt"};
    for (int i = 0; i < 9; ++i) expected.push_back(L"after" + std::to_wstring(i) + L".txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, files);
    for (int i = 0; i < 9; ++i) {
        std::string data = readFileBytes(target + L"\\after" + std::to_wstring(i) + L".txt");
        // Sizes run from 100 (after0) in steps of 97 to 876 (after8), none a multiple of 512, so
        // each file has a different amount of padding to get right.
        EXPECT_EQ(100u + 97 * i, data.size()) << i;
    }
    EXPECT_EQ(600u, readFileBytes(target + L"\\first.txt").size());
    EXPECT_EQ(512u, readFileBytes(target + L"\\last.txt").size());
    // A directory entry that carries data (tar writes none) keeps the stream aligned.
    EXPECT_EQ(333u, readFileBytes(target + L"\\afterdir.txt").size());

    for (const wchar_t* escaped : {L"\\a\\evil1.txt", L"\\evil2.txt", L"\\a\\evildir"})
        EXPECT_FALSE(exists(parent + escaped)) << toUtf8(escaped);
    // A root-relative path such as \evil3.txt would resolve against the root of the current drive,
    // checked here as C:.
    EXPECT_FALSE(exists(L"C:\\evil3.txt"));
    EXPECT_FALSE(exists(L"C:\\evil4.txt"));
    EXPECT_TRUE(removeTree(parent));
}

TEST(TarExtract, BrokenArchivesFail) {
    struct Case {
        const wchar_t* archive;
        const wchar_t* error;
    };
    // Each archive must fail with its own error text, and that text comes together with the final
    // unsuccessful line; for dirs-only the two are the same line.
    const Case cases[] = {
        {L"no-end.tar.gz", L"unexpected eof"},
        {L"dirs-only.tar.gz", L"untaring JRE was unsuccessful"},
        {L"cut-in-data.tar.gz", L"sizes don't match: 300, 1000"},
        {L"no-magic.tar.gz", L"no magic number"},
        {L"letter-in-size.tar.gz", L"invalid TAR entry size"},
        {L"size-2gib.tar.gz", L"invalid TAR entry size"},
        {L"long-name-6000.tar.gz", L"invalid long TAR file name"},
    };
    // A fresh scratch directory per archive keeps one case's leftovers out of the next; the 2 GiB
    // size is refused as 20000000000 is in the size-field tests, and a long name of 6000 bytes
    // fails where 5999 passes below.
    for (const auto& c : cases) {
        std::wstring target = makeScratchDirectory(L"tar-broken");
        WalkRun run = walk(fixture(c.archive), target);
        ASSERT_TRUE(run.opened) << toUtf8(c.archive);
        EXPECT_FALSE(run.result) << toUtf8(c.archive);
        EXPECT_TRUE(run.failedWith(c.error)) << toUtf8(c.archive) << ": " << (run.errors.empty() ? "" : toUtf8(run.errors[0]));
        EXPECT_TRUE(run.failedWith(L"untaring JRE was unsuccessful")) << toUtf8(c.archive);
        EXPECT_FALSE(run.logged(L"untaring JRE was successful")) << toUtf8(c.archive);
        EXPECT_TRUE(removeTree(target));
    }
}

TEST(TarExtract, GzipStreamCutInsideAFileFails) {
    std::wstring target = makeScratchDirectory(L"tar-cut");
    WalkRun run = walk(fixture(L"cut-gzip.tar.gz"), target);
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.failedWithPrefix(L"sizes don't match: ")) << (run.errors.empty() ? "" : toUtf8(run.errors[0]));
    EXPECT_TRUE(run.failedWith(L"extract file failed"));
    // The bytes written before the gzip stream ran out stay on disk; the test only bounds them,
    // more than none and fewer than 100000.
    size_t kept = readFileBytes(target + L"\\one.txt").size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 100000u);
    EXPECT_TRUE(removeTree(target));
}

TEST(TarExtract, DirectoriesAloneAreCreatedButDoNotCount) {
    std::wstring target = makeScratchDirectory(L"tar-dirs");
    WalkRun run = walk(fixture(L"dirs-only.tar.gz"), target);
    // With nothing but directories the walk returns false, yet the directories it made remain.
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(isDirectory(target + L"\\d1\\d2"));
    EXPECT_TRUE(removeTree(target));
}

TEST(TarExtract, LongNameOf5999BytesIsAccepted) {
    std::wstring target = makeScratchDirectory(L"tar-long");
    WalkRun run = walk(fixture(L"long-name-5999.tar.gz"), target);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ("ok", readFileBytes(target + L"\\ok.txt"));
    EXPECT_TRUE(removeTree(target));
}

TEST(TarExtract, FileWithoutItsDirectoryIsFatal) {
    std::wstring target = makeScratchDirectory(L"tar-orphan");
    WalkRun run = walk(fixture(L"orphan-file.tar.gz"), target);
    // The fatal hook gets exactly one message, with its trailing newline, and the same text also
    // reaches logError; no directory named missing is created for the file.
    ASSERT_EQ(1u, run.fatals.size());
    EXPECT_EQ(L"Could not open file missing\\one.txt\n", run.fatals[0]);
    EXPECT_TRUE(run.failedWith(L"Could not open file missing\\one.txt\n"));
    EXPECT_FALSE(run.result);
    EXPECT_FALSE(exists(target + L"\\missing"));
    EXPECT_TRUE(removeTree(target));
}

TEST(TarExtract, ReportsProgressFrom100To200) {
    // Four files of 256 KiB: each takes a quarter of the stream (header included).
    const int32_t quarter = 256 * 1024 + 512;
    struct Case {
        int32_t expectedSize;
        std::vector<int> positions;
    };
    const Case cases[] = {
        // Before each file, and after its first chunk of 32768 bytes.
        {4 * quarter, {100, 103, 125, 128, 150, 153, 175, 178}},
        {2 * quarter, {100, 106, 150, 156, 200}},   // more data than announced: held at 200
        {0, {}},                                    // no size configured: no progress
    };
    for (const auto& c : cases) {
        std::wstring target = makeScratchDirectory(L"tar-progress");
        // With 2 * quarter the same chunk gives 106, the third file starts at 200, and after that
        // first 200 no further position is recorded; expectedSize 0 records none.
        WalkRun run = walk(fixture(L"progress.tar.gz"), target, c.expectedSize);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(c.positions, run.positions) << c.expectedSize;
        EXPECT_TRUE(removeTree(target));
    }
}

TEST(TarExtract, CancelStopsTheWalkInsideAFile) {
    std::wstring target = makeScratchDirectory(L"tar-cancel");
    // The cancel flag turns true when the message for file2 is logged, which happens after file1
    // finished and, as the checks show, after file2 was opened.
    WalkRun run = walk(fixture(L"many.tar.gz"), target, 0, L"extracting file2.txt");
    EXPECT_TRUE(run.result);   // a cancel is not a failure; the caller reads the flag
    EXPECT_TRUE(run.errors.empty());
    EXPECT_FALSE(run.logged(L"untaring JRE was successful"));
    EXPECT_EQ(40000u, readFileBytes(target + L"\\file1.txt").size());
    EXPECT_TRUE(exists(target + L"\\file2.txt"));   // opened, then cancelled before its data
    EXPECT_EQ(0u, readFileBytes(target + L"\\file2.txt").size());
    EXPECT_FALSE(exists(target + L"\\file3.txt"));
    EXPECT_TRUE(removeTree(target));
}

}  // namespace
