// Text rules of the VM options that need no files: version numbers and patterns,
// option splitting, module option joining, memory sizes, AOT names, path text.
#include <gtest/gtest.h>

#include "aot_cache_names.h"
#include "memory_size.h"
#include "module_options.h"
#include "option_text_split.h"
#include "path_text.h"
#include "version_numbers.h"
#include "version_patterns.h"

// Digit runs become numbers and separator runs yield nothing, so leading or doubled separators add
// no element. A non-digit piece such as "ea" reads as 0, and a number past INT32_MAX saturates.
// The major is the second number after a leading 1 ("1.8" gives 8), a lone 1 stays 1, and no
// numbers give -1.
TEST(VersionNumbers, SplitAtEverySeparatorWithDecimalPrefixes) {
    struct Case { const char* text; std::vector<int32_t> numbers; int32_t major; };
    const Case cases[] = {
        {"1.8.0_291", {1, 8, 0, 291}, 8},
        {"17.0.2+8", {17, 0, 2, 8}, 17},
        {"11-ea", {11, 0}, 11},
        {"25", {25}, 25},
        {"1", {1}, 1},
        {"..21__0", {21, 0}, 21},
        {"", {}, -1},
        {"99999999999.1", {INT32_MAX, 1}, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseVersionNumbers(c.text), c.numbers) << c.text;
        EXPECT_EQ(majorJavaVersion(parseVersionNumbers(c.text)), c.major) << c.text;
    }
}

// "a-b" compares the major with inclusive bounds, and blanks or a "+" before a bound are accepted.
// A leading "*" marks a glob, and the rest must match the whole version, so "*" matches only empty
// text and "**" matches anything. A pattern with neither form never matches.
TEST(VersionPatterns, GlobsRangesAndMalformedPatterns) {
    struct Case { const char* pattern; const char* version; bool matches; };
    const Case cases[] = {
        {"1-8", "1.8.0_202", true},   {"9-16", "1.8.0_202", false}, {"17-99", "21.0.2", true},
        {"9-16", "11.0.20", true},    {"*11.0.*", "11.0.20", true}, {"*11.0.*", "11.0", false},
        {"*11.0.*", "1.11.0.2", false}, {"*17*", "17.0.1", true},     {"*17*", "1.17", false},
        {"*1?.0.2", "17.0.2", true},  {"*1?.0.2", "1.0.2", false},  {"*21.0.*+*", "21.0.5+11", true},
        {"17", "17.0.1", false},      {"17-", "17.0.1", false},     {"*", "17.0.1", false},
        {"**", "17.0.1", true},       {" 8- 11", "11", true},       {"+8-+8", "1.8", true},
        {"x-y", "0", true},   // unreadable bounds are 0; the major of "0" is 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesVersionPattern(c.pattern, c.version), c.matches) << c.pattern << " " << c.version;
}

TEST(VersionPatterns, GlobBacktracksOverLongTexts) {
    // Backtracking must still succeed when a later "*" has to give back characters. The
    // 3000-character text must come back false, not run away.
    EXPECT_TRUE(matchesVersionGlob("*a*b*c", std::string(200, 'a') + "bc"));
    EXPECT_FALSE(matchesVersionGlob("*a*a*a*a*a*b", std::string(3000, 'a')));
    EXPECT_TRUE(matchesVersionGlob("", ""));
    EXPECT_FALSE(matchesVersionGlob("17", "17.0"));
    // Matching is whole-text and case-sensitive.
    EXPECT_FALSE(matchesVersionGlob("A*", "a1"));
}

// Blank runs separate parts, and trailing blanks add nothing. Leading blanks add one empty part,
// as does a pair of quotes alone. Quotes toggle grouping anywhere in a part, and "" inside quotes
// yields a literal quote.
TEST(OptionTextSplit, CommandLineRulesWithoutBackslashRules) {
    struct Case { const wchar_t* text; std::vector<std::wstring> parts; };
    const Case cases[] = {
        {L"", {}},
        {L"-Xmx1g  -Dx=1\t-Dy=2 ", {L"-Xmx1g", L"-Dx=1", L"-Dy=2"}},
        {L"  -Xmx1g", {L"", L"-Xmx1g"}},
        {L"\"-Dp=a b\" x", {L"-Dp=a b", L"x"}},
        {L"-Dp=\"a b\"c", {L"-Dp=a bc"}},
        {L"\"a\"\"b\"", {L"a\"b"}},
        {L"\"\" x", {L"", L"x"}},
        {L"a\"b c\"d e", {L"ab cd", L"e"}},
        {L"c:\\dir\\\" x", {L"c:\\dir\\ x"}},   // a backslash does not escape the quote
        {L"-include-options \"my opts.vmoptions\"", {L"-include-options", L"my opts.vmoptions"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitOptionText(c.text), c.parts) << c.text;
}

TEST(ModuleOptions, JoinedWithTheirValue) {
    // joinModuleOptionValues joins each listed name with the following element by "=", even when
    // that element is itself an option ("--patch-module=--limit-modules"). A name already holding
    // "=" or with nothing after it is left as is.
    VmOptionList options = {"--add-modules", "java.sql", "-Xmx1g", "--add-opens", "java.base/java.lang=ALL-UNNAMED",
                            "--patch-module", "--limit-modules", "--add-reads=x", "--add-exports"};
    joinModuleOptionValues(options);
    EXPECT_EQ(options, (VmOptionList{"--add-modules=java.sql", "-Xmx1g", "--add-opens=java.base/java.lang=ALL-UNNAMED",
                                     "--patch-module=--limit-modules", "--add-reads=x", "--add-exports"}));
    for (const char* name : {"--upgrade-module-path", "--add-modules", "--limit-modules", "--add-exports",
                             "--add-opens", "--add-reads", "--patch-module"})
        EXPECT_TRUE(isModuleOptionWithValue(name)) << name;
    // The name must match exactly, in lower case, without "=" and in its long form.
    for (const char* other : {"--module-path", "--add-modules=x", "--ADD-MODULES", "-p", ""})
        EXPECT_FALSE(isModuleOptionWithValue(other)) << other;
    // Only one trailing ";" is removed.
    EXPECT_EQ(copyWithoutTrailingSemicolon("a;b;;"), "a;b;");
    EXPECT_EQ(copyWithoutTrailingSemicolon(";"), "");
    EXPECT_EQ(copyWithoutTrailingSemicolon(""), "");
}

TEST(MemorySize, DigitsWithOneSuffix) {
    struct Case { const char* text; int64_t bytes; };
    // Digits only, then at most one k, m, g or t in either case. Signs, blanks, a second suffix
    // letter or any other character give -1. Overflow gives -1 too: 8388608t is 2^23 * 2^40 =
    // 2^63, one past INT64_MAX, while 8388607t fits.
    const Case cases[] = {
        {"512k", 524288}, {"2m", 2097152}, {"2M", 2097152}, {"1k", 1024}, {"4g", 4294967296LL},
        {"1T", 1099511627776LL}, {"0", 0}, {"123", 123}, {"", -1}, {"x", -1}, {"k", -1}, {"+5", -1},
        {"-5", -1}, {" 5", -1}, {"5kb", -1}, {"5x", -1}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", -1}, {"99999999999999999999k", -1}, {"8388608t", -1}, {"8388607t", 8388607LL << 40},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMemorySize(c.text), c.bytes) << c.text;
}

TEST(AotCacheNames, ChecksumVersionPartAndNames) {
    // FNV-1a with offset basis 2166136261 and prime 16777619. Empty text returns the basis
    // unchanged.
    EXPECT_EQ(fnv1a32(""), 2166136261u);
    EXPECT_EQ(fnv1a32("a"), 3826002220u);
    EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
    EXPECT_EQ(fnv1a32("\xe9"), (2166136261u ^ 0xe9u) * 16777619u);   // bytes taken as unsigned

    // The part before "+" is rebuilt from its parsed numbers, so "26-ea" becomes "26.0".
    EXPECT_EQ(aotVersionPart("25.0.1+8"), "25.0.1");
    EXPECT_EQ(aotVersionPart("25"), "25");
    EXPECT_EQ(aotVersionPart("26-ea"), "26.0");
    // Capable means a major of 25 or more, taken after the "1." rule, so "1.25" counts.
    for (const char* yes : {"25", "25.0.1+8", "26-ea", "1.25"}) EXPECT_TRUE(isAotCapableVersion(yes)) << yes;
    for (const char* no : {"21.0.5", "24.0.2", "1", "", "1.8.0_202"}) EXPECT_FALSE(isAotCapableVersion(no)) << no;

    EXPECT_EQ(defaultAotCacheName(L"myapp.exe"), L"myapp");
    EXPECT_EQ(defaultAotCacheName(L"MyApp.EXE"), L"MyApp");
    // ".exe" is not stripped when nothing would remain, and other extensions are kept.
    EXPECT_EQ(defaultAotCacheName(L".exe"), L".exe");
    EXPECT_EQ(defaultAotCacheName(L"tool.bin"), L"tool.bin");
    // An empty runtime home hashes to the FNV basis 2166136261.
    EXPECT_EQ(aotCacheFileName(L"C:\\c\\myapp", L"b17", "25.0.1+8", ""), L"C:\\c\\myapp-b17-25.0.1-2166136261.aot");
    EXPECT_EQ(aotCacheDirectory(L"C:\\c\\myapp"), L"C:\\c");
    EXPECT_EQ(aotCacheDirectory(L"C:/c/"), L"C:/c");
    // A trailing separator is ignored, and a name without a directory gives ".".
    EXPECT_EQ(aotCacheDirectory(L"myapp"), L".");

    // Stale means the name, then "-", then anything ending in ".aot", compared without regard to
    // case. "myapp2-" and ".ao" fail it.
    EXPECT_TRUE(isStaleAotFileName(L"myapp-b16-25.0.1-1.aot", L"myapp"));
    EXPECT_TRUE(isStaleAotFileName(L"MYAPP-x.AOT", L"myapp"));
    EXPECT_FALSE(isStaleAotFileName(L"myapp-notes.txt", L"myapp"));
    EXPECT_FALSE(isStaleAotFileName(L"myapp-core.jar", L"myapp"));
    EXPECT_FALSE(isStaleAotFileName(L"myapp2-b1.aot", L"myapp"));
    EXPECT_FALSE(isStaleAotFileName(L"myapp-.ao", L"myapp"));
    EXPECT_TRUE(isStaleAotFileName(L"-b1-25-1.aot", L""));   // a base path ending in a separator
}

TEST(PathText, RelativePathsJoinTheDirectory) {
    struct Case { const wchar_t* path; const wchar_t* absolute; };
    const Case cases[] = {
        {L"lib\\app.jar", L"C:\\Apps\\My App\\lib\\app.jar"},
        {L"lib\\\\x\\\\\\y", L"C:\\Apps\\My App\\lib\\x\\y"},
        {L"C:\\other\\\\a.jar", L"C:\\other\\a.jar"},
        {L"\\\\server\\share\\\\a.jar", L"\\\\server\\share\\a.jar"},
        {L"\"C:\\q\\a.jar", L"\"C:\\q\\a.jar"},
        {L"C:a.jar", L"C:\\Apps\\My App\\C:a.jar"},
        {L"\\root.jar", L"C:\\Apps\\My App\\root.jar"},
        {L"..\\up", L"C:\\Apps\\My App\\..\\up"},
        {L"C:/x", L"C:\\Apps\\My App\\C:/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(makeAbsoluteAgainst(c.path, L"C:\\Apps\\My App\\"), c.absolute) << c.path;
    // The list form drops empty entries and leaves no trailing ";".
    EXPECT_EQ(makeAbsoluteListAgainst("a.jar;;C:\\b.jar;", "C:\\d\\"), "C:\\d\\a.jar;C:\\b.jar");
    EXPECT_EQ(makeAbsoluteAgainst(std::string("x\\\\y"), std::string("C:\\d\\")), "C:\\d\\x\\y");
    // Unlike makeAbsoluteAgainst, this resolves "..".
    EXPECT_EQ(canonicalPathAgainst(L"sub\\..\\f.txt", L"C:\\Apps\\"), L"C:\\Apps\\f.txt");
}
