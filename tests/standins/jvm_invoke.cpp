// The invocation interface of the stand-in JVM: JNI_CreateJavaVM and the JavaVM
// functions, and the set-up from the configuration next to the DLL.
#include <cstdio>

#include "jvm_model.h"

namespace {

// The DLL's own module handle, set in DllMain before readVmConfig runs, because the configuration
// path is derived from it.
HMODULE ownModule = nullptr;

jint JNICALL DestroyJavaVM(JavaVM* vm);
jint JNICALL AttachCurrentThread(JavaVM* vm, void** penv, void* args);
jint JNICALL DetachCurrentThread(JavaVM* vm);
jint JNICALL GetEnv(JavaVM* vm, void** penv, jint version);
jint JNICALL AttachCurrentThreadAsDaemon(JavaVM* vm, void** penv, void* args);

// The first three entries are the reserved slots of JNIInvokeInterface_. theVm is the single
// JavaVM handed to every caller, and none of the functions look at their vm argument.
const JNIInvokeInterface_ invokeTable = {nullptr, nullptr, nullptr, DestroyJavaVM, AttachCurrentThread,
                                         DetachCurrentThread, GetEnv, AttachCurrentThreadAsDaemon};
JavaVM theVm = {&invokeTable};

// Accepts only the listed version constants. GetEnv and JNI_GetDefaultJavaVMInitArgs answer
// JNI_EVERSION for anything else. JNI_CreateJavaVM additionally rejects versions below 1.2.
bool knownVersion(jint version) {
    return version == JNI_VERSION_1_1 || version == JNI_VERSION_1_2 || version == JNI_VERSION_1_4 ||
           version == JNI_VERSION_1_6 || version == JNI_VERSION_1_8 || version == JNI_VERSION_9 ||
           version == JNI_VERSION_10;
}

std::string hex(unsigned long long value) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "0x%llx", value);
    return buffer;
}

// Looks the function up at run time and gives 0 where kernel32 does not export it. The difference
// between the two limits is the calling thread's stack reservation, which is recorded with
// create_vm.
unsigned long long stackReservation() {
    using Limits = VOID(WINAPI*)(PULONG_PTR, PULONG_PTR);
    auto limits = reinterpret_cast<Limits>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentThreadStackLimits")));
    if (!limits) return 0;
    ULONG_PTR low = 0, high = 0;
    limits(&low, &high);
    return high - low;
}

// Always succeeds. A thread that is already attached gets its existing env back, and the daemon
// flag only counts when a new env is created. The record is written either way. Null args leave
// the thread name empty.
jint attach(JavaVM*, void** penv, void* args, bool daemon, const char* function) {
    std::string name;
    if (args) {
        auto* attachArgs = static_cast<JavaVMAttachArgs*>(args);
        if (attachArgs->name) name = attachArgs->name;
    }
    StandinEnv* env = environmentForCurrentThread(true, daemon);
    writeStandinRecord("attach_thread", {function, daemon ? "daemon" : "non-daemon", name});
    *penv = env;
    return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM* vm, void** penv, void* args) {
    return attach(vm, penv, args, false, "AttachCurrentThread");
}

jint JNICALL AttachCurrentThreadAsDaemon(JavaVM* vm, void** penv, void* args) {
    return attach(vm, penv, args, true, "AttachCurrentThreadAsDaemon");
}

// The env is flagged before it is erased from the map, and it is never freed. A caller still
// holding the pointer then triggers a "detached env" violation in enterJni instead of a crash. A
// thread that was not attached gets JNI_EDETACHED.
jint JNICALL DetachCurrentThread(JavaVM*) {
    ModelLock lock;
    auto& environments = jvmModel().environments;
    auto it = environments.find(GetCurrentThreadId());
    writeStandinRecord("detach_thread", {it == environments.end() ? "not attached" : "detached"});
    if (it == environments.end()) return JNI_EDETACHED;
    it->second->detached = true;
    environments.erase(it);
    return JNI_OK;
}

// The version is checked first, so an unknown version gives JNI_EVERSION even on an attached
// thread. *penv is nulled on every failure.
jint JNICALL GetEnv(JavaVM*, void** penv, jint version) {
    StandinEnv* env = environmentForCurrentThread(false, false);
    jint result = !knownVersion(version) ? JNI_EVERSION : env ? JNI_OK : JNI_EDETACHED;
    writeStandinRecord("get_env", {hex(static_cast<unsigned long long>(version)), std::to_string(result)});
    *penv = result == JNI_OK ? env : nullptr;
    return result;
}

// Returns when every simulated non-daemon thread has ended, as the real one does.
jint JNICALL DestroyJavaVM(JavaVM*) {
    writeStandinRecord("destroy_vm", {"called"});
    // The handle list is taken and cleared under the lock, but the waits happen without it. The
    // ending threads may still need the model while they finish.
    std::vector<HANDLE> threads;
    {
        ModelLock lock;
        threads = jvmModel().nonDaemonThreads;
        jvmModel().nonDaemonThreads.clear();
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // Unless aot_cache_write is set to 0, each option such as "-XX:AOTCacheOutput=app.aot" leads
    // to a small file at "app.aot". Each file's outcome is recorded.
    const std::string prefix = "-XX:AOTCacheOutput=";
    if (standinConfigNumber(jvmModel().config, "aot_cache_write", 1) != 0) {
        for (const std::string& option : jvmModel().vmOptions) {
            if (option.compare(0, prefix.size(), prefix) != 0) continue;
            std::string path = option.substr(prefix.size());
            HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            bool written = false;
            if (file != INVALID_HANDLE_VALUE) {
                const char content[] = "stand-in AOT cache\n";
                DWORD n = 0;
                written = WriteFile(file, content, sizeof content - 1, &n, nullptr) != FALSE;
                CloseHandle(file);
            }
            writeStandinRecord("aot_cache", {path, written ? "written" : "failed"});
        }
    }
    // From here on, JNI_GetCreatedJavaVMs reports no VM. The final record counts the threads that
    // were waited for.
    jvmModel().destroyed = true;
    writeStandinRecord("destroy_vm", {"done", std::to_string(threads.size())});
    return JNI_OK;
}

}  // namespace

JavaVM* standinVm() { return &theVm; }

// Keeps one env per thread id. With create false this is a lookup only and returns null for
// unattached threads.
StandinEnv* environmentForCurrentThread(bool create, bool daemon) {
    ModelLock lock;
    auto& environments = jvmModel().environments;
    auto it = environments.find(GetCurrentThreadId());
    if (it != environments.end()) return it->second;
    if (!create) return nullptr;
    // Never freed: a stale env must stay readable so that its misuse can be reported.
    auto* env = new StandinEnv{standinFunctionTable(), GetCurrentThreadId(), 0, daemon, false};
    environments[env->thread] = env;
    return env;
}

// Reads "<DLL path>.cfg" and opens the record file it names before anything else is recorded. The
// catalogue is built before the lines that edit it.
void readVmConfig() {
    JvmModel& m = jvmModel();
    m.config = readStandinConfig(standinModulePath(ownModule) + L".cfg");
    openStandinRecord(standinWiden(standinConfigValue(m.config, "record")));
    m.catalogue = buildCatalogue();
    for (const auto& line : m.config.lines) {
        // operator[] creates a catalogue entry for an unknown class, so its name is set here as
        // well. A removed class stays known by name.
        if (line[0] == "remove_class" && line.size() > 1) {
            m.catalogue[line[1]].removed = true;
            m.catalogue[line[1]].name = line[1];
        } else if (line[0] == "remove_member" && line.size() > 2) {
            for (CatalogueMember* member : m.catalogue[line[1]].members)
                if (member->name == line[2] && (line.size() < 4 || member->signature == line[3])) member->removed = true;
        } else if (line[0] == "main" && line.size() > 1) {
            // Main steps keep the order of their lines in the file.
            m.mainSteps.push_back({StandinFields(line.begin() + 1, line.end())});
        }
    }
}

// Each argument and option is recorded before the result is decided, so even rejected calls leave
// their input in the record. Options are stored, and "-D" properties parsed, only after success.
extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* args) {
    JvmModel& m = jvmModel();
    auto* init = static_cast<JavaVMInitArgs*>(args);
    StandinFields fields{hex(static_cast<unsigned long long>(init ? init->version : 0)),
                         std::to_string(init ? init->nOptions : 0),
                         init && init->ignoreUnrecognized ? "ignoreUnrecognized" : "strict",
                         std::to_string(stackReservation())};
    writeStandinRecord("create_vm", fields);
    if (init)
        for (jint i = 0; i < init->nOptions; ++i) {
            const JavaVMOption& option = init->options[i];
            writeStandinRecord("vm_option",
                               {std::to_string(i), option.optionString ? option.optionString : "<null>",
                                option.extraInfo ? hex(reinterpret_cast<uintptr_t>(option.extraInfo)) : "null"});
        }
    // The configuration can force any result code. A successful result still becomes JNI_EEXIST on
    // a second creation, and JNI_EVERSION for null args or a version that is unknown or below 1.2.
    jint result = static_cast<jint>(standinConfigNumber(m.config, "create_result", JNI_OK));
    if (result == JNI_OK && m.created) result = JNI_EEXIST;
    if (result == JNI_OK && (!init || !knownVersion(init->version) || init->version < JNI_VERSION_1_2))
        result = JNI_EVERSION;
    writeStandinRecord("create_vm_result", {std::to_string(result)});
    if (result != JNI_OK) return result;
    m.created = true;
    for (jint i = 0; i < init->nOptions; ++i) {
        std::string option = init->options[i].optionString ? init->options[i].optionString : "";
        m.vmOptions.push_back(option);
        if (option.compare(0, 2, "-D") == 0) {
            size_t equals = option.find('=');
            // For "-Dkey=val", equals is 5, so the key is substr(2, 3) = "key" and the value is
            // "val". "-Dflag" gives the key "flag" with an empty value.
            m.properties[option.substr(2, equals == std::string::npos ? std::string::npos : equals - 2)] =
                equals == std::string::npos ? "" : option.substr(equals + 1);
        }
    }
    *pvm = &theVm;
    *penv = environmentForCurrentThread(true, false);
    return JNI_OK;
}

// Only checks the version and fills nothing in.
extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args) {
    auto* init = static_cast<JavaVMInitArgs*>(args);
    writeStandinRecord("get_default_init_args", {});
    return init && knownVersion(init->version) ? JNI_OK : JNI_EVERSION;
}

// Reports one VM only between a successful creation and DestroyJavaVM. The call always returns
// JNI_OK, and vms[0] is written only when there is room.
extern "C" JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** vms, jsize size, jsize* count) {
    bool created = jvmModel().created && !jvmModel().destroyed;
    if (count) *count = created ? 1 : 0;
    if (created && size > 0 && vms) vms[0] = &theVm;
    writeStandinRecord("get_created_vms", {created ? "1" : "0"});
    return JNI_OK;
}

#ifdef QVL_STANDIN_JVM_DEPENDENCY
// The dependent variant imports a library from the runtime's bin directory.
extern "C" __declspec(dllimport) int qvlStandinDependency(void);
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
#ifdef QVL_STANDIN_JVM_DEPENDENCY
        // The dependent variant fails the load when the imported function does not return its
        // expected value.
        if (qvlStandinDependency() != 42) return FALSE;
#endif
        // Must come before readVmConfig, which builds the configuration path from this handle.
        ownModule = instance;
        readVmConfig();
        writeStandinRecord("loaded", {"jvm.dll", standinNarrow(standinModulePath(instance))});
    }
    return TRUE;
}
