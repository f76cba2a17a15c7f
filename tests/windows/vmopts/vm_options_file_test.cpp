// The launcher's VM options file, included files, configured option strings,
// version-specific lines and the locale options.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "configured_vm_options.h"
#include "vm_options_files.h"
#include "vm_test_launcher.h"

namespace {

// Collects what a reader produces: the plain options, and the -classpath directives it sets apart
// from them.
struct ReadResult {
    VmOptionList options;
    ClassPathDirectives directives;
};

// openDefaultVmOptionsFile may return null when no file is found. The null is passed on as is, and
// the tests expect it to yield no options.
ReadResult readDefaultFile(const TestLauncher& launcher) {
    ReadResult result;
    VmOptionsReader reader = makeVmOptionsReader(launcher.settings, result.options, result.directives);
    FILE* stream = openDefaultVmOptionsFile(launcher.settings);
    readVmOptionsStream(reader, nullptr, stream);
    if (stream) fclose(stream);
    return result;
}

// Runs only the configured-options step into a fresh reader: the configured string, the matching
// version line and the locale options taken from args.
ReadResult configured(const TestLauncher& launcher, const ArgumentList& args = {L"app.exe"}) {
    ReadResult result;
    VmOptionsReader reader = makeVmOptionsReader(launcher.settings, result.options, result.directives);
    addConfiguredVmOptions(launcher.settings, args, reader);
    return result;
}

}  // namespace

// app.exe.vmoptions is read only while app.vmoptions is absent; once both exist, the name without
// .exe wins.
TEST(VmOptionsFile, FileWithoutExeExtensionWinsOverTheOtherName) {
    TestLauncher launcher(L"precedence");
    launcher.write(L"app.exe.vmoptions", "-Dfrom=exe.vmoptions\n");
    EXPECT_EQ(readDefaultFile(launcher).options, VmOptionList{"-Dfrom=exe.vmoptions"});
    launcher.write(L"app.vmoptions", "-Dfrom=vmoptions\n");
    EXPECT_EQ(readDefaultFile(launcher).options, VmOptionList{"-Dfrom=vmoptions"});

    // Neither next to the long path: the resolved module path is tried.
    launcher.settings.launcher.longPath = launcher.path(L"elsewhere\\link.exe");
    EXPECT_EQ(readDefaultFile(launcher).options, VmOptionList{"-Dfrom=vmoptions"});
    // With the module path also naming a missing executable, no file is found and the result is
    // empty.
    launcher.settings.launcher.resolvedModulePath = launcher.path(L"missing.exe");
    EXPECT_TRUE(readDefaultFile(launcher).options.empty());
}

// Lines are trimmed of blanks, tabs and CR characters, and blank lines and lines starting with '#'
// after trimming are skipped. A '#' later in a line is kept, quotes stay, and a last line without
// a newline is still read.
TEST(VmOptionsFile, LinesAreTrimmedAndCommentsSkipped) {
    TestLauncher launcher(L"lines");
    launcher.write(L"app.vmoptions",
                   "# comment\r\n"
                   "  -Xmx512m \t\r\n"
                   "\r\n"
                   "   \t  \r\n"
                   "\t-Dkey=value # not a comment\r\n"
                   "  # indented comment\r\n"
                   "-Dcr=1\r\r\n"
                   "-Dsp=\"a b\"\n"
                   "-Dlast=no-line-end");
    EXPECT_EQ(readDefaultFile(launcher).options,
              (VmOptionList{"-Xmx512m", "-Dkey=value # not a comment", "-Dcr=1", "-Dsp=\"a b\"", "-Dlast=no-line-end"}));
}

// Only -classpath, -classpath/p and -classpath/a followed by a blank and a value are directives,
// and each later one replaces the earlier, so one.jar is lost. A directive without a value, and
// -classpathx, stay plain options.
TEST(VmOptionsFile, DirectivesNeedTheirBlankAndTheLastOneWins) {
    TestLauncher launcher(L"directives");
    launcher.write(L"app.vmoptions",
                   "-classpath first.jar\n"
                   "-classpath C:\\second.jar;lib\\*\n"
                   "-classpath/p pre.jar\n"
                   "-classpath/a one.jar\n"
                   "-classpath/a two.jar\n"
                   "-classpath\n"
                   "-classpath/a\n"
                   "-classpathx y\n");
    ReadResult result = readDefaultFile(launcher);
    EXPECT_EQ(result.directives.replaceClassPath, "C:\\second.jar;lib\\*");
    EXPECT_EQ(result.directives.prependClassPath, "pre.jar");
    EXPECT_EQ(result.directives.appendClassPath, "two.jar");
    EXPECT_EQ(result.options, (VmOptionList{"-classpath", "-classpath/a", "-classpathx y"}));
}

TEST(VmOptionsFile, IncludesResolveAgainstTheIncludingFile) {
    TestLauncher launcher(L"include");
    launcher.write(L"cfg\\a.vmoptions", "-Da=1\n-include-options other.vmoptions\n-Da=2\n");
    launcher.write(L"cfg\\other.vmoptions", "-Dother=cfg\n-include-options sub\\deep.vmoptions\n");
    launcher.write(L"cfg\\sub\\deep.vmoptions", "-Ddeep=1\n");
    launcher.write(L"other.vmoptions", "-Dother=launcher\n");
    launcher.write(L"app.vmoptions", "-Dbefore\n-include-options cfg\\a.vmoptions\n-Dafter\n"
                                     "-include-options missing.vmoptions\n-include-options ${QVL_INCLUDE_DIR}\\x.vmoptions\n");
    launcher.write(L"env\\x.vmoptions", "-Denv=1\n");
    EnvironmentGuard includeDir(L"QVL_INCLUDE_DIR", launcher.path(L"env").c_str());
    EXPECT_EQ(readDefaultFile(launcher).options,
              (VmOptionList{"-Dbefore", "-Da=1", "-Dother=cfg", "-Ddeep=1", "-Da=2", "-Dafter", "-Denv=1"}));

    // The same include in the configured options reads the file next to the launcher.
    launcher.set(CFG_VM_OPTIONS, "-Dx -include-options other.vmoptions -Dy");
    EXPECT_EQ(configured(launcher).options, (VmOptionList{"-Dx", "-Dother=launcher", "-Dy"}));
    // A lone "-include-options" at the end is an ordinary option.
    launcher.set(CFG_VM_OPTIONS, "-Dx -include-options");
    EXPECT_EQ(configured(launcher).options, (VmOptionList{"-Dx", "-include-options"}));
}

// A file that includes itself is read MAX_INCLUDE_DEPTH extra times. Starting from the configured
// string, which is not a file, the a/b cycle yields MAX_INCLUDE_DEPTH options in all.
TEST(VmOptionsFile, IncludeCyclesEnd) {
    TestLauncher launcher(L"cycle");
    launcher.write(L"app.vmoptions", "-Dtop\n-include-options app.vmoptions\n");
    ReadResult result = readDefaultFile(launcher);
    // The file itself plus MAX_INCLUDE_DEPTH nested reads, then the include is refused.
    EXPECT_EQ(result.options, VmOptionList(MAX_INCLUDE_DEPTH + 1, "-Dtop"));

    launcher.write(L"a.vmoptions", "-Da\n-include-options b.vmoptions\n");
    launcher.write(L"b.vmoptions", "-Db\n-include-options a.vmoptions\n");
    launcher.set(CFG_VM_OPTIONS, "-include-options a.vmoptions");
    EXPECT_EQ(configured(launcher).options.size(), static_cast<size_t>(MAX_INCLUDE_DEPTH));
}

// The file's bytes are kept unchanged in both options and directives. QVL_EXPECT_ACP, when set,
// makes the test first check that the process runs under that ANSI code page.
TEST(VmOptionsFile, BytesOfTheFileCodePageSurvive) {
    // The cp1251 run of this test says which code page it expects.
    if (const char* expected = getenv("QVL_EXPECT_ACP")) {
        ASSERT_EQ(GetACP(), strtoul(expected, nullptr, 10));
    }
    TestLauncher launcher(L"codepage");
    // Bytes that are characters in code pages 1252 and 1251 (0x80 is the euro sign in
    // 1252 and a Cyrillic letter in 1251).
    const std::string line = "-Dname=\x80\xe9\xff\xc0";
    launcher.write(L"app.vmoptions", line + "\r\n-classpath/a lib\\\xe9.jar\r\n");
    ReadResult result = readDefaultFile(launcher);
    EXPECT_EQ(result.options, VmOptionList{line});
    EXPECT_EQ(result.directives.appendClassPath, "lib\\\xe9.jar");
}

// In the configured string, %QUARVEL_EXEDIR% and ${name} are expanded, quotes group words and are
// removed, and tokens split at blanks. "-classpath/a x.jar" therefore becomes two options and no
// directive.
TEST(ConfiguredVmOptions, VariablesTokensAndDirectives) {
    TestLauncher launcher(L"configured");
    EnvironmentGuard variable(L"QVL_OPT_VALUE", L"from env");
    launcher.set(CFG_VM_OPTIONS,
                 "-Dexe=%QUARVEL_EXEDIR%lib \"-Dq=${QVL_OPT_VALUE}\" -classpath/a x.jar --add-modules java.sql");
    ReadResult result = configured(launcher);
    EXPECT_EQ(result.options, (VmOptionList{"-Dexe=" + launcher.path8(L"lib"), "-Dq=from env", "-classpath/a",
                                            "x.jar", "--add-modules", "java.sql"}));
    EXPECT_FALSE(result.directives.appendClassPath);   // a split token has no blank: no directive
}

TEST(ConfiguredVmOptions, FirstMatchingVersionLineOnly) {
    TestLauncher launcher(L"versions");
    // Writes a pattern id and a value id for each line, then the count, so a shorter list leaves
    // any older higher ids unread.
    auto setLines = [&](std::initializer_list<std::pair<const char*, const char*>> lines) {
        int i = 0;
        for (const auto& line : lines) {
            launcher.set(versionOptionsPatternId(i), line.first);
            launcher.set(versionOptionsValueId(i), line.second);
            ++i;
        }
        launcher.set(CFG_VERSION_OPTIONS_COUNT, std::to_string(i));
    };
    // Lines are tried in order and only the first match is used: 1.8.0_202 matches 1-8, 11.0.20
    // matches 9-16, 21.0.2 matches 17-99, and 100 matches nothing. No version at all adds nothing.
    setLines({{"17", "-Dline=bad"}, {"1-8", "-Dline=old"}, {"9-16", "-Dline=mid -Dmid=2"}, {"17-99", "-Dline=new"}});
    struct Case { std::optional<std::string> version; VmOptionList options; };
    const Case cases[] = {
        {"1.8.0_202", {"-Dline=old"}},
        {"11.0.20", {"-Dline=mid", "-Dmid=2"}},
        {"21.0.2", {"-Dline=new"}},
        {"100", {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        launcher.settings.jvmVersion = c.version;
        EXPECT_EQ(configured(launcher).options, c.options) << c.version.value_or("(none)");
    }

    // The glob line comes first, so it wins over the range that also matches 11.0.20.
    setLines({{"*11.0.*", "-Dglob=1"}, {"9-16", "-Dline=mid"}});
    launcher.settings.jvmVersion = "11.0.20";
    EXPECT_EQ(configured(launcher).options, VmOptionList{"-Dglob=1"});
    launcher.set(CFG_VERSION_OPTIONS_COUNT, "0");
    EXPECT_TRUE(configured(launcher).options.empty());
}

// Only the last -Dsun.locale.formatasdefault on the command line counts, and it is repeated as
// given. Any value other than true adds the language and country, and an unset country drops its
// option.
TEST(ConfiguredVmOptions, LocaleOptionsFromTheCommandLine) {
    TestLauncher launcher(L"locale");
    launcher.settings.language = "de";
    launcher.settings.country = "AT";
    struct Case { ArgumentList args; VmOptionList options; };
    const Case cases[] = {
        {{L"app.exe", L"-x"}, {}},
        {{L"app.exe", L"-Dsun.locale.formatasdefault=true"}, {"-Dsun.locale.formatasdefault=true"}},
        {{L"app.exe", L"-Dsun.locale.formatasdefault=false"},
         {"-Dsun.locale.formatasdefault=false", "-Duser.language=de", "-Duser.country=AT"}},
        {{L"-Dsun.locale.formatasdefault=x", L"-Dsun.locale.formatasdefault=true"}, {"-Dsun.locale.formatasdefault=true"}},
        {{L"-Dsun.locale.formatasdefault=true", L"-Dsun.locale.formatasdefault=no"},
         {"-Dsun.locale.formatasdefault=no", "-Duser.language=de", "-Duser.country=AT"}},
    };
    for (const Case& c : cases) EXPECT_EQ(configured(launcher, c.args).options, c.options) << c.args.back().c_str();

    launcher.settings.country.reset();
    EXPECT_EQ(configured(launcher, {L"app.exe", L"-Dsun.locale.formatasdefault=false"}).options,
              (VmOptionList{"-Dsun.locale.formatasdefault=false", "-Duser.language=de"}));
}
