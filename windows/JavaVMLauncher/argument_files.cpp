/*
 * Expands "@file" VM options through the Java runtime's own jli.dll, loaded from the bin directory
 * of the chosen jvm.dll, so the VM gets the same arguments its own launcher would produce. The
 * options are scanned first, and the DLL is loaded only when at least one option starts with '@'.
 * Each option is passed through JLI_PreprocessArg, and the returned list replaces that option in a
 * new list. The lists are released with JLI_MemFree, and joinModuleOptionValues then runs over the
 * result.
 */
#include "argument_files.h"

#include <windows.h>
#include <jni.h>

#include "module_options.h"
#include "native_log.h"

namespace {

// The list type of jli.dll's argument functions.
struct JliList {
    // This layout has to match the list that jli.dll returns; only elements and size are read
    // here.
    char** elements;
    size_t size;
    size_t capacity;
};

using InitArgProcessing = void(JNICALL*)(jboolean hasJavaArgs, jboolean disableArgFile);
using PreprocessArg = JliList*(JNICALL*)(const char* arg, jboolean expandSourceOpt);
using MemFree = void(JNICALL*)(void* pointer);

template <class Function>
Function lookUp(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void expandArgumentFiles(VmOptionList& options, const std::optional<std::string>& binDirectory) {
    bool anyFile = false;
    for (const std::string& option : options)
        if (!option.empty() && option[0] == '@') anyFile = true;
    if (!anyFile) return;

    logMessage(L"@ argument found %d %hs", static_cast<int>(options.size()),
               binDirectory ? binDirectory->c_str() : "(null)");
    if (!binDirectory) return;
    const std::string library = *binDirectory + "\\jli.dll";
    HMODULE jli = LoadLibraryA(library.c_str());
    if (!jli) {
        logMessage(L"did not find %hs", library.c_str());
        return;
    }
    auto initArgProcessing = lookUp<InitArgProcessing>(jli, "JLI_InitArgProcessing");
    auto preprocessArg = lookUp<PreprocessArg>(jli, "JLI_PreprocessArg");
    auto memFree = lookUp<MemFree>(jli, "JLI_MemFree");
    if (!initArgProcessing || !preprocessArg || !memFree) {
        logMessage(L"did not find all list functions %p %p %p", reinterpret_cast<void*>(initArgProcessing),
                   reinterpret_cast<void*>(preprocessArg), reinterpret_cast<void*>(memFree));
        return;
    }
    // Prepares jli's argument state before the first JLI_PreprocessArg call; disableArgFile set to
    // false keeps "@" expansion enabled.
    initArgProcessing(JNI_TRUE, JNI_FALSE);
    VmOptionList expanded;
    expanded.reserve(options.size());
    for (const std::string& option : options) {
        JliList* list = preprocessArg(option.c_str(), JNI_TRUE);
        // A null result means jli had nothing to replace, so the option is kept unchanged.
        if (!list) {
            expanded.push_back(option);
            continue;
        }
        // Null elements become empty strings, so each jli element still yields exactly one option.
        for (size_t i = 0; i < list->size; ++i) expanded.emplace_back(list->elements[i] ? list->elements[i] : "");
        // jli allocated both the element array and the list itself, so both are released through
        // jli's own free function.
        memFree(list->elements);
        memFree(list);
    }
    options = std::move(expanded);
    // Runs on the expanded list, so it also sees options that came out of argument files.
    joinModuleOptionValues(options);
}
