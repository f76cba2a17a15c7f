// The core's JNI pieces against a scripted JNI environment: the Java exception report
// and the NativeLogger binding.
#include <gtest/gtest.h>
#include <windows.h>
#include <jni.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "native_log.h"
#include "test_paths.h"

namespace {

// One scripted environment at a time (the JNI table has no user pointer).
struct Script {
    jthrowable pending = nullptr;
    bool toStringThrows = false;
    bool findClassFails = false;
    jint registerResult = 0;
    std::vector<std::string> calls;
    std::vector<std::string> callsWhilePending;   // anything but the exception functions
    JNINativeMethod registered{};
};
// Points at the live FakeEnvironment's state; every fake JNI function dereferences it, so they may
// run only while one FakeEnvironment exists.
Script* script = nullptr;

// Distinct nonzero handles that the fakes only return or compare, so a test can tell which object
// reached which call.
jobject const theException = reinterpret_cast<jobject>(0x1000);
jclass const theClass = reinterpret_cast<jclass>(0x2000);
jstring const theText = reinterpret_cast<jstring>(0x3000);
jthrowable const secondException = reinterpret_cast<jthrowable>(0x4000);
// Exactly 17 UTF-16 units with no terminator; the length reaches the code under test only through
// GetStringLength.
const jchar textChars[] = {'j', 'a', 'v', 'a', '.', 'l', 'a', 'n', 'g', '.', 'E', ':', ' ', 'b', 'o', 'o', 'm'};

// Records every non-exception call; a call made while pending is nonzero also goes to
// callsWhilePending, which is how the tests catch JNI misuse during a pending exception.
void note(const char* name) {
    script->calls.push_back(name);
    if (script->pending) script->callsWhilePending.push_back(name);
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
    script->calls.push_back("ExceptionOccurred");
    return script->pending;
}
jboolean JNICALL exceptionCheck(JNIEnv*) {
    script->calls.push_back("ExceptionCheck");
    return script->pending ? JNI_TRUE : JNI_FALSE;
}
void JNICALL exceptionClear(JNIEnv*) {
    script->calls.push_back("ExceptionClear");
    script->pending = nullptr;
}
void JNICALL exceptionDescribe(JNIEnv*) {
    // The label tells the tests whether theException itself was pending when describing happened,
    // rather than some other exception or none.
    script->calls.push_back(script->pending == theException ? "ExceptionDescribe(original)" : "ExceptionDescribe(?)");
    script->pending = nullptr;   // describing clears it
}
jint JNICALL throwException(JNIEnv*, jthrowable exception) {
    // note runs before pending is set, so a Throw counts as a call while pending only if an
    // exception was already pending.
    note("Throw");
    script->pending = exception;
    return 0;
}
jclass JNICALL getObjectClass(JNIEnv*, jobject) {
    note("GetObjectClass");
    return theClass;
}
jmethodID JNICALL getMethodId(JNIEnv*, jclass, const char* name, const char* signature) {
    note("GetMethodID");
    EXPECT_STREQ("toString", name);
    EXPECT_STREQ("()Ljava/lang/String;", signature);
    return reinterpret_cast<jmethodID>(0x5000);
}
jobject JNICALL callObjectMethodV(JNIEnv*, jobject, jmethodID, va_list) {
    note("CallObjectMethod");
    // Simulates toString throwing: the second exception replaces the pending one and no string is
    // returned.
    if (script->toStringThrows) {
        script->pending = secondException;
        return nullptr;
    }
    return theText;
}
jsize JNICALL getStringLength(JNIEnv*, jstring) {
    note("GetStringLength");
    // sizeof array over sizeof element gives 17, the full length of textChars.
    return sizeof textChars / sizeof textChars[0];
}
const jchar* JNICALL getStringChars(JNIEnv*, jstring, jboolean*) {
    note("GetStringChars");
    return textChars;
}
void JNICALL releaseStringChars(JNIEnv*, jstring, const jchar*) { note("ReleaseStringChars"); }
void JNICALL deleteLocalRef(JNIEnv*, jobject) { note("DeleteLocalRef"); }
jclass JNICALL findClass(JNIEnv*, const char* name) {
    note("FindClass");
    EXPECT_STREQ("com/quarvel/runtime/installer/helper/NativeLogger", name);
    if (script->findClassFails) {
        script->pending = secondException;   // NoClassDefFoundError
        return nullptr;
    }
    return theClass;
}
jint JNICALL registerNatives(JNIEnv*, jclass, const JNINativeMethod* methods, jint count) {
    note("RegisterNatives");
    EXPECT_EQ(1, count);
    // Keeps only the first entry, copied by value; its name and signature pointers are those of
    // the caller's table.
    script->registered = methods[0];
    return script->registerResult;
}

// env.functions points into this same object, and the constructor repoints the global script, so
// an instance must not be copied or moved and only one can live at a time.
struct FakeEnvironment {
    JNINativeInterface_ table{};
    JNIEnv env{};
    Script state;
    FakeEnvironment() {
        table.ExceptionOccurred = exceptionOccurred;
        table.ExceptionCheck = exceptionCheck;
        table.ExceptionClear = exceptionClear;
        table.ExceptionDescribe = exceptionDescribe;
        table.Throw = throwException;
        table.GetObjectClass = getObjectClass;
        table.GetMethodID = getMethodId;
        table.CallObjectMethodV = callObjectMethodV;
        table.GetStringLength = getStringLength;
        table.GetStringChars = getStringChars;
        table.ReleaseStringChars = releaseStringChars;
        table.DeleteLocalRef = deleteLocalRef;
        table.FindClass = findClass;
        table.RegisterNatives = registerNatives;
        env.functions = &table;
        script = &state;
    }
    ~FakeEnvironment() { script = nullptr; }
};

std::string logText() {
    std::wstring path = handOverLogFile();
    // An empty path from handOverLogFile yields an empty string, so the find checks below then
    // fail instead of reading a missing file.
    return path.empty() ? std::string() : readFileBytes(path);
}

TEST(ReportJavaException, NothingPending) {
    FakeEnvironment fake;
    EXPECT_TRUE(reportJavaException(&fake.env, true));
    // With nothing pending, reportJavaException must return true after exactly one call,
    // ExceptionOccurred, and must touch nothing else.
    EXPECT_EQ(std::vector<std::string>{"ExceptionOccurred"}, fake.state.calls);
}

TEST(ReportJavaException, LogsTheTextAndDescribesTheOriginal) {
    // Each iteration builds a fresh environment, so the calls and the pending state of one run
    // cannot leak into the other.
    for (bool describe : {false, true}) {
        SCOPED_TRACE(describe);
        FakeEnvironment fake;
        fake.state.pending = static_cast<jthrowable>(theException);
        EXPECT_FALSE(reportJavaException(&fake.env, describe));
        // The report must leave no exception pending whether or not it describes it.
        EXPECT_EQ(nullptr, fake.state.pending);
        // No call but the exception functions while something is pending.
        EXPECT_EQ(std::vector<std::string>{}, fake.state.callsWhilePending);
        // The original is described exactly when the describe flag is true; with false it must be
        // cleared without ExceptionDescribe(original).
        bool described = std::find(fake.state.calls.begin(), fake.state.calls.end(), "ExceptionDescribe(original)") !=
                         fake.state.calls.end();
        EXPECT_EQ(describe, described);
        std::string log = logText();
        // Each log line ends in "] LEVEL: text" followed by CR LF, so both the generic line and
        // the toString text are searched in that form.
        EXPECT_NE(std::string::npos, log.find("] ERROR: an exception occurred\r\n")) << log;
        EXPECT_NE(std::string::npos, log.find("] ERROR: java.lang.E: boom\r\n")) << log;
    }
}

TEST(ReportJavaException, AFailingToStringLeavesTheTextOut) {
    FakeEnvironment fake;
    fake.state.pending = static_cast<jthrowable>(theException);
    fake.state.toStringThrows = true;
    EXPECT_FALSE(reportJavaException(&fake.env, true));
    EXPECT_EQ(std::vector<std::string>{}, fake.state.callsWhilePending);
    // This passes only if theException is pending again when ExceptionDescribe runs, because
    // toString left secondException pending.
    EXPECT_NE(fake.state.calls.end(),
              std::find(fake.state.calls.begin(), fake.state.calls.end(), "ExceptionDescribe(original)"));
    EXPECT_EQ(nullptr, fake.state.pending);
    std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("] ERROR: an exception occurred\r\n"));
    // The toString text never arrives, so no part of it, such as "boom", may reach the log.
    EXPECT_EQ(std::string::npos, log.find("boom"));
}

TEST(NativeLoggerBinding, Cleanup0ClosesAndDeletesTheLog) {
    // Clearing both variables makes the logger use its default location rather than a requested
    // file.
    SetEnvironmentVariableW(L"QUARVEL_LOG", nullptr);
    SetEnvironmentVariableW(L"TOBRIN_LOG", nullptr);
    logMessage(L"first line");
    FakeEnvironment fake;
    registerNativeLoggerCleanup(&fake.env);
    ASSERT_STREQ("cleanup0", fake.state.registered.name);
    ASSERT_STREQ("()V", fake.state.registered.signature);
    std::wstring path = handOverLogFile();   // keeps it: cleanup0 must then leave it
    ASSERT_FALSE(path.empty());

    // Called the way a Java VM calls a static native (JNICALL: __stdcall on x86).
    auto cleanup0 = reinterpret_cast<void(JNICALL*)(JNIEnv*, jclass)>(fake.state.registered.fnPtr);
    cleanup0(&fake.env, theClass);
    // The file must survive cleanup0 because handOverLogFile already claimed it.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

TEST(NativeLoggerBinding, Cleanup0DeletesAnUnrequestedLogForGood) {
    SetEnvironmentVariableW(L"QUARVEL_LOG", nullptr);
    SetEnvironmentVariableW(L"TOBRIN_LOG", nullptr);
    std::wstring temp = makeScratchDirectory(L"cleanup0");
    // Both TEMP and TMP point at the scratch directory, so the log lands there under the name
    // checked below.
    SetEnvironmentVariableW(L"TEMP", temp.c_str());   // read before the first line
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    logMessage(L"first line");
    std::wstring log = temp + L"\\qvl_nlog_1.log";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
    FakeEnvironment fake;
    registerNativeLoggerCleanup(&fake.env);
    auto cleanup0 = reinterpret_cast<void(JNICALL*)(JNIEnv*, jclass)>(fake.state.registered.fnPtr);
    cleanup0(&fake.env, theClass);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
    // After cleanup0, later logging must not recreate the deleted file.
    logMessage(L"a later line");   // must not create the file again
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
    // After cleanup0, handOverLogFile must return an empty path.
    EXPECT_EQ(L"", handOverLogFile());
    removeTree(temp);
}

// Each failure gets its own environment; both must only write a log line, and a failed FindClass
// must also leave no exception pending.
TEST(NativeLoggerBinding, FailuresAreLoggedAndCleared) {
    {
        FakeEnvironment fake;
        fake.state.findClassFails = true;
        registerNativeLoggerCleanup(&fake.env);
        EXPECT_EQ(nullptr, fake.state.pending);
    }
    {
        FakeEnvironment fake;
        fake.state.registerResult = -1;
        registerNativeLoggerCleanup(&fake.env);
    }
    std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("] did not find NativeLogger class\r\n")) << log;
    // The RegisterNatives result, -1 here, is written at the end of the log line.
    EXPECT_NE(std::string::npos, log.find("] could not register NativeLogger class -1\r\n")) << log;
}

}  // namespace
