/*
 * Assembles the ordered VM option strings and turns them into JavaVMInitArgs. assembleVmOptions
 * starts from the system properties and lets one VmOptionsReader add the configured, file and "-J"
 * options while it collects class-path directives. It then adds the class and module path, the
 * service and redirect flags, joins module option values and expands argument files. The reader
 * writes into the same list and directives that addPathOptions reads, so all reading must come
 * before that step. getJvmOverrideLocation repeats the option reading into scratch lists only to
 * find a "-jvm=" line.
 */
#include "vm_init_args.h"

#include <cstring>

#include "aot_cache_options.h"
#include "argument_files.h"
#include "configured_vm_options.h"
#include "errors.h"
#include "file_api_text.h"
#include "java_main_arguments.h"
#include "module_options.h"
#include "native_log.h"
#include "option_text_split.h"
#include "vm_options_files.h"

namespace {

const std::string CLASS_PATH_OPTION = "-Djava.class.path=";

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// A null stream (no file found) is passed on too; readVmOptionsStream returns at once for it.
void readDefaultVmOptionsFile(const VmLaunchSettings& settings, VmOptionsReader& reader, bool logResult) {
    FILE* stream = openDefaultVmOptionsFile(settings);
    if (logResult) logMessage(L"default vmoptions file: %d", stream ? 1 : 0);
    readVmOptionsStream(reader, nullptr, stream);
    if (stream) fclose(stream);
}

// "--add-opens=<module>/<package>=<runtime package>" for a main class "<module>/<package>.<class>",
// then "--add-modules=<module>,<runtime package>".
void addModuleOptions(const VmLaunchSettings& settings, VmOptionList& options) {
    const std::string runtimePackage = getRuntimePackageName(settings.productMode);
    std::string addModules = "--add-modules=";
    // e.g. main class "app/com.x.Main" with runtime package pkg gives "--add-opens=app/com.x=pkg"
    // and "--add-modules=app,pkg"; without a slash the whole class name is used as the module.
    if (configNumber(settings, CFG_MAIN_CLASS_IN_MODULE) != 0) {
        std::string mainClass = configText(settings, CFG_MAIN_CLASS);
        size_t slash = mainClass.find('/');
        if (slash != std::string::npos) {
            size_t lastDot = mainClass.rfind('.');
            if (lastDot != std::string::npos && lastDot > slash)
                options.push_back("--add-opens=" + mainClass.substr(0, lastDot) + "=" + runtimePackage);
            mainClass.resize(slash);
        }
        addModules += mainClass + ",";
    }
    addModules += runtimePackage;
    options.push_back(addModules);
}

// The class path and module path options; false when a required entry is missing.
bool addPathOptions(const VmLaunchSettings& settings, const ClassPathDirectives& directives, VmOptionList& options,
                    std::optional<PathListFailure>& failure) {
    logMessage(L"adding preconfigured modulepath");
    std::string modulePath;
    // The module path is read first because whether it is empty decides where the runtime jar
    // entry goes.
    if ((failure = appendConfiguredPathList(settings, CFG_MODULE_PATH, modulePath))) return false;

    std::string classPath = CLASS_PATH_OPTION;
    const bool jarOnModulePath = !modulePath.empty() || configNumber(settings, CFG_MAIN_CLASS_IN_MODULE) != 0;
    if (directives.prependClassPath) appendExpandedPathList(classPath, *directives.prependClassPath, settings);
    // The prepend directive lands before the runtime jar entry, and that before the replacing or
    // configured class path.
    appendRuntimeJarEntry(jarOnModulePath ? modulePath : classPath, settings.extractionDirectory);
    // A "-classpath" directive replaces the configured class path, so only the configured list can
    // report a missing entry.
    if (directives.replaceClassPath) {
        appendExpandedPathList(classPath, *directives.replaceClassPath, settings);
    } else {
        logMessage(L"adding preconfigured classpath");
        if ((failure = appendConfiguredPathList(settings, CFG_CLASS_PATH, classPath))) return false;
    }
    if (directives.appendClassPath) {
        // No separator before the first entry: "-Djava.class.path=;x" would put the
        // current directory on the class path.
        if (classPath.size() > CLASS_PATH_OPTION.size() && classPath.back() != ';') classPath += ';';
        appendExpandedPathList(classPath, *directives.appendClassPath, settings);
    }
    options.push_back(copyWithoutTrailingSemicolon(classPath));

    if (!modulePath.empty()) {
        options.push_back("--module-path=" + copyWithoutTrailingSemicolon(modulePath));
        addModuleOptions(settings, options);
    }
    return true;
}

}  // namespace

VmOptionList assembleVmOptions(const VmLaunchSettings& settings, const std::vector<std::string>& systemProperties,
                               const ArgumentList& args, std::optional<PathListFailure>& failure) {
    // Cleared first so a value left from an earlier call is not taken for this one's.
    failure.reset();
    // System properties come first and the reader appends after them, so option order follows
    // reading order.
    VmOptionList options = systemProperties;
    ClassPathDirectives directives;
    VmOptionsReader reader = makeVmOptionsReader(settings, options, directives);

    addConfiguredVmOptions(settings, args, reader);
    addAotCacheOptions(settings, options);
    if (configNumber(settings, CFG_READ_DEFAULT_VMOPTIONS) != 0) readDefaultVmOptionsFile(settings, reader, true);
    // Command-line "-J" arguments go through the same line processing as file lines, after the
    // file, so they can also set directives or include files.
    if (configNumber(settings, CFG_ALLOW_J_OPTIONS) != 0) {
        for (const std::wstring& element : args)
            if (startsWith(element, L"-J")) processVmOptionLine(reader, nullptr, element.substr(2));
    }
    // On failure the partly built list is returned without the service, redirect, joining and
    // filtering steps.
    if (!addPathOptions(settings, directives, options, failure)) return options;

    if (settings.serviceMode) {
        bool hasXrs = false;
        // -Xrs is added only when no option equals "-Xrs" exactly.
        for (const std::string& option : options) hasXrs = hasXrs || option == "-Xrs";
        if (!hasXrs) {
            logMessage(L"service: adding -Xrs");
            options.push_back("-Xrs");
        }
    }
    if (settings.noRedirect) options.push_back("-Dquarvel.noRedir=true");
    joinModuleOptionValues(options);
    expandArgumentFiles(options, settings.jvmBinDirectory);

    VmOptionList kept;
    kept.reserve(options.size());
    for (std::string& option : options)
        if (!option.empty() && !startsWith(option, "-jvm=")) kept.push_back(std::move(option));
    return kept;
}

void buildVmInitArgs(JavaVMInitArgs& initArgs, const std::vector<std::string>& systemProperties,
                     const ArgumentList& args, const VmLaunchSettings& settings) {
    std::optional<PathListFailure> failure;
    VmOptionList options = assembleVmOptions(settings, systemProperties, args, failure);
    // The failure is reported before any init args are filled.
    if (failure) fatalErrorMessage(failure->messageId, failure->detail.c_str());

    initArgs.version = JNI_VERSION_1_2;
    initArgs.ignoreUnrecognized = JNI_TRUE;
    initArgs.nOptions = static_cast<jint>(options.size());
    // The array and each _strdup copy are not freed here, so they stay valid after options goes
    // out of scope.
    initArgs.options = new JavaVMOption[options.size()];
    logMessage(L"vmoption count %d", static_cast<int>(options.size()));
    for (size_t i = 0; i < options.size(); ++i) {
        initArgs.options[i].optionString = _strdup(options[i].c_str());
        initArgs.options[i].extraInfo = nullptr;
        logMessage(L"vmoption %d: %hs", static_cast<int>(i), options[i].c_str());
    }
}

std::optional<std::string> getJvmOverrideLocation(const VmLaunchSettings& settings, const ArgumentList& args) {
    if (configNumber(settings, CFG_ALLOW_J_OPTIONS) != 0) {
        for (const std::wstring& element : args) {
            // The first matching command-line element wins; the 7-character "-J-jvm=" prefix is
            // cut and the rest converted to file-API text.
            if (!startsWith(element, L"-J-jvm=")) continue;
            std::string location = toFileApiString(element.substr(7));
            logMessage(L"JVM override location from command line %hs", location.c_str());
            return location;
        }
    }
    VmOptionList scratch;
    ClassPathDirectives scratchDirectives;
    // The reader writes only into scratch lists, so this reading leaves the real options
    // untouched.
    VmOptionsReader reader = makeVmOptionsReader(settings, scratch, scratchDirectives);
    std::wstring configured = configTextW(settings, CFG_VM_OPTIONS);
    // The configured text is expanded with the 8-bit path forms before it is split into tokens.
    reader.expand(configured, true);
    logMessage(L"adding options");
    addOptionTokens(reader, splitOptionText(configured));
    if (configNumber(settings, CFG_READ_DEFAULT_VMOPTIONS) != 0) readDefaultVmOptionsFile(settings, reader, false);

    // Scanning from the end returns the last "-jvm=" line, so one in the default vmoptions file,
    // read after the configured options, takes precedence.
    for (auto option = scratch.rbegin(); option != scratch.rend(); ++option) {
        if (!startsWith(*option, "-jvm=")) continue;
        std::string location = option->substr(5);
        logMessage(L"JVM override location from vmoptions %hs", location.c_str());
        return location;
    }
    return std::nullopt;
}
