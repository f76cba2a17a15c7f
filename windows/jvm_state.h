// JvmState: the Java VM in use. The library part is filled while jvm.dll is loaded;
// javaVm and jniEnv are written on the JVM thread, and jvmCreated is set after them,
// so that another thread that sees jvmCreated may use javaVm.
#pragma once
#include <jni.h>
#include <atomic>
#include <optional>
#include <string>

using CreateJavaVmFunction = jint(JNICALL*)(JavaVM**, void**, void*);

struct JvmState {
    CreateJavaVmFunction createJavaVm = nullptr;
    JavaVM* javaVm = nullptr;
    JNIEnv* jniEnv = nullptr;          // the JVM thread's own environment
    std::atomic<bool> jvmCreated{false};
    std::string jvmHome;
    std::optional<std::string> jvmVersion;
};

extern JvmState jvmState;
