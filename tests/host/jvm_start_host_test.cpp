// The JNI start sequence against a real JVM, under -Xcheck:jni: the classes,
// members and signatures the launcher uses, the exception discipline of the
// hook-ups, and the option forms the launcher hands to the VM.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config_ids.h"
#include "host_launcher.h"
#include "java_hookups.h"
#include "jvm_state.h"

namespace {

// An unset variable gives "", so SetUp looks for /lib/server/libjvm.so and skips the test.
std::string javaHome() {
    const char* home = std::getenv("QVL_JAVA_HOME");
    return home ? home : "";
}

// Everything the VM writes to standard output (where -Xcheck:jni reports) goes to a
// file while the VM runs; the test reads it back at the end.
struct CapturedStdout {
    int saved = -1;
    std::string path;
    // stdout is flushed before the redirect so earlier buffered output stays out of the file, and
    // saved keeps the old descriptor 1 for finish.
    CapturedStdout() {
        char name[] = "/tmp/qvl-jvm-stdout-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        std::fflush(stdout);
        saved = dup(1);
        dup2(fd, 1);
        close(fd);
    }
    // Restores descriptor 1, reads the whole file and deletes it; saved is closed here, so finish
    // runs once per capture.
    std::string finish() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::remove(path.c_str());
        return text.str();
    }
};

class JvmStart : public ::testing::Test {
protected:
    std::vector<std::string> options;
    std::vector<JavaVMOption> vmOptions;
    LaunchRecord record;
    CapturedStdout* captured = nullptr;

    // options[1] is always the class path, and some tests replace it; host is reset so no state
    // carries over from the previous test.
    void SetUp() override {
        std::string libjvm = javaHome() + "/lib/server/libjvm.so";
        void* library = dlopen(libjvm.c_str(), RTLD_NOW);
        if (!library) GTEST_SKIP() << "no JVM at " << libjvm << " (this JDK is not installed on this machine)";
        setCreateJavaVm(reinterpret_cast<CreateJavaVmFunction>(dlsym(library, "JNI_CreateJavaVM")));
        options = {"-Xcheck:jni", "-Djava.class.path=" QVL_STUB_CLASSES};
        record.args = {L"C:\\Program Files\\My App\\setup.exe"};
        record.destroyJvmAfterMain = false;
        host = HostLauncher{};
    }

    // 14 is the length of the JAVA_VERSION=" prefix, and atoi stops at the first dot, so "21.0.2"
    // gives 21; a missing release file gives 0.
    int javaFeature() {
        std::ifstream release(javaHome() + "/release");
        std::string line;
        while (std::getline(release, line))
            if (line.rfind("JAVA_VERSION=\"", 0) == 0) return std::atoi(line.c_str() + 14);
        return 0;
    }

    // vmOptions points into the strings held in options, and the capture starts before runJvm so
    // all the VM's output goes to the file.
    bool run(bool ignoreUnrecognized = true) {
        vmOptions.clear();
        for (auto& option : options) vmOptions.push_back({const_cast<char*>(option.c_str()), nullptr});
        record.initArgs.version = 0x00010002;
        record.initArgs.nOptions = static_cast<jint>(vmOptions.size());
        record.initArgs.options = vmOptions.data();
        record.initArgs.ignoreUnrecognized = ignoreUnrecognized ? JNI_TRUE : JNI_FALSE;
        captured = new CapturedStdout;
        bool result = runJvm(record);
        return result;
    }

    // Output of the VM so far; must hold no JNI warning.
    void expectNoJniWarnings() {
        ASSERT_NE(nullptr, captured);
        std::string text = captured->finish();
        delete captured;
        captured = nullptr;
        // finish restores stdout, and any WARNING or FATAL in the VM's output fails the test and
        // prints the text.
        EXPECT_EQ(std::string::npos, text.find("WARNING")) << text;
        EXPECT_EQ(std::string::npos, text.find("FATAL")) << text;
    }

    void TearDown() override {
        // A test that stopped at a failed ASSERT still gets stdout restored and its output
        // checked.
        if (captured) expectNoJniWarnings();
    }

    JNIEnv* env() { return jvmState.jniEnv; }

    // A missing class gives null and its exception is cleared; the field ID itself is not checked.
    jobject staticField(const char* cls, const char* name, const char* signature) {
        jclass c = env()->FindClass(cls);
        if (!c) {
            env()->ExceptionClear();
            return nullptr;
        }
        jobject value = env()->GetStaticObjectField(c, env()->GetStaticFieldID(c, name, signature));
        env()->DeleteLocalRef(c);
        return value;
    }

    int staticInt(const char* cls, const char* name) {
        jclass c = env()->FindClass(cls);
        int value = env()->GetStaticIntField(c, env()->GetStaticFieldID(c, name, "I"));
        env()->DeleteLocalRef(c);
        return value;
    }

    bool staticBool(const char* cls, const char* name) {
        jclass c = env()->FindClass(cls);
        bool value = env()->GetStaticBooleanField(c, env()->GetStaticFieldID(c, name, "Z"));
        env()->DeleteLocalRef(c);
        return value;
    }

    std::u16string javaText(jobject text) {
        // A pending exception or a null string comes back as marker text, so the assertion shows
        // it.
        if (env()->ExceptionCheck()) return u"<exception>";
        if (!text) return u"<null>";
        auto s = static_cast<jstring>(text);
        const jchar* chars = env()->GetStringChars(s, nullptr);
        std::u16string out(reinterpret_cast<const char16_t*>(chars), env()->GetStringLength(s));
        env()->ReleaseStringChars(s, chars);
        return out;
    }

    // Reads the launcher class's static String[] received; a missing class or a null field gives
    // an empty vector.
    std::vector<std::u16string> receivedArguments(const char* launcherClass) {
        std::vector<std::u16string> out;
        auto array = static_cast<jobjectArray>(staticField(launcherClass, "received", "[Ljava/lang/String;"));
        if (!array) return out;
        for (jsize i = 0; i < env()->GetArrayLength(array); ++i)
            out.push_back(javaText(env()->GetObjectArrayElement(array, i)));
        return out;
    }
};

// Records the registration call and the state of the Java side at that moment.
int registrations;
// The Java side's initCalls at the moment of registration shows whether the init call came first.
int initCallsAtRegistration;
bool failRegistration;
// Refuses without registering when strict is false or no log function is given; failRegistration
// leaves a NoSuchMethodError pending that the launcher has to clear.
jboolean fakeRegisterNativesEx(JNIEnv* env, void*, jboolean strict, RegistrationLogFunction log) {
    ++registrations;
    jclass common = env->FindClass("com/quarvel/runtime/installer/platform/win32/Common");
    initCallsAtRegistration = env->GetStaticIntField(common, env->GetStaticFieldID(common, "initCalls", "I"));
    env->DeleteLocalRef(common);
    if (!strict || !log) return JNI_FALSE;
    if (failRegistration) {
        jclass error = env->FindClass("java/lang/NoSuchMethodError");
        env->ThrowNew(error, "stub registration failure");
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

TEST_F(JvmStart, HooksUpAnInstallerLauncherAndCallsMain) {
    registrations = 0;
    failRegistration = false;
    host.registerNativesEx = fakeRegisterNativesEx;
    host.config[CFG_SPLASH_ENABLED] = "1";
    host.config[CFG_SPLASH_FLAG] = "1";
    // The literal is split because a \x escape would also take the hex digit "e" as part of its
    // value.
    host.config[CFG_SPLASH_STR1] = "Version 1.0 Gr\xF6\xDF" "e";   // 8-bit configuration text
    host.config[CFG_SPLASH_STR1_A] = "10";
    host.config[CFG_SPLASH_STR1_B] = "-20";
    host.config[CFG_SPLASH_STR4_B] = "7";
    options.push_back("-Dstub.callCleanup=true");
    record.args.push_back(L"-q");
    record.args.push_back(L"\u00dcn\u00efc\u00f6d\u00e9 \u0416");
    // U+1F600 needs a surrogate pair in UTF-16, so this argument checks the conversion beyond the
    // basic plane.
    record.args.push_back(L"\U0001F600 smile");

    ASSERT_TRUE(run());

    // The first record argument, the launcher path, does not reach main.
    EXPECT_EQ((std::vector<std::u16string>{u"-q", u"\u00dcn\u00efc\u00f6d\u00e9 \u0416", u"\U0001F600 smile"}),
              receivedArguments("com/quarvel/runtime/launcher/WinLauncher"));
    EXPECT_EQ(u"false,true,Version 1.0 Gr\u00f6\u00dfe,10,-20,,0,0,,0,0,,0,7",
              javaText(staticField("com/tobrin/runtime/WinLauncher", "splashConfig", "Ljava/lang/String;")));
    EXPECT_EQ(1, registrations);
    EXPECT_EQ(1, initCallsAtRegistration) << "initFromLauncher(true) comes before the registration";
    EXPECT_TRUE(staticBool("com/quarvel/runtime/installer/platform/win32/Common", "lastFlag"));
    EXPECT_EQ(u"C:\\Program Files\\My App\\setup.exe",
              javaText(staticField("com/tobrin/runtime/util/WinDel", "externalExecutable", "Ljava/lang/String;")));
    EXPECT_EQ(u"c:\\program files\\my app\\setup.exe",
              javaText(staticField("com/quarvel/runtime/installer/platform/win32/LauncherState", "pidValueName",
                                   "Ljava/lang/String;")));
    // The system property tobrin.moduleName must equal host.modulePath.
    jclass system = env()->FindClass("java/lang/System");
    jmethodID getProperty = env()->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring key = env()->NewStringUTF("tobrin.moduleName");
    EXPECT_EQ(u"C:\\Program Files\\My App\\setup.exe", javaText(env()->CallStaticObjectMethod(system, getProperty, key)));
    // The staging natives are bound on WinDel.
    jclass winDel = env()->FindClass("com/tobrin/runtime/util/WinDel");
    jmethodID create = env()->GetStaticMethodID(winDel, "createSecureStagingDirectory0", "()Ljava/lang/String;");
    EXPECT_EQ(u"staging", javaText(env()->CallStaticObjectMethod(winDel, create)));
    EXPECT_EQ(1, host.cleanupCalls) << "NativeLogger.cleanup0 is bound";
    EXPECT_EQ(1, host.safeLogModeCalls);
    EXPECT_TRUE(logContains(L"param 2: \U0001F600 smile"));
    EXPECT_TRUE(logContains(L"launch done"));
    expectNoJniWarnings();
}

TEST_F(JvmStart, AMissingSplashClassDoesNotStopTheNativeRegistration) {
    registrations = 0;
    failRegistration = false;
    host.registerNativesEx = fakeRegisterNativesEx;
    host.config[CFG_SPLASH_ENABLED] = "1";
    // Without that package's classes the splash lookup fails and is logged, but registration and
    // the main call still happen.
    options[1] = "-Djava.class.path=" QVL_STUB_CLASSES_NO_TOBRIN;
    ASSERT_TRUE(run());
    EXPECT_TRUE(logContains(L"ERROR: could not find main class for splash properties"));
    EXPECT_EQ(1, registrations);
    EXPECT_EQ(0u, receivedArguments("com/quarvel/runtime/launcher/WinLauncher").size());
    EXPECT_TRUE(logContains(L"main returned"));
    expectNoJniWarnings();
}

TEST_F(JvmStart, AFailedRegistrationIsClearedAndToldToTheJavaSide) {
    registrations = 0;
    failRegistration = true;
    host.registerNativesEx = fakeRegisterNativesEx;
    ASSERT_TRUE(run());
    EXPECT_TRUE(logContains(L"ERROR: registering helper dll failed"));
    // After the failed registration the Java side is initialised a second time, now with false.
    EXPECT_EQ(2, staticInt("com/quarvel/runtime/installer/platform/win32/Common", "initCalls"));
    EXPECT_FALSE(staticBool("com/quarvel/runtime/installer/platform/win32/Common", "lastFlag"));
    EXPECT_TRUE(logContains(L"launch done"));
    expectNoJniWarnings();
}

TEST_F(JvmStart, TobrinLaunchersCallTheirOwnClassAndRegisterNothing) {
    registrations = 0;
    // Product mode 'e' selects the other launcher class, and neither initialisation nor
    // registration happens.
    host.productMode = 'e';
    host.registerNativesEx = fakeRegisterNativesEx;
    record.args.push_back(L"arg");
    ASSERT_TRUE(run());
    EXPECT_EQ(std::vector<std::u16string>{u"arg"}, receivedArguments("com/tobrin/runtime/WinLauncher"));
    EXPECT_EQ(0, registrations);
    EXPECT_EQ(0, staticInt("com/quarvel/runtime/installer/platform/win32/Common", "initCalls"));
    expectNoJniWarnings();
}

TEST_F(JvmStart, AnExceptionFromMainIsReportedAndCleared) {
    options.push_back("-Dstub.throw=true");
    // run returns false when main throws, and the exception is logged and then cleared.
    EXPECT_FALSE(run());
    EXPECT_TRUE(logContains(L"ERROR: an exception occurred"));
    EXPECT_TRUE(logContains(L"ERROR: java.lang.IllegalStateException: stub main failed"));
    EXPECT_TRUE(logContains(L"ERROR: could not call main"));
    EXPECT_FALSE(env()->ExceptionCheck());
    expectNoJniWarnings();
}

TEST_F(JvmStart, TheVmAcceptsTheJoinedModuleOptions) {
    // Unrecognised options are refused here, so a form the VM does not know fails.
    options.push_back("--add-opens=java.base/java.lang=ALL-UNNAMED");
    options.push_back("--add-modules=java.sql");
    options.push_back("-Xss8m");
    ASSERT_TRUE(run(false));
    // The class lookup runs in the VM that started with these options.
    jclass cls = env()->FindClass("java/sql/Connection");
    EXPECT_NE(nullptr, cls);
    expectNoJniWarnings();
}

TEST_F(JvmStart, TheAotTrainingOptionsWorkFromJava25On) {
    if (javaFeature() < 25) GTEST_SKIP() << "the AOT cache options need Java 25 (this is " << javaFeature() << ")";
    char dir[] = "/tmp/qvl-aot-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string cache = std::string(dir) + "/app-b1-25.aot";
    options[1] = "-Djava.class.path=" QVL_STUB_JAR;   // the cache takes jars, not directories
    options.push_back("-Xlog:aot=error");
    options.push_back("-Dquarvel.aotTraining=true");
    options.push_back("-XX:AOTCacheOutput=" + cache);
    record.destroyJvmAfterMain = true;
    ASSERT_TRUE(run(false));
    // The JNI output is checked before the cache file is tested.
    expectNoJniWarnings();
    EXPECT_EQ(0, access(cache.c_str(), F_OK)) << "DestroyJavaVM writes the trained cache";
    // The cache file and its temporary directory are removed.
    std::remove(cache.c_str());
    rmdir(dir);
}

}  // namespace
