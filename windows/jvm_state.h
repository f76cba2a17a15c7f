// JvmState: the Java VM in use. Written by the JVM-loading thread before the JVM
// thread starts, except the VM pointers, which the JVM thread writes.
#pragma once
#include <jni.h>
#include <string>

using CreateJavaVmFunction = jint(JNICALL*)(JavaVM**, void**, void*);

struct JvmState {
    CreateJavaVmFunction createJavaVm = nullptr;
    JavaVM* javaVm = nullptr;
    JNIEnv* jniEnv = nullptr;
    bool jvmCreated = false;
    std::string jvmHome;      // the executable's directory followed by "\.."
    std::string jvmVersion;
};

extern JvmState jvmState;

void setCreateJavaVm(CreateJavaVmFunction entry);
// Called with the chosen java.exe (or javaw.exe) and its version, whether or not its
// library then loads.
void setJvmHomeAndVersion(const char* javaExePath, const char* versionText);
const char* getJvmHome();      // "" before setJvmHomeAndVersion
const char* getJvmVersion();
