// The Java runtime stand-ins, loaded from a fake Java home the way the launchers load
// a runtime: every implemented call, the record it leaves, the JNI rule checks and the
// traps. Each test case runs in a process of its own, so each loads a fresh jvm.dll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdarg>
#include <functional>
#include <map>

#include "fake_java_home.h"
#include "jvm_catalogue.h"
#include "standin_line_format.h"
#include "process_runner.h"
#include "standin_record_reader.h"
#include "test_paths.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using CreateJavaVm = jint(JNICALL*)(JavaVM**, void**, void*);
// Package prefix in slash form, which is the form FindClass and the record use. Tests append class
// names, including the subpackage name "wininet/WinInet".
const std::string win32 = "com/quarvel/runtime/installer/platform/win32/";

// Each call makes a new scratch directory, so every home has its own jvm.dll and record. A failed
// build is reported with EXPECT rather than ASSERT, so the caller still gets the home, with ok
// false.
FakeJavaHome makeHome(const FakeJavaHomeOptions& options = {}) {
    std::wstring scratch = makeScratchDirectory(L"jh");
    FakeJavaHome home = buildFakeJavaHome(scratch + L"\\h", options);
    EXPECT_TRUE(home.ok) << toUtf8(home.error);
    return home;
}

// Casts GetProcAddress's result through void* to the wanted function type. A missing export yields
// null, which the callers check before calling.
template <typename F>
F exported(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// result starts at JNI_ERR, so a Vm whose DLL failed to load or lacks JNI_CreateJavaVM reads as a
// failed create.
struct Vm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint result = JNI_ERR;
};

Vm createVm(const std::wstring& jvmDll, std::vector<std::string> options = {}, jint version = JNI_VERSION_1_2) {
    HMODULE module = LoadLibraryW(jvmDll.c_str());
    EXPECT_NE(module, nullptr) << GetLastError();
    Vm vm;
    auto create = module ? exported<CreateJavaVm>(module, "JNI_CreateJavaVM") : nullptr;
    if (!create) return vm;
    std::vector<JavaVMOption> list;
    for (auto& option : options) list.push_back({option.data(), nullptr});
    // The last field is ignoreUnrecognized, set to JNI_TRUE. The record reports it as
    // "ignoreUnrecognized".
    JavaVMInitArgs init{version, static_cast<jint>(list.size()), list.data(), JNI_TRUE};
    vm.result = create(&vm.vm, reinterpret_cast<void**>(&vm.env), &init);
    return vm;
}

// Copies the event's fields so EXPECT_THAT can match the whole list against ElementsAre.
std::vector<std::string> fieldsOf(const StandinEvent& event) { return event.fields; }

// Rereads the whole record on each call and returns the first field of the latest violation event.
// It returns an empty string when no violation has been recorded.
std::string lastViolationKind(const std::wstring& record) {
    auto violations = eventsNamed(readStandinRecord(record), "violation");
    return violations.empty() ? std::string() : violations.back().field(0);
}

// Returns an empty string when nothing is pending. Otherwise it clears the exception and calls
// toString on the saved throwable. The tests compare the result with "Class: message" text.
std::string pendingText(JNIEnv* env) {
    jthrowable t = env->ExceptionOccurred();
    if (!t) return {};
    env->ExceptionClear();   // the JNI rules allow no other call while it is pending
    jmethodID toString = env->GetMethodID(env->GetObjectClass(t), "toString", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(env->CallObjectMethod(t, toString));
    const char* utf = env->GetStringUTFChars(text, nullptr);
    std::string result = utf;
    env->ReleaseStringUTFChars(text, utf);
    return result;
}

// --- the invocation interface -------------------------------------------------------

struct CreateOnThread {
    std::wstring jvmDll;
    Vm vm;
    // GetEnv result and env taken on the creating thread, right after JNI_CreateJavaVM returns
    // there.
    jint getEnvResult = 0;
    JNIEnv* threadEnv = nullptr;
};

// Creates the VM on a thread whose stack reservation the test chose, then calls GetEnv on that
// same thread. The -Xss2m option carries extraInfo 0x1234, which the record must echo. This thread
// has no null checks, so a missing jvm.dll or export ends the test process.
DWORD WINAPI createOnThread(void* parameter) {
    auto* c = static_cast<CreateOnThread*>(parameter);
    HMODULE module = LoadLibraryW(c->jvmDll.c_str());
    auto create = exported<CreateJavaVm>(module, "JNI_CreateJavaVM");
    std::string temp = "-Dtobrin.tempDir=C:\\t d", xss = "-Xss2m", plain = "-Xrs";
    JavaVMOption options[] = {{temp.data(), nullptr}, {xss.data(), reinterpret_cast<void*>(0x1234)},
                              {plain.data(), nullptr}};
    JavaVMInitArgs init{JNI_VERSION_1_2, 3, options, JNI_TRUE};
    c->vm.result = create(&c->vm.vm, reinterpret_cast<void**>(&c->vm.env), &init);
    c->getEnvResult = c->vm.vm->GetEnv(reinterpret_cast<void**>(&c->threadEnv), JNI_VERSION_1_2);
    return 0;
}

TEST(JavaVmStandin, CreateRecordsInitArgsAndTheCreatingThreadsStack) {
    FakeJavaHome home = makeHome();
    CreateOnThread c;
    c.jvmDll = home.jvmDll;
    DWORD threadId = 0;
    // STACK_SIZE_PARAM_IS_A_RESERVATION makes the 2 MiB a reservation. The create_vm event's
    // fourth field must then show 2*1024*1024, which is 2097152.
    HANDLE thread = CreateThread(nullptr, 2 * 1024 * 1024, createOnThread, &c, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 &threadId);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_EQ(c.vm.result, JNI_OK);
    EXPECT_EQ(c.getEnvResult, JNI_OK);
    // JNI_CreateJavaVM attaches the thread that calls it, so GetEnv on that thread returns the
    // same env it handed out.
    EXPECT_EQ(c.threadEnv, c.vm.env);

    auto events = readStandinRecord(home.record);
    auto create = eventsNamed(events, "create_vm");
    ASSERT_EQ(create.size(), 1u);
    // The event carries the creating thread's id, not the id of the test thread that started it.
    EXPECT_EQ(create[0].threadId, threadId);
    // 0x10002 is JNI_VERSION_1_2, written in hex as the record stores it.
    EXPECT_EQ(create[0].field(0), "0x10002");
    EXPECT_EQ(create[0].field(1), "3");
    EXPECT_EQ(create[0].field(2), "ignoreUnrecognized");
    EXPECT_EQ(create[0].field(3), std::to_string(2 * 1024 * 1024));
    EXPECT_THAT(recordedVmOptions(events), ElementsAre("-Dtobrin.tempDir=C:\\t d", "-Xss2m", "-Xrs"));
    // The second vm_option event belongs to -Xss2m, and its third field is the extraInfo pointer
    // passed with it.
    EXPECT_EQ(eventsNamed(events, "vm_option")[1].field(2), "0x1234");

    // Another thread has no env until it attaches; -D options are system properties.
    JNIEnv* env = nullptr;
    EXPECT_EQ(c.vm.vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2), JNI_EDETACHED);
    // An unknown version is refused with JNI_EVERSION rather than the JNI_EDETACHED that the
    // supported version gets.
    EXPECT_EQ(c.vm.vm->GetEnv(reinterpret_cast<void**>(&env), 0x7777), JNI_EVERSION);
    JavaVMAttachArgs named{JNI_VERSION_1_2, const_cast<char*>("listener"), nullptr};
    ASSERT_EQ(c.vm.vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &named), JNI_OK);
    // The attached thread must get an env of its own, distinct from the creating thread's.
    ASSERT_NE(env, c.vm.env);
    jclass system = env->FindClass("java/lang/System");
    jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    // The -D option given at create time is read back as a system property, spaces and backslash
    // intact.
    auto value = static_cast<jstring>(env->CallStaticObjectMethod(system, get, env->NewStringUTF("tobrin.tempDir")));
    ASSERT_NE(value, nullptr);
    const char* utf = env->GetStringUTFChars(value, nullptr);
    EXPECT_STREQ(utf, "C:\\t d");
    env->ReleaseStringUTFChars(value, utf);
    EXPECT_EQ(c.vm.vm->DetachCurrentThread(), JNI_OK);
    EXPECT_EQ(c.vm.vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2), JNI_EDETACHED);

    events = readStandinRecord(home.record);
    auto attach = eventsNamed(events, "attach_thread");
    ASSERT_EQ(attach.size(), 1u);
    // The fields are: the invocation-interface function used, daemon or non-daemon, and the name
    // from JavaVMAttachArgs.
    EXPECT_THAT(fieldsOf(attach[0]), ElementsAre("AttachCurrentThreadAsDaemon", "daemon", "listener"));
    EXPECT_EQ(attach[0].threadId, GetCurrentThreadId());
    // A plain attach makes a non-daemon thread.
    ASSERT_EQ(c.vm.vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
    EXPECT_EQ(eventsNamed(readStandinRecord(home.record), "attach_thread").back().field(1), "non-daemon");
    // events was read before the plain attach, so this check covers the record only up to the
    // detach.
    EXPECT_THAT(standinProblems(events), IsEmpty());
}

TEST(JavaVmStandin, CreateFailsWithTheConfiguredResultAndRefusesASecondVm) {
    // Each configured failure gets its own home, and so its own jvm.dll. A failed create there
    // cannot leave a VM that would change the later cases.
    for (jint configured : {JNI_ERR, JNI_EINVAL}) {
        FakeJavaHomeOptions options;
        options.jvmConfig = {standinLine({"create_result", std::to_string(configured)})};
        FakeJavaHome home = makeHome(options);
        EXPECT_EQ(createVm(home.jvmDll).result, configured);
        auto results = eventsNamed(readStandinRecord(home.record), "create_vm_result");
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].field(0), std::to_string(configured));
    }
    FakeJavaHome home = makeHome();
    // 0x00010001 is JNI_VERSION_1_1. It is refused with JNI_EVERSION, and the next create in the
    // same DLL still succeeds.
    EXPECT_EQ(createVm(home.jvmDll, {}, 0x00010001).result, JNI_EVERSION);
    Vm vm = createVm(home.jvmDll);
    EXPECT_EQ(vm.result, JNI_OK);
    // One VM already exists in this DLL, so a second create is refused with JNI_EEXIST.
    EXPECT_EQ(createVm(home.jvmDll).result, JNI_EEXIST);
    auto created = exported<jint(JNICALL*)(JavaVM**, jsize, jsize*)>(GetModuleHandleW(home.jvmDll.c_str()),
                                                                      "JNI_GetCreatedJavaVMs");
    ASSERT_NE(created, nullptr);
    JavaVM* vms[2] = {};
    jsize count = 0;
    // The buffer has room for two VMs, but count must come back as 1, with the VM created above.
    EXPECT_EQ(created(vms, 2, &count), JNI_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(vms[0], vm.vm);
}

// --- what the launchers do after the VM is up ------------------------------------------

void callStaticVoidV(JNIEnv* env, jclass cls, jmethodID method, ...) {
    va_list list;
    va_start(list, method);
    env->CallStaticVoidMethodV(cls, method, list);
    va_end(list);
}

// The body is empty because only the registration is checked, not a call.
void JNICALL cleanupNative(JNIEnv*, jclass) {}

TEST(JavaVmStandin, RecordsTheLauncherHookUpsAndMainArguments) {
    FakeJavaHomeOptions options;
    // Makes main read two properties. The second is never set, so it is recorded with an empty
    // value and "unset".
    options.jvmConfig = {standinLine({"main", "property", "tobrin.moduleName"}),
                         standinLine({"main", "property", "never.set"})};
    FakeJavaHome home = makeHome(options);
    Vm vm = createVm(home.jvmDll, {"-Dtobrin.moduleName=C:\\SHORT~1\\setup.exe"});
    ASSERT_EQ(vm.result, JNI_OK);
    JNIEnv* env = vm.env;

    jclass logger = env->FindClass("com/quarvel/runtime/installer/helper/NativeLogger");
    JNINativeMethod cleanup{const_cast<char*>("cleanup0"), const_cast<char*>("()V"),
                            reinterpret_cast<void*>(cleanupNative)};
    // The registration is recorded as "Class.name signature", which recordedNatives returns at the
    // end.
    EXPECT_EQ(env->RegisterNatives(logger, &cleanup, 1), JNI_OK);

    // The plain slot, as C code calls it.
    jclass launcher = env->FindClass("com/tobrin/runtime/WinLauncher");
    jmethodID splash = env->GetStaticMethodID(
        launcher, "initAwtSplashConfig",
        "(ZZLjava/lang/String;IILjava/lang/String;IILjava/lang/String;IILjava/lang/String;II)V");
    ASSERT_NE(splash, nullptr);
    jstring s[4] = {env->NewStringUTF("one"), env->NewStringUTF("two"), nullptr, env->NewStringUTF("")};
    // Calls through env->functions directly, so the plain variadic slot is used. s[2] is null and
    // s[3] is empty, which the record shows as null and "" in calls[0].
    env->functions->CallStaticVoidMethod(env, launcher, splash, JNI_FALSE, JNI_TRUE, s[0], 1, -2, s[1], 3, 4, s[2],
                                         5, 6, s[3], 7, 8);
    for (jstring text : s) env->DeleteLocalRef(text);

    // The A slot, and the V slot through a va_list.
    jclass common = env->FindClass((win32 + "Common").c_str());
    jmethodID init = env->GetStaticMethodID(common, "initFromLauncher", "(Z)V");
    jvalue flag{};
    flag.z = JNI_TRUE;
    // The A slot takes its arguments as a jvalue array. This call becomes calls[1] with "true",
    // and the V call below becomes calls[2] with "false".
    env->CallStaticVoidMethodA(common, init, &flag);
    callStaticVoidV(env, common, init, JNI_FALSE);

    jclass state = env->FindClass((win32 + "LauncherState").c_str());
    jfieldID pid = env->GetStaticFieldID(state, "pidValueName", "Ljava/lang/String;");
    env->SetStaticObjectField(state, pid, env->NewStringUTF("c:\\apps\\setup.exe"));

    jclass system = env->FindClass("java/lang/System");
    jmethodID set = env->GetStaticMethodID(system, "setProperty",
                                           "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    // Twelve UTF-16 units, one of them 0x00e9, so the string is not plain ASCII. The record and
    // the property show it as the two UTF-8 bytes c3 a9.
    const jchar longPath[] = {'C', ':', '\\', 0x00e9, 't', 'e', '\\', 's', '.', 'e', 'x', 'e'};
    jobject previous = env->CallStaticObjectMethod(system, set, env->NewStringUTF("tobrin.moduleName"),
                                                   env->NewString(longPath, 12));
    // setProperty returns the previous value, which the -D option set at create time.
    ASSERT_NE(previous, nullptr);   // the -D option's value

    jmethodID main = env->GetStaticMethodID(launcher, "main", "([Ljava/lang/String;)V");
    // Only two of the three elements are set. The third stays null and is recorded as "<null>"
    // among the main arguments.
    jobjectArray args = env->NewObjectArray(3, env->FindClass("java/lang/String"), nullptr);
    env->SetObjectArrayElement(args, 0, env->NewStringUTF("true"));
    env->SetObjectArrayElement(args, 1, env->NewStringUTF("com.example.Main"));
    env->CallStaticVoidMethod(launcher, main, args);
    EXPECT_FALSE(env->ExceptionCheck());

    auto events = readStandinRecord(home.record);
    EXPECT_THAT(recordedNatives(events), ElementsAre("com/quarvel/runtime/installer/helper/NativeLogger.cleanup0()V"));
    auto calls = eventsNamed(events, "call");
    // The five calls in order are: the splash config, initFromLauncher through the A and V slots,
    // setProperty, and main.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_THAT(fieldsOf(calls[0]),
                ElementsAre("com/tobrin/runtime/WinLauncher", "initAwtSplashConfig", ::testing::_, "false", "true",
                            "\"one\"", "1", "-2", "\"two\"", "3", "4", "null", "5", "6", "\"\"", "7", "8"));
    EXPECT_EQ(calls[1].field(3), "true");
    EXPECT_EQ(calls[2].field(3), "false");
    EXPECT_EQ(calls[3].field(1), "setProperty");
    EXPECT_EQ(calls[3].field(4), "\"C:\\\xc3\xa9te\\s.exe\"");
    auto fields = eventsNamed(events, "set_static_field");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_THAT(fieldsOf(fields[0]), ElementsAre(win32 + "LauncherState", "pidValueName", "Ljava/lang/String;",
                                                 "\"c:\\apps\\setup.exe\""));
    EXPECT_THAT(recordedMainArguments(events), ElementsAre("true", "com.example.Main", "<null>"));
    auto properties = eventsNamed(events, "property");
    ASSERT_EQ(properties.size(), 2u);
    // main reads the value given by setProperty, not the -D value from create time.
    EXPECT_THAT(fieldsOf(properties[0]), ElementsAre("tobrin.moduleName", "C:\\\xc3\xa9te\\s.exe", "set"));
    EXPECT_THAT(fieldsOf(properties[1]), ElementsAre("never.set", "", "unset"));
    EXPECT_THAT(standinProblems(events), IsEmpty());
}

void JNICALL anyNative() {}

TEST(JavaVmStandin, CatalogueHoldsTheNativesOfAllInstallerClasses) {
    // Registration order and native counts of the installer runtime classes.
    const std::vector<std::pair<std::string, int>> classes = {
        {"ACLHandling", 1}, {"FileVersion", 1}, {"FolderInfo", 7}, {"Misc", 16}, {"ObjectPicker", 1},
        {"Registry", 11}, {"ShellLink", 4}, {"VistaFileChooser", 2}, {"VistaTaskDialog", 2},
        {"Win32CommunicationBackend", 11}, {"Win32Exec", 1}, {"Win32Firewall", 4}, {"Win32Handle", 3},
        {"Win32Proxy", 4}, {"Win32Services", 10}, {"Win32UserInfo", 10}, {"WinGuiHelper", 5}, {"WinTaskBar", 4},
        {"wininet/WinInet", 14}};
    // The table's counts sum to 111 natives over 19 classes, one RegisterNatives call each, which
    // the checks below expect.
    FakeJavaHome home = makeHome();
    Vm vm = createVm(home.jvmDll);
    ASSERT_EQ(vm.result, JNI_OK);
    Catalogue catalogue = buildCatalogue();
    size_t total = 0;
    for (const auto& [name, count] : classes) {
        // at throws std::out_of_range if the catalogue lacks a class, which fails the test case.
        const CatalogueClass& cls = catalogue.at(win32 + name);
        std::vector<JNINativeMethod> methods;
        // Only members of kind Native are registered, and each gets anyNative, because only the
        // names and signatures are checked.
        for (CatalogueMember* m : cls.members)
            if (m->kind == MemberKind::Native)
                methods.push_back({const_cast<char*>(m->name.c_str()), const_cast<char*>(m->signature.c_str()),
                                   reinterpret_cast<void*>(anyNative)});
        EXPECT_EQ(static_cast<int>(methods.size()), count) << name;
        jclass jcls = vm.env->FindClass(cls.name.c_str());
        ASSERT_NE(jcls, nullptr) << name;
        EXPECT_EQ(vm.env->RegisterNatives(jcls, methods.data(), static_cast<jint>(methods.size())), JNI_OK) << name;
        total += methods.size();
    }
    EXPECT_EQ(total, 111u);
    auto events = readStandinRecord(home.record);
    EXPECT_EQ(recordedNatives(events).size(), 111u);
    EXPECT_EQ(eventsNamed(events, "register_natives").size(), 19u);
    EXPECT_THAT(standinProblems(events), IsEmpty());

    // A wrong signature is a violation; an unknown name only fails.
    jclass version = vm.env->FindClass((win32 + "FileVersion").c_str());
    JNINativeMethod wrong{const_cast<char*>("compare0"), const_cast<char*>("(Ljava/lang/String;)I"),
                          reinterpret_cast<void*>(anyNative)};
    // A known name with the wrong signature fails with JNI_ERR, leaves a pending NoSuchMethodError
    // and records a violation.
    EXPECT_EQ(vm.env->RegisterNatives(version, &wrong, 1), JNI_ERR);
    EXPECT_EQ(pendingText(vm.env), "java.lang.NoSuchMethodError: " + win32 + "FileVersion.compare0(Ljava/lang/String;)I");
    EXPECT_EQ(lastViolationKind(home.record), "signature mismatch");
    JNINativeMethod unknown{const_cast<char*>("compare1"), const_cast<char*>("()V"), reinterpret_cast<void*>(anyNative)};
    // An unknown name also fails with JNI_ERR, but records no violation, so the problem count
    // stays at 1.
    EXPECT_EQ(vm.env->RegisterNatives(version, &unknown, 1), JNI_ERR);
    // Clears the error from the unknown name so the env is left with no pending exception.
    vm.env->ExceptionClear();
    EXPECT_EQ(standinProblems(readStandinRecord(home.record)).size(), 1u);
}

// --- natives called from main ----------------------------------------------------------

jlong progress[3];

// Encodes both lengths in one number. For "abc" and "de" it returns 3*10+2 = 32, the result the
// record must show.
jint JNICALL compareNative(JNIEnv* env, jclass, jstring a, jstring b) {
    return env->GetStringLength(a) * 10 + env->GetStringLength(b);
}
// Keeps the three values for the test to check after main. 0x100000002 only passes if the full 64
// bits arrive.
void JNICALL setProgressNative(JNIEnv*, jclass, jlong window, jlong done, jlong total) {
    progress[0] = window;
    progress[1] = done;
    progress[2] = total;
}
jstring JNICALL windowsDirectoryNative(JNIEnv* env, jclass) { return env->NewStringUTF("C:\\Windows"); }
// Returns two names when all is true and one when it is false. The configured "true" yields
// ["a.dll", "b.dll"].
jobjectArray JNICALL modulesNative(JNIEnv* env, jclass, jboolean all) {
    jobjectArray names = env->NewObjectArray(all ? 2 : 1, env->FindClass("java/lang/String"), nullptr);
    env->SetObjectArrayElement(names, 0, env->NewStringUTF("a.dll"));
    if (all) env->SetObjectArrayElement(names, 1, env->NewStringUTF("b.dll"));
    return names;
}
// For pids "3,4,5", force true and timeout 7: 12 + 1000 + 7 = 1019. JNI_ABORT releases the
// elements without copying them back.
jint JNICALL terminateNative(JNIEnv* env, jclass, jintArray pids, jboolean force, jint timeout) {
    jint* values = env->GetIntArrayElements(pids, nullptr);
    jint sum = 0;
    for (jsize i = 0; i < env->GetArrayLength(pids); ++i) sum += values[i];
    env->ReleaseIntArrayElements(pids, values, JNI_ABORT);
    return sum + (force ? 1000 : 0) + timeout;
}
// The configured hex "0102ff" becomes the bytes 1, 2 and 0xff, and the handle is 9, so the native
// returns true.
jboolean JNICALL writeBlockNative(JNIEnv* env, jclass, jlong handle, jbyteArray data) {
    jbyte bytes[3] = {};
    env->GetByteArrayRegion(data, 0, 3, bytes);
    return handle == 9 && bytes[0] == 1 && bytes[2] == static_cast<jbyte>(0xff);
}
// Throws and still returns -1. The native_result event records both the -1 and the exception text.
jint JNICALL launchNative(JNIEnv* env, jclass, jstring, jstring) {
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "no");
    return -1;
}

TEST(JavaVmStandin, MainCallsRegisteredNativesThroughTheirPointers) {
    FakeJavaHomeOptions options;
    // Prepends "main" and "native" to each step's fields. The rest name the class, the method and
    // the argument texts.
    auto step = [](std::vector<std::string> fields) {
        fields.insert(fields.begin(), {"main", "native"});
        return standinLine(fields);
    };
    options.jvmConfig = {step({win32 + "FileVersion", "compare0", "abc", "de"}),
                         step({win32 + "WinTaskBar", "setProgress0", "-1", "0x100000002", "12"}),
                         step({win32 + "FolderInfo", "getWindowsDirectory0"}),
                         step({win32 + "Misc", "getRunningModules0", "true"}),
                         step({win32 + "Misc", "terminateProcesses0", "3,4,5", "true", "7"}),
                         step({win32 + "Win32CommunicationBackend", "writeDataBlock0", "9", "0102ff"}),
                         step({win32 + "Win32Exec", "launch0", "<null>", "x"}),
                         step({win32 + "Registry", "keyExists0", "1", "k", "0"})};
    FakeJavaHome home = makeHome(options);
    Vm vm = createVm(home.jvmDll);
    ASSERT_EQ(vm.result, JNI_OK);
    JNIEnv* env = vm.env;
    auto bind = [&](const std::string& cls, const char* name, const char* sig, void* function) {
        JNINativeMethod method{const_cast<char*>(name), const_cast<char*>(sig), function};
        EXPECT_EQ(env->RegisterNatives(env->FindClass((win32 + cls).c_str()), &method, 1), JNI_OK) << name;
    };
    bind("FileVersion", "compare0", "(Ljava/lang/String;Ljava/lang/String;)I", reinterpret_cast<void*>(compareNative));
    bind("WinTaskBar", "setProgress0", "(JJJ)V", reinterpret_cast<void*>(setProgressNative));
    bind("FolderInfo", "getWindowsDirectory0", "()Ljava/lang/String;", reinterpret_cast<void*>(windowsDirectoryNative));
    bind("Misc", "getRunningModules0", "(Z)[Ljava/lang/String;", reinterpret_cast<void*>(modulesNative));
    bind("Misc", "terminateProcesses0", "([IZI)I", reinterpret_cast<void*>(terminateNative));
    bind("Win32CommunicationBackend", "writeDataBlock0", "(J[B)Z", reinterpret_cast<void*>(writeBlockNative));
    bind("Win32Exec", "launch0", "(Ljava/lang/String;Ljava/lang/String;)I", reinterpret_cast<void*>(launchNative));

    jclass launcher = env->FindClass("com/quarvel/runtime/launcher/WinLauncher");
    jmethodID main = env->GetStaticMethodID(launcher, "main", "([Ljava/lang/String;)V");
    // main is given an empty String array; the native steps in the config drive what it does.
    env->CallStaticVoidMethod(launcher, main, env->NewObjectArray(0, env->FindClass("java/lang/String"), nullptr));

    EXPECT_EQ(progress[0], -1);
    EXPECT_EQ(progress[1], 0x100000002LL);
    EXPECT_EQ(progress[2], 12);
    auto events = readStandinRecord(home.record);
    std::vector<std::vector<std::string>> results;
    // Takes fields 1 to 3 of each event: the method name, the result text, and the exception text,
    // which is empty when nothing was thrown.
    for (const auto& event : eventsNamed(events, "native_result"))
        results.push_back({event.field(1), event.field(2), event.field(3)});
    EXPECT_THAT(results, ElementsAre(ElementsAre("compare0", "32", ""), ElementsAre("setProgress0", "void", ""),
                                     ElementsAre("getWindowsDirectory0", "\"C:\\Windows\"", ""),
                                     ElementsAre("getRunningModules0", "[\"a.dll\", \"b.dll\"]", ""),
                                     ElementsAre("terminateProcesses0", "1019", ""),
                                     ElementsAre("writeDataBlock0", "true", ""),
                                     ElementsAre("launch0", "-1", "java.lang.IllegalStateException: no"),
                                     ElementsAre("keyExists0", "not registered", "")));
    EXPECT_THAT(standinProblems(events), IsEmpty());
}

jstring keptPath;

jlong JNICALL keepNative(JNIEnv*, jclass, jstring path) {
    keptPath = path;   // wrong: a local reference dies when the native returns
    return 0;
}
jint JNICALL useKeptNative(JNIEnv* env, jclass, jstring) { return env->GetStringLength(keptPath); }

// main runs the two native steps in config order. getDriveType0 then uses the reference kept by
// getFreeDiskSpace0, and that use must be the only problem.
TEST(JavaVmStandin, ANativeThatKeepsALocalReferenceIsCaught) {
    FakeJavaHomeOptions options;
    options.jvmConfig = {standinLine({"main", "native", win32 + "Misc", "getFreeDiskSpace0", "C:\\"}),
                         standinLine({"main", "native", win32 + "FolderInfo", "getDriveType0", "C:\\"})};
    FakeJavaHome home = makeHome(options);
    Vm vm = createVm(home.jvmDll);
    ASSERT_EQ(vm.result, JNI_OK);
    JNINativeMethod keep{const_cast<char*>("getFreeDiskSpace0"), const_cast<char*>("(Ljava/lang/String;)J"),
                         reinterpret_cast<void*>(keepNative)};
    JNINativeMethod use{const_cast<char*>("getDriveType0"), const_cast<char*>("(Ljava/lang/String;)I"),
                        reinterpret_cast<void*>(useKeptNative)};
    ASSERT_EQ(vm.env->RegisterNatives(vm.env->FindClass((win32 + "Misc").c_str()), &keep, 1), JNI_OK);
    ASSERT_EQ(vm.env->RegisterNatives(vm.env->FindClass((win32 + "FolderInfo").c_str()), &use, 1), JNI_OK);
    jclass launcher = vm.env->FindClass("com/tobrin/runtime/WinLauncher");
    vm.env->CallStaticVoidMethod(launcher, vm.env->GetStaticMethodID(launcher, "main", "([Ljava/lang/String;)V"),
                                 nullptr);
    auto problems = standinProblems(readStandinRecord(home.record));
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 is a prefix test, so the check accepts any detail after the kind and
    // method name.
    EXPECT_EQ(problems[0].rfind("deleted reference: GetStringLength", 0), 0u) << problems[0];
}

// --- JNI rule checks ---------------------------------------------------------------------

DWORD WINAPI useForeignEnv(void* env) {
    static_cast<JNIEnv*>(env)->GetVersion();
    return 0;
}

struct ForeignUse {
    JavaVM* vm;
    jstring text;
};

DWORD WINAPI useForeignReference(void* parameter) {
    auto* use = static_cast<ForeignUse*>(parameter);
    JNIEnv* own = nullptr;
    use->vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr);
    own->GetStringLength(use->text);
    use->vm->DetachCurrentThread();
    return 0;
}

// Each case must add exactly one problem, and its kind must be the latest violation. seen carries
// the running count from one case to the next.
TEST(JavaVmStandin, FlagsEachJniRuleViolation) {
    FakeJavaHome home = makeHome();
    Vm vm = createVm(home.jvmDll);
    ASSERT_EQ(vm.result, JNI_OK);
    JNIEnv* env = vm.env;
    struct Case {
        const char* kind;
        std::function<void()> action;
    };
    const std::vector<Case> cases = {
        {"dotted class name", [&] { EXPECT_EQ(env->FindClass("java.lang.String"), nullptr); }},
        {"exception pending",
         [&] {
             env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "x");
             // The exception-safe calls are allowed, and FindClass then gives null as JDK 17 does.
             size_t before = standinProblems(readStandinRecord(home.record)).size();
             env->DeleteLocalRef(env->ExceptionOccurred());
             EXPECT_TRUE(env->ExceptionCheck());
             EXPECT_EQ(standinProblems(readStandinRecord(home.record)).size(), before);
             // FindClass while the exception is pending is the one violation this case adds. It
             // returns null.
             EXPECT_EQ(env->FindClass("java/lang/String"), nullptr);
         }},
        {"wrong thread",
         [&] {
             HANDLE thread = CreateThread(nullptr, 0, useForeignEnv, env, 0, nullptr);
             WaitForSingleObject(thread, INFINITE);
             CloseHandle(thread);
         }},
        {"deleted reference",
         [&] {
             jstring s = env->NewStringUTF("x");
             env->DeleteLocalRef(s);
             // Using a deleted local reference returns 0 and records a violation.
             EXPECT_EQ(env->GetStringLength(s), 0);
         }},
        {"invalid modified UTF-8", [&] { env->NewStringUTF("\xf0\x9f\x98\x80"); }},
        {"foreign local reference",
         [&] {
             ForeignUse use{vm.vm, env->NewStringUTF("main's")};
             HANDLE thread = CreateThread(nullptr, 0, useForeignReference, &use, 0, nullptr);
             WaitForSingleObject(thread, INFINITE);
             CloseHandle(thread);
         }},
        {"null argument", [&] { EXPECT_EQ(env->GetStringLength(nullptr), 0); }},
        {"signature mismatch",
         [&] {
             EXPECT_EQ(env->GetStaticMethodID(env->FindClass("com/tobrin/runtime/WinLauncher"), "main",
                                              "([Ljava/lang/String;)I"),
                       nullptr);
         }},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        c.action();
        // Clears any exception a case left pending. Without this, the next case's first call would
        // add an extra "exception pending" violation.
        env->ExceptionClear();
        auto problems = standinProblems(readStandinRecord(home.record));
        ASSERT_EQ(problems.size(), seen + 1) << c.kind;
        EXPECT_EQ(lastViolationKind(home.record), c.kind);
        seen = problems.size();
    }
    // Modified UTF-8 itself is accepted: a two-byte zero and a three-byte character.
    env->NewStringUTF("a\xc0\x80\xe2\x82\xac");
    // The modified UTF-8 string adds no problem, so the count stays at seen.
    EXPECT_EQ(standinProblems(readStandinRecord(home.record)).size(), seen);
}

TEST(JavaVmStandin, RemovedClassesAndMembersFailTheirLookups) {
    FakeJavaHomeOptions options;
    options.jvmConfig = {standinLine({"remove_class", win32 + "ObjectPicker"}),
                         standinLine({"remove_member", win32 + "Common", "initFromLauncher"}),
                         standinLine({"remove_member", "com/tobrin/runtime/util/WinDel", "externalExecutable"}),
                         standinLine({"remove_member", "com/tobrin/runtime/util/WinDel", "releaseSecureStagingDirectory0"})};
    FakeJavaHome home = makeHome(options);
    Vm vm = createVm(home.jvmDll);
    ASSERT_EQ(vm.result, JNI_OK);
    JNIEnv* env = vm.env;
    // A removed class fails FindClass with a pending NoClassDefFoundError naming it.
    EXPECT_EQ(env->FindClass((win32 + "ObjectPicker").c_str()), nullptr);
    EXPECT_EQ(pendingText(env), "java.lang.NoClassDefFoundError: " + win32 + "ObjectPicker");
    // Removing initFromLauncher makes its lookup fail with NoSuchMethodError. The class itself
    // still loads.
    EXPECT_EQ(env->GetStaticMethodID(env->FindClass((win32 + "Common").c_str()), "initFromLauncher", "(Z)V"), nullptr);
    EXPECT_EQ(pendingText(env), "java.lang.NoSuchMethodError: initFromLauncher");
    jclass winDel = env->FindClass("com/tobrin/runtime/util/WinDel");
    EXPECT_EQ(env->GetStaticFieldID(winDel, "externalExecutable", "Ljava/lang/String;"), nullptr);
    EXPECT_EQ(pendingText(env), "java.lang.NoSuchFieldError: externalExecutable");
    JNINativeMethod natives[] = {
        {const_cast<char*>("createSecureStagingDirectory0"), const_cast<char*>("()Ljava/lang/String;"),
         reinterpret_cast<void*>(anyNative)},
        {const_cast<char*>("releaseSecureStagingDirectory0"), const_cast<char*>("()V"), reinterpret_cast<void*>(anyNative)}};
    // The second method was removed, so the whole call fails with JNI_ERR. The first method is
    // still recorded as registered.
    EXPECT_EQ(env->RegisterNatives(winDel, natives, 2), JNI_ERR);
    env->ExceptionClear();
    auto events = readStandinRecord(home.record);
    EXPECT_THAT(recordedNatives(events),
                ElementsAre("com/tobrin/runtime/util/WinDel.createSecureStagingDirectory0()Ljava/lang/String;"));
    auto misses = eventsNamed(events, "find_class");
    // The first find_class event in the record is marked "missing".
    EXPECT_EQ(misses[0].field(1), "missing");
    // Lookups of removed members fail without counting as problems.
    EXPECT_THAT(standinProblems(events), IsEmpty());
}

// --- process-ending cases ---------------------------------------------------------------

TEST(JavaVmStandin, AnUnimplementedSlotRecordsItselfAndEndsTheProcess) {
    FakeJavaHome home = makeHome();
    // Runs in a child process because a trap ends the process it happens in.
    ProcessResult r = runProcess(standinBinary(L"standin_probe.exe"), {home.jvmDll, L"trap"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0xDEADu);
    auto traps = eventsNamed(readStandinRecord(home.record), "trap");
    ASSERT_EQ(traps.size(), 1u);
    // Computes the slot index from MonitorEnter's offset in the function table divided by the
    // pointer size, so the expected text matches on both 32- and 64-bit builds.
    size_t slot = offsetof(JNINativeInterface_, MonitorEnter) / sizeof(void*);
    EXPECT_EQ(traps[0].field(0), "unexpected JNI slot " + std::to_string(slot));
    EXPECT_EQ(traps[0].processId, r.processId);
}

TEST(JavaVmStandin, MainScenarioReadsInputThrowsAndDestroyWaitsForThreads) {
    FakeJavaHomeOptions options;
    options.jvmConfig = {standinLine({"main", "thread", "400"}), standinLine({"main", "stdin"}),
                         standinLine({"main", "throw", "java/lang/IllegalStateException", "boom"})};
    FakeJavaHome home = makeHome(options);
    std::wstring aot = home.home + L"\\app.aot";
    ProcessOptions run;
    // The single input line gives a "line" event with "0", then end of input gives an "end" event.
    run.standardInput = "0\n";
    ProcessResult r = runProcess(standinBinary(L"standin_probe.exe"),
                                 {home.jvmDll, L"main", L"-XX:AOTCacheOutput=" + aot}, run);
    ASSERT_TRUE(r.started);
    // main threw, and the process exit code is expected to be 1.
    EXPECT_EQ(r.exitCode, 1u);   // main threw
    auto events = readStandinRecord(home.record);
    EXPECT_THAT(recordedMainArguments(events), ElementsAre("a", "b"));
    auto input = eventsNamed(events, "stdin");
    ASSERT_EQ(input.size(), 2u);
    EXPECT_THAT(fieldsOf(input[0]), ElementsAre("line", "0"));
    EXPECT_THAT(fieldsOf(input[1]), ElementsAre("end"));
    // DestroyJavaVM returns only after the non-daemon thread has ended.
    long threadEnd = 0, destroyDone = 0;
    // Sequence numbers order the events. If several events match, the last one wins.
    for (const auto& e : events) {
        if (e.name == "thread" && e.field(0) == "ended") threadEnd = e.sequence;
        if (e.name == "destroy_vm" && e.field(0) == "done") destroyDone = e.sequence;
    }
    EXPECT_GT(threadEnd, 0);
    EXPECT_GT(destroyDone, threadEnd);
    EXPECT_EQ(readFileBytes(aot), "stand-in AOT cache\n");
    auto thrown = eventsNamed(events, "exception");
    ASSERT_FALSE(thrown.empty());
    EXPECT_EQ(thrown[0].field(1), "java.lang.IllegalStateException: boom");
    EXPECT_THAT(standinProblems(events), IsEmpty());
}

TEST(JavaVmStandin, MainExitEndsTheProcessWithItsCode) {
    FakeJavaHomeOptions options;
    // The exit step ends the process with code 3 before the return step runs, so no destroy_vm
    // event is written.
    options.jvmConfig = {standinLine({"main", "exit", "3"}), standinLine({"main", "return"})};
    FakeJavaHome home = makeHome(options);
    // This process writes to the same record before and after the child.
    HMODULE splash = LoadLibraryW((home.binDirectory + L"\\splashscreen.dll").c_str());
    ASSERT_NE(splash, nullptr);
    exported<void (*)()>(splash, "SplashInit")();
    ProcessResult r = runProcess(standinBinary(L"standin_probe.exe"), {home.jvmDll, L"main"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3u);
    exported<void (*)()>(splash, "SplashClose")();
    auto events = readStandinRecord(home.record);
    EXPECT_EQ(eventsNamed(events, "exit").size(), 1u);
    EXPECT_TRUE(eventsNamed(events, "destroy_vm").empty());
    std::vector<DWORD> writers;
    for (const auto& e : events)
        if (writers.empty() || writers.back() != e.processId) writers.push_back(e.processId);
    EXPECT_THAT(writers, ElementsAre(GetCurrentProcessId(), r.processId, GetCurrentProcessId()));
}

// --- jli.dll, splashscreen.dll -----------------------------------------------------------

struct JliList {
    // Layout through which the test reads the list JLI_PreprocessArg returns. Only elements and
    // size are read.
    char** elements;
    size_t size;
    size_t capacity;
};

TEST(JliStandin, ExpandsArgumentFilesAndRecordsTheOrderOfFrees) {
    FakeJavaHome home = makeHome();
    HMODULE jli = LoadLibraryW((home.binDirectory + L"\\jli.dll").c_str());
    ASSERT_NE(jli, nullptr);
    auto init = exported<void(JNICALL*)(jboolean, jboolean)>(jli, "JLI_InitArgProcessing");
    auto preprocess = exported<JliList*(JNICALL*)(const char*, jboolean)>(jli, "JLI_PreprocessArg");
    auto release = exported<void(JNICALL*)(void*)>(jli, "JLI_MemFree");
    ASSERT_TRUE(init && preprocess && release);
    std::wstring file = home.home + L"\\opts.txt";
    // The file has a comment line, CRLF line breaks, a double-quoted word and a single-quoted
    // value with a space. These must expand to three words, with the comment dropped and the
    // quotes removed.
    ASSERT_TRUE(writeFileBytes(file, "# modules\r\n--add-opens\r\n  \"java.base/java.lang=ALL-UNNAMED\" -Dx='a b'\r\n"));

    init(JNI_TRUE, JNI_FALSE);
    // An argument without "@" is not expanded, and the result is null.
    EXPECT_EQ(preprocess("-Xmx1g", JNI_TRUE), nullptr);
    JliList* list = preprocess(("@" + toUtf8(file)).c_str(), JNI_TRUE);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> words(list->elements, list->elements + list->size);
    EXPECT_THAT(words, ElementsAre("--add-opens", "java.base/java.lang=ALL-UNNAMED", "-Dx=a b"));
    // Frees the element array, then the list, in that order, which jli_free records as "elements"
    // then "list".
    release(list->elements);
    release(list);
    release(list);   // twice: refused and flagged

    auto events = readStandinRecord(home.record);
    auto frees = eventsNamed(events, "jli_free");
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].field(0), "elements");
    EXPECT_EQ(frees[1].field(0), "list");
    auto initCalls = eventsNamed(events, "jli_init");
    ASSERT_EQ(initCalls.size(), 1u);
    EXPECT_THAT(fieldsOf(initCalls[0]), ElementsAre("true", "false"));
    // Both preprocess calls are recorded, including the one that returned null.
    EXPECT_EQ(eventsNamed(events, "jli_preprocess").size(), 2u);
    EXPECT_THAT(standinProblems(events), ElementsAre("unknown free: JLI_MemFree of a pointer jli.dll did not hand out"));
}

TEST(JliStandin, AnUnreadableArgumentFileEndsTheProcessLikeTheJavaLauncher) {
    FakeJavaHome home = makeHome();
    std::wstring jli = home.binDirectory + L"\\jli.dll";
    std::wstring missing = home.home + L"\\missing.txt";
    // Runs in a child process because an unreadable argument file ends the process.
    ProcessResult r = runProcess(standinBinary(L"standin_probe.exe"), {jli, L"jli", L"@" + missing});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.standardError, "Error: could not open `" + toUtf8(missing) + "'\r\n");
    EXPECT_EQ(r.standardOutput, "");
    // "@@" stands for a literal "@".
    r = runProcess(standinBinary(L"standin_probe.exe"), {jli, L"jli", L"@@x"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.standardOutput, "@x\n");
}

TEST(SplashStandin, RecordsEachCallWithItsArguments) {
    FakeJavaHomeOptions options;
    // Configures SplashLoadMemory to return 0, which the load call below expects.
    options.splashConfig = {standinLine({"load_result", "0"})};
    FakeJavaHome home = makeHome(options);
    HMODULE splash = LoadLibraryW((home.binDirectory + L"\\splashscreen.dll").c_str());
    ASSERT_NE(splash, nullptr);
    auto init = exported<void (*)()>(splash, "SplashInit");
    auto load = exported<int (*)(void*, int)>(splash, "SplashLoadMemory");
    auto scale = exported<void (*)(float)>(splash, "SplashSetScaleFactor");
    auto close = exported<void (*)()>(splash, "SplashClose");
    ASSERT_TRUE(init && load && scale && close);
    // Ten bytes. The record shows the size "10", and its second field starts with the hex of the
    // first eight bytes followed by a colon.
    unsigned char image[] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6};
    init();
    scale(1.5f);
    EXPECT_EQ(load(image, sizeof image), 0);
    close();
    std::vector<std::string> names;
    for (const auto& e : readStandinRecord(home.record))
        if (e.name.rfind("splash_", 0) == 0) names.push_back(e.name);
    EXPECT_THAT(names, ElementsAre("splash_init", "splash_scale_factor", "splash_load_memory", "splash_close"));
    auto events = readStandinRecord(home.record);
    EXPECT_EQ(eventsNamed(events, "splash_scale_factor")[0].field(0), "1.5");
    auto loads = eventsNamed(events, "splash_load_memory");
    EXPECT_EQ(loads[0].field(0), "10");
    EXPECT_EQ(loads[0].field(1).substr(0, 17), "89504e4701020304:");
}

// --- java.exe ------------------------------------------------------------------------------

TEST(JavaExeStandin, AnswersAsConfiguredAndRecordsEachRun) {
    struct Case {
        std::vector<std::string> config;
        DWORD exitCode;
        std::string standardError;
        DWORD minimumMs;
    };
    // Three cases: with no config, exit 0 and the version line on stderr; a configured exit code
    // and stderr text; and a 400 ms delay that the elapsed time must reach.
    const std::vector<Case> cases = {
        {{}, 0, "java version \"17.0.2\"\r\n", 0},
        {{standinLine({"exit", "3"}), standinLine({"stderr", "line one\r\nopenjdk version \"11\"\r\n"})}, 3,
         "line one\r\nopenjdk version \"11\"\r\n", 0},
        {{standinLine({"delay", "400"})}, 0, "", 400},
    };
    for (const auto& c : cases) {
        FakeJavaHomeOptions options;
        options.javaExeConfig = c.config;
        FakeJavaHome home = makeHome(options);
        ProcessOptions run;
        // The three variables are set, removed and set empty. The record must show the first two
        // as "set" and "unset".
        run.environment[L"_JAVA_OPTIONS"] = L"-Xmx1m";
        run.environment[L"JAVA_TOOL_OPTIONS"] = std::nullopt;
        run.environment[L"JDK_JAVA_OPTIONS"] = L"";
        DWORD start = GetTickCount();
        ProcessResult r = runProcess(home.javaExe, {L"-version"}, run);
        ASSERT_TRUE(r.started);
        // GetTickCount values are unsigned, so the subtraction stays right across a counter wrap.
        EXPECT_GE(GetTickCount() - start, c.minimumMs);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.standardError, c.standardError);
        EXPECT_EQ(r.standardOutput, "");
        // java.exe runs are recorded in a separate file next to the executable, not in
        // home.record.
        auto runs = eventsNamed(readStandinRecord(home.javaExe + L".runs"), "java_run");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NE(runs[0].field(0).find("-version"), std::string::npos);
        // An empty value cannot be told from an unset one in a Windows environment block.
        EXPECT_THAT(std::vector<std::string>(runs[0].fields.begin() + 1, runs[0].fields.end()),
                    ElementsAre("_JAVA_OPTIONS=set", "JAVA_TOOL_OPTIONS=unset", ::testing::_));
    }
}

// --- the binaries and the home layout ------------------------------------------------------

std::vector<std::string> exportNames(HMODULE module) {
    // Walks the PE headers of a loaded module: from the DOS header through e_lfanew to the NT
    // headers, then to the export directory's table of name RVAs. The PE format keeps that table
    // sorted, so each expected list is in alphabetical order.
    auto* base = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> result;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) result.push_back(reinterpret_cast<const char*>(base + names[i]));
    return result;
}

TEST(StandinBinaries, ExportUndecoratedNames) {
    FakeJavaHome home = makeHome();
    const std::map<std::wstring, std::vector<std::string>> expected = {
        {home.jvmDll, {"JNI_CreateJavaVM", "JNI_GetCreatedJavaVMs", "JNI_GetDefaultJavaVMInitArgs"}},
        {home.binDirectory + L"\\jli.dll", {"JLI_InitArgProcessing", "JLI_MemFree", "JLI_PreprocessArg"}},
        {home.binDirectory + L"\\splashscreen.dll", {"SplashClose", "SplashInit", "SplashLoadMemory", "SplashSetScaleFactor"}},
    };
    for (const auto& [path, names] : expected) {
        HMODULE module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr) << toUtf8(path);
        // Names must match exactly, so any decoration on an export name fails the comparison. The
        // architecture name in the message shows which build failed.
        EXPECT_EQ(exportNames(module), names) << toUtf8(path) << " (" << toUtf8(QVL_ARCH_NAME) << ")";
    }
}

// Reads e_lfanew from offset 0x3c, then the Machine field four bytes after the "PE\0\0" signature.
// If e_lfanew is 0x80, for example, Machine is read at 0x84. A file too short for either read
// gives 0.
WORD machineOf(const std::wstring& path) {
    std::string bytes = readFileBytes(path);
    if (bytes.size() < 0x40) return 0;
    DWORD offset = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3c);
    if (bytes.size() < offset + 6) return 0;
    return *reinterpret_cast<const WORD*>(bytes.data() + offset + 4);
}

TEST(FakeJavaHome, VariantsLoadOrFailAsALauncherWouldSeeThem) {
#ifdef QVL_ARCH_X86
    // own is the machine type of this build, and other is the machine type of the other one of the
    // two architectures.
    const WORD own = IMAGE_FILE_MACHINE_I386, other = IMAGE_FILE_MACHINE_AMD64;
#else
    const WORD own = IMAGE_FILE_MACHINE_AMD64, other = IMAGE_FILE_MACHINE_I386;
#endif
    FakeJavaHomeOptions options;
    // This jvm.dll loads but exports no JNI_CreateJavaVM. It is placed under bin\client rather
    // than the default subdirectory.
    options.jvmDll = FakeJvmDll::WithoutExport;
    options.jvmSubdirectory = L"client";
    FakeJavaHome noExport = makeHome(options);
    HMODULE module = LoadLibraryW(noExport.jvmDll.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "JNI_CreateJavaVM"), nullptr);
    EXPECT_NE(noExport.jvmDll.find(L"\\bin\\client\\jvm.dll"), std::wstring::npos);

    options = {};
    options.jvmDll = FakeJvmDll::Garbage;
    EXPECT_EQ(LoadLibraryW(makeHome(options).jvmDll.c_str()), nullptr);

    // A jvm.dll for the other architecture must fail LoadLibraryW. Its java.exe is also built for
    // that architecture.
    options.jvmDll = FakeJvmDll::OtherArchitecture;
    options.otherArchitectureJavaExe = true;
    FakeJavaHome wrong = makeHome(options);
    EXPECT_EQ(machineOf(wrong.jvmDll), other);
    EXPECT_EQ(machineOf(wrong.javaExe), other);
    EXPECT_EQ(LoadLibraryW(wrong.jvmDll.c_str()), nullptr);
    EXPECT_EQ(machineOf(makeHome().javaExe), own);

    // The dependent jvm.dll loads only once its bin directory is searched.
    options = {};
    options.jvmDll = FakeJvmDll::Dependent;
    FakeJavaHome dependent = makeHome(options);
    // Without its bin directory on the search path, the dependent DLL fails to load.
    EXPECT_EQ(LoadLibraryW(dependent.jvmDll.c_str()), nullptr);
    DLL_DIRECTORY_COOKIE cookie = AddDllDirectory(dependent.binDirectory.c_str());
    ASSERT_NE(cookie, nullptr);
    // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS includes directories added with AddDllDirectory, so the
    // load now finds the dependency.
    EXPECT_NE(LoadLibraryExW(dependent.jvmDll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), nullptr);
    // Removes the added directory so later loads in this process see the earlier search path.
    RemoveDllDirectory(cookie);

    options = {};
    options.jdk8Layout = true;
    options.toolsJar = true;
    FakeJavaHome jdk8 = makeHome(options);
    // In the JDK 8 layout the runtime lives under jre. The jvm.dll exists only under
    // jre\bin\server, and javaExe points at the jre copy.
    for (const wchar_t* file : {L"\\bin\\java.exe", L"\\jre\\bin\\java.exe", L"\\jre\\bin\\javaw.exe",
                                L"\\jre\\bin\\server\\jvm.dll", L"\\jre\\bin\\jli.dll", L"\\lib\\tools.jar"})
        EXPECT_NE(GetFileAttributesW((jdk8.home + file).c_str()), INVALID_FILE_ATTRIBUTES) << toUtf8(file);
    EXPECT_EQ(GetFileAttributesW((jdk8.home + L"\\bin\\server\\jvm.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(jdk8.javaExe, jdk8.home + L"\\jre\\bin\\java.exe");
}

// --- the line format and the reader ----------------------------------------------------------

TEST(StandinRecord, FieldsSurviveEscapingAndAnUnfinishedLineIsIgnored) {
    // The fields cover an empty string, a tab, CRLF, backslashes (one of them trailing), control
    // bytes and non-ASCII bytes. The joined line must keep them distinct.
    const std::vector<std::string> fields = {"", "tab\there", "line\r\nbreak", "back\\slash\\t", "\x01\x1f\x7f",
                                             "\xc3\xa9t\xc3\xa9", "trailing\\"};
    std::string line = joinStandinLine(fields);
    // Exactly fields.size() - 1 tabs, one between each pair of fields, shows that tabs inside
    // fields are escaped.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), static_cast<long>(fields.size() - 1));
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(splitStandinLine(line), fields);

    std::wstring record = makeScratchDirectory(L"rec") + L"\\record.txt";
    // A record line holds the process id, thread id, sequence number, event name and fields. The
    // second line is not a record, and the third has no final line break. The reader must skip
    // both.
    ASSERT_TRUE(writeFileBytes(record, "12\t34\t1\tloaded\tjvm.dll\tC:\\\\j\\tv\n"
                                       "not a record line\n"
                                       "12\t34\t3\tcut off\twithout a break"));
    auto events = readStandinRecord(record);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].processId, 12u);
    EXPECT_EQ(events[0].threadId, 34u);
    EXPECT_EQ(events[0].name, "loaded");
    // The escaped field "C:\\\\j\\tv" in the file decodes to a backslash and a tab: C:\j, tab, v.
    EXPECT_THAT(events[0].fields, ElementsAre("jvm.dll", "C:\\j\tv"));
}

}  // namespace
