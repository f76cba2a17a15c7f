// VM options of a real launcher process: its own options file next to it, its
// directory in the variables, and the end of the launch on a missing path entry.
#include <gtest/gtest.h>
#include <windows.h>

#include "config_ids.h"
#include "media_block_writer.h"
#include "message_ids.h"
#include "process_runner.h"
#include "test_paths.h"

namespace {

// Each test gets a fresh scratch directory holding the launcher, named with a space so that its
// own options file is "My App.vmoptions"; the destructor removes the whole tree, including files
// the test added.
struct Probe {
    std::wstring directory = makeScratchDirectory(L"probe");
    std::wstring launcher = directory + L"\\My App.exe";
    ~Probe() { removeTree(directory); }

    // Copies the built probe program with the block appended into the scratch launcher path; the
    // assertion ends only this helper, so the calling test carries on after a failed write.
    void write(const MediaBlockSpec& spec) const {
        std::string error;
        ASSERT_TRUE(writeLauncherWithBlock(buildPath(L"tests/windows/vmopts/vmopts_probe.exe"), launcher, spec, error))
            << error;
    }
    // Starts the launcher with the given arguments and environment changes and waits up to 30
    // seconds; the tests pass std::nullopt to have a variable absent.
    ProcessResult run(const std::vector<std::wstring>& arguments = {},
                      const std::map<std::wstring, std::optional<std::wstring>>& environment = {}) const {
        ProcessOptions options;
        options.environment = environment;
        options.timeoutMs = 30000;
        return runProcess(launcher, arguments, options);
    }
};

// Every spec reads the default options file and carries message texts so that standard error can
// be matched; "{0}" takes the missing entry or variable.
MediaBlockSpec baseSpec() {
    MediaBlockSpec spec;
    addConfig(spec, CFG_READ_DEFAULT_VMOPTIONS, 1);
    addMessage(spec, MSG_PATH_ENTRY_MISSING, u"Missing class path entry {0}");
    addMessage(spec, MSG_PATH_ENV_VAR_MISSING, u"Missing variable {0}");
    return spec;
}

}  // namespace

TEST(VmOptionsProbe, OwnOptionsFileAndDirectory) {
    Probe probe;
    MediaBlockSpec spec = baseSpec();
    addConfig(spec, CFG_VM_OPTIONS, "-Dexe=%QUARVEL_EXEDIR%");
    addConfig(spec, CFG_ALLOW_J_OPTIONS, 1);
    addConfig(spec, CFG_CLASS_PATH, "A1lib\\app.jar");
    probe.write(spec);
    ASSERT_TRUE(writeFileBytes(probe.directory + L"\\My App.vmoptions", "-Xmx300m\r\n-jvm=C:\\file jdk\r\n"));
    ASSERT_TRUE(CreateDirectoryW((probe.directory + L"\\lib").c_str(), nullptr));
    ASSERT_TRUE(writeFileBytes(probe.directory + L"\\lib\\app.jar", ""));
    const std::string dir = toUtf8(probe.directory) + "\\";

    // "plain" is not a VM option and must not show up, while "-J-Dcli=1" arrives as "-Dcli=1".
    ProcessResult result = probe.run({L"-J-Dcli=1", L"plain"});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    // Expected order: the probe's fixed option, the configured option with the launcher directory
    // (ending in a backslash) put in, the file's option, the command-line option, then the class
    // path with the runtime jar first. The file's "-jvm=" line appears only as the override
    // location.
    EXPECT_EQ(result.standardOutput, "-Dprobe=1\n-Dexe=" + dir + "\n-Xmx300m\n-Dcli=1\n-Djava.class.path=C:\\extract\\qvlruntime.jar;" +
                                         dir + "lib\\app.jar\n");

    EXPECT_EQ(probe.run({L"override"}).standardOutput, "C:\\file jdk\n");
    // A -J-jvm= argument takes precedence over the one in the options file.
    EXPECT_EQ(probe.run({L"override", L"-J-jvm=C:\\cli jdk"}).standardOutput, "C:\\cli jdk\n");
}

TEST(VmOptionsProbe, MissingRequiredEntriesEndTheLaunch) {
    Probe probe;
    MediaBlockSpec spec = baseSpec();
    // Only the second entry is reported as missing, as the expected message shows.
    addConfig(spec, CFG_CLASS_PATH, "D0classes;A1lib\\missing.jar");
    probe.write(spec);
    ProcessResult result = probe.run();
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find("Missing class path entry lib\\missing.jar"), std::string::npos)
        << result.standardError;

    MediaBlockSpec modules = baseSpec();
    addConfig(modules, CFG_MODULE_PATH, "E1QVL_PROBE_MODULES");
    probe.write(modules);
    // Without the variable the launch ends with exit code 1; once it is set, its value leads the
    // module path.
    result = probe.run({}, {{L"QVL_PROBE_MODULES", std::nullopt}});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_NE(result.standardError.find("Missing variable QVL_PROBE_MODULES"), std::string::npos) << result.standardError;
    result = probe.run({}, {{L"QVL_PROBE_MODULES", L"C:\\mods"}});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.standardOutput.find("--module-path=C:\\mods;C:\\extract\\qvlruntime.jar\n"), std::string::npos);
}
