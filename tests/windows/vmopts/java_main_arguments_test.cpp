// The arguments of the launcher class's main and the class names by product mode.
#include <gtest/gtest.h>

#include "java_main_arguments.h"
#include "launcher_context.h"
#include "vm_test_launcher.h"

namespace {

// Builds the fixed head from the settings, then appends the command-line part.
JavaMainArguments mainArguments(const TestLauncher& launcher, const ArgumentList& args) {
    JavaMainArguments list;
    buildJavaMainArguments(launcher.settings, list);
    appendJavaMainArgumentRest(launcher.settings, args, list);
    return list;
}

}  // namespace

TEST(JavaMainArguments, GuiLauncherWithoutFileArguments) {
    TestLauncher launcher(L"mainargs");
    launcher.set(CFG_EXECUTABLE_TYPE, "1");
    launcher.set(CFG_MAIN_CLASS, "com.example.Main");
    // The head is five items: a flag from the executable type (type 1 gives "true"), the main
    // class, two file arguments (empty when not enabled) and a final flag. Command-line arguments
    // follow from args[0] on.
    EXPECT_EQ(mainArguments(launcher, {L"My App.exe"}),
              (JavaMainArguments{L"true", L"com.example.Main", L"", L"", L"false", L"My App.exe"}));
    EXPECT_EQ(mainArguments(launcher, {}), (JavaMainArguments{L"true", L"com.example.Main", L"", L"", L"false"}));
}

TEST(JavaMainArguments, FileArgumentsModularClassAndTheRest) {
    TestLauncher launcher(L"mainfull");
    EnvironmentGuard value(L"QVL_APP_ARG", L"env value");
    launcher.settings.launcher.longDirectory = L"C:\\Long Dir\\";
    launcher.set(CFG_EXECUTABLE_TYPE, "2");
    // A class given with its module gets a leading "/" in the list.
    launcher.set(CFG_MAIN_CLASS, "app.main/com.example.Main");
    launcher.set(CFG_MAIN_CLASS_IN_MODULE, "1");
    launcher.set(CFG_MAIN_ARG_FILE1_ENABLED, "1");
    // The file argument is canonicalized against the long launcher directory: "sub\.." and the
    // doubled backslash go, and the letter case stays.
    launcher.set(CFG_MAIN_ARG_FILE1, "sub\\..\\Data\\\\Input.TXT");
    launcher.set(CFG_MAIN_ARG_FILE2_ENABLED, "1");
    // A placeholder with an unknown prefix is passed through unchanged.
    launcher.set(CFG_MAIN_ARG_FILE2, "${installer:sys.file}");
    launcher.set(CFG_MAIN_ARG_FLAG, "1");
    // Expanded before the split: values with blanks split unless the text quotes them.
    launcher.set(CFG_APP_ARGUMENTS, "\"first arg\" ${QVL_APP_ARG} \"%QUARVEL_EXEDIR%x\"");
    const ArgumentList args = {L"app", L"-J-Xmx1g", L"-Dsun.locale.formatasdefault=true", L"a b", L"-Jx", L"-Dother"};
    // After args[0] come the configured arguments, split after expansion. The unquoted "env value"
    // becomes two items, and the quoted path keeps its blank and uses the long directory.
    const JavaMainArguments head = {L"false", L"/app.main/com.example.Main", L"C:\\Long Dir\\Data\\Input.TXT",
                                    L"${installer:sys.file}", L"true", L"app", L"first arg", L"env", L"value",
                                    L"C:\\Long Dir\\x"};

    JavaMainArguments expected = head;
    // -Dsun.locale.formatasdefault=true is dropped from the rest, and the -J arguments stay while
    // CFG_ALLOW_J_OPTIONS is unset.
    expected.insert(expected.end(), {L"-J-Xmx1g", L"a b", L"-Jx", L"-Dother"});
    EXPECT_EQ(mainArguments(launcher, args), expected);

    launcher.set(CFG_ALLOW_J_OPTIONS, "1");
    expected = head;
    // With CFG_ALLOW_J_OPTIONS set, both -J arguments are left out of the list.
    expected.insert(expected.end(), {L"a b", L"-Dother"});
    EXPECT_EQ(mainArguments(launcher, args), expected);

    // Disabled file arguments are empty whatever the path says.
    launcher.set(CFG_MAIN_ARG_FILE1_ENABLED, "0");
    launcher.set(CFG_MAIN_ARG_FILE2_ENABLED, "0");
    JavaMainArguments list;
    buildJavaMainArguments(launcher.settings, list);
    EXPECT_EQ(list, (JavaMainArguments{L"false", L"/app.main/com.example.Main", L"", L"", L"true"}));
}

TEST(JavaMainArguments, ClassNamesByProductMode) {
    EXPECT_STREQ(getMainLauncherClass('i'), "com/quarvel/runtime/launcher/WinLauncher");
    EXPECT_STREQ(getRuntimePackageName('i'), "com.quarvel.runtime");
    // Every mode other than 'i', '\0' included, gives the other pair of names.
    for (char mode : {'e', '\0', 'x'}) {
        EXPECT_STREQ(getMainLauncherClass(mode), "com/tobrin/runtime/WinLauncher");
        EXPECT_STREQ(getRuntimePackageName(mode), "com.tobrin.runtime");
    }
    // The no-argument overloads read the global launcherContext.productMode, which this test
    // leaves set to 'e'.
    launcherContext.productMode = 'i';
    EXPECT_STREQ(getMainLauncherClass(), "com/quarvel/runtime/launcher/WinLauncher");
    EXPECT_STREQ(getRuntimePackageName(), "com.quarvel.runtime");
    launcherContext.productMode = 'e';
    EXPECT_STREQ(getMainLauncherClass(), "com/tobrin/runtime/WinLauncher");
    EXPECT_STREQ(getRuntimePackageName(), "com.tobrin.runtime");
}
