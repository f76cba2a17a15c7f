// The settings of a real process: configuration read from a launcher's appended block
// through the configuration store, directories from the launcher core.
#include <gtest/gtest.h>

#include "config_store.h"
#include "file_api_text.h"
#include "java_main_arguments.h"
#include "launcher_context.h"
#include "media_block_writer.h"
#include "paths.h"
#include "process_launch_settings.h"
#include "test_paths.h"
#include "variable_expansion.h"
#include "vm_init_args.h"

// Drives the real process path. A launcher executable with an appended configuration block is
// written from temp.exe and loaded with loadConfigFrom, and the resulting settings must agree with
// the launcher core's own directory functions.
TEST(ProcessSettings, ConfigurationStoreFeedsTheOptions) {
    const std::wstring scratch = makeScratchDirectory(L"store");
    MediaBlockSpec spec;
    addConfig(spec, CFG_VM_OPTIONS, "-Xmx64m --add-modules java.sql -Dexe=%QUARVEL_EXEDIR%");
    addConfig(spec, CFG_CLASS_PATH, "A0C:\\libs\\a.jar");
    addConfig(spec, CFG_MAIN_CLASS, "com.example.Main");
    addConfig(spec, CFG_EXECUTABLE_TYPE, 1);
    addConfig(spec, CFG_MAIN_ARG_FLAG, 1);
    addConfig(spec, CFG_VERSION_OPTIONS_COUNT, 2);
    addConfig(spec, versionOptionsPatternId(0), "1-16");
    addConfig(spec, versionOptionsValueId(0), "-Dold");
    addConfig(spec, versionOptionsPatternId(1), "*17.*");
    addConfig(spec, versionOptionsValueId(1), "-Dseventeen");
    const std::wstring launcher = scratch + L"\\configured.exe";
    std::string error;
    ASSERT_TRUE(writeLauncherWithBlock(buildPath(L"windows/temp.exe"), launcher, spec, error)) << error;
    loadConfigFrom(launcher.c_str());

    // currentVmLaunchSettings takes the extraction directory from the shared launcherContext,
    // which is also where the runtime jar on the class path comes from. It is therefore set first
    // and cleared at the end.
    launcherContext.extractionDirectory = "C:\\extract";
    VmLaunchSettings settings = currentVmLaunchSettings("C:\\jdk\\bin\\..", std::string("17.0.2"));
    EXPECT_EQ(settings.launcher.directory, getLauncherDirectory());
    EXPECT_EQ(settings.launcher.longDirectory, getLauncherLongDirectory());
    EXPECT_FALSE(settings.launcher.resolvedModulePath.empty());
    EXPECT_FALSE(settings.config(CFG_MODULE_PATH));   // absent ids stay absent

    std::optional<PathListFailure> failure;
    VmOptionList options = assembleVmOptions(settings, {"-Dprop=1"}, {L"app.exe"}, failure);
    EXPECT_FALSE(failure);
    // The version line "1-16" does not match 17.0.2 but "*17.*" does, so only -Dseventeen appears.
    // The configured --add-modules is joined to its value with '=', and %QUARVEL_EXEDIR% becomes
    // the launcher directory.
    EXPECT_EQ(options, (VmOptionList{"-Dprop=1", "-Xmx64m", "--add-modules=java.sql", "-Dexe=" + getLauncherDirectory(),
                                     "-Dseventeen", "-Djava.class.path=C:\\extract\\qvlruntime.jar;C:\\libs\\a.jar"}));
    JavaMainArguments arguments;
    buildJavaMainArguments(settings, arguments);
    EXPECT_EQ(arguments, (JavaMainArguments{L"true", L"com.example.Main", L"", L"", L"true"}));

    // The launcher core's own callers expand with the same process values.
    std::string text = "%QUARVEL_TEMPDIR%|${launcher:sys.launcherDirectory}";
    // expandVariables reads the same launcherContext, so the temp-dir variable yields the
    // extraction directory set above.
    expandVariables(text);
    EXPECT_EQ(text, "C:\\extract|" + getLauncherDirectory());
    std::wstring wide = L"${launcher:sys.launcherDirectory}";
    expandVariablesW(wide, false);
    EXPECT_EQ(wide, getLauncherLongDirectory());
    launcherContext.extractionDirectory.clear();
    removeTree(scratch);
}
