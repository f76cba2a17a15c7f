/*
 * Builds the String[] handed to the Java launcher class's main, and picks the launcher class and
 * runtime package name by product mode. buildJavaMainArguments appends the five fixed leading
 * elements from the configured settings, and appendJavaMainArgumentRest appends everything after
 * them. Both only append, so the caller starts from an empty list and calls them in that order.
 * The product mode comes from the shared launcherContext.
 */
#include "java_main_arguments.h"

#include "launcher_context.h"
#include "option_text_split.h"
#include "path_text.h"
#include "variable_expansion.h"

namespace {

std::wstring booleanText(bool value) {
    return value ? L"true" : L"false";
}

// A disabled file argument still yields an element, an empty text, so the later elements keep
// their fixed positions. An enabled value is variable-expanded and then made canonical against the
// launcher's long directory. For example, "conf\a.txt" with directory "C:\app\" gives
// "C:\app\conf\a.txt".
std::wstring fileArgument(const VmLaunchSettings& settings, int enabledId, int valueId) {
    if (configNumber(settings, enabledId) == 0) return std::wstring();
    std::wstring value = configTextW(settings, valueId);
    expandVariablesW(value, false, settings);
    // A text still beginning with "$" names something the Java side resolves.
    if (value.empty() || value[0] == L'$') return value;
    return canonicalPathAgainst(value, settings.launcher.longDirectory);
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

}  // namespace

const char* getMainLauncherClass(char productMode) {
    return productMode == 'i' ? "com/quarvel/runtime/launcher/WinLauncher" : "com/tobrin/runtime/WinLauncher";
}

const char* getRuntimePackageName(char productMode) {
    return productMode == 'i' ? "com.quarvel.runtime" : "com.tobrin.runtime";
}

const char* getMainLauncherClass() {
    return getMainLauncherClass(launcherContext.productMode);
}

const char* getRuntimePackageName() {
    return getRuntimePackageName(launcherContext.productMode);
}

void buildJavaMainArguments(const VmLaunchSettings& settings, JavaMainArguments& list) {
    list.push_back(booleanText(configNumber(settings, CFG_EXECUTABLE_TYPE) == 1));
    std::wstring mainClass = configTextW(settings, CFG_MAIN_CLASS);
    // A main class in a module gets a leading "/", so "a.B" becomes "/a.B".
    list.push_back(configNumber(settings, CFG_MAIN_CLASS_IN_MODULE) != 0 ? L"/" + mainClass : mainClass);
    list.push_back(fileArgument(settings, CFG_MAIN_ARG_FILE1_ENABLED, CFG_MAIN_ARG_FILE1));
    list.push_back(fileArgument(settings, CFG_MAIN_ARG_FILE2_ENABLED, CFG_MAIN_ARG_FILE2));
    list.push_back(booleanText(configNumber(settings, CFG_MAIN_ARG_FLAG) != 0));
}

void appendJavaMainArgumentRest(const VmLaunchSettings& settings, const ArgumentList& args, JavaMainArguments& list) {
    // args[0] is the executable as typed. The loop below starts at 1, so it is not copied a second
    // time.
    if (!args.empty()) list.push_back(args[0]);
    std::wstring configured = configTextW(settings, CFG_APP_ARGUMENTS);
    expandVariablesW(configured, false, settings);
    for (std::wstring& argument : splitOptionText(configured)) list.push_back(std::move(argument));
    // When -J options are allowed, they were meant for the VM and are dropped here; otherwise they
    // reach main as ordinary arguments. The locale option is dropped in either case.
    const bool jOptionsAreVmOptions = configNumber(settings, CFG_ALLOW_J_OPTIONS) != 0;
    for (size_t i = 1; i < args.size(); ++i) {
        if (jOptionsAreVmOptions && startsWith(args[i], L"-J")) continue;
        if (startsWith(args[i], L"-Dsun.locale.formatasdefault=")) continue;
        list.push_back(args[i]);
    }
}
