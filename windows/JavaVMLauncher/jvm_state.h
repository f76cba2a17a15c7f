// JvmState: the Java VM in use by this process.
#pragma once
#include <jni.h>
#include <atomic>
#include <string>

using CreateJavaVmFunction = jint(JNICALL*)(JavaVM**, void**, void*);

struct JvmState {
    CreateJavaVmFunction createJavaVm = nullptr;
    // Written once on the JVM thread; read by the mailslot listener.
    std::atomic<JavaVM*> javaVm{nullptr};
    JNIEnv* jniEnv = nullptr;              // the JVM thread's environment only
    std::atomic<bool> jvmCreated{false};
    std::string jvmHome;                   // "<java.exe directory>\.."
    std::string jvmVersion;
    bool hasJvmVersion = false;
};

extern JvmState jvmState;

void setCreateJavaVm(CreateJavaVmFunction entry);
void setJvmHomeAndVersion(const char* javaExePath, const char* versionText);
const char* getJvmHome();
// The version text of the chosen runtime, or null when none was recorded.
const char* getJvmVersion();

// The home directory for a java.exe path: the path without "javaw.exe"/"java.exe"
// (or, for any other file name, without the last component) and "\.." appended.
std::string jvmHomeForJavaExe(const std::string& javaExePath);
