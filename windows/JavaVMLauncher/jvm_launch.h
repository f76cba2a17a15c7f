// Starting the Java VM on a thread of its own and the staging-directory natives.
#pragma once
#include <jni.h>
#include <cstdint>

#include "argument_list.h"

// true when main was called and returned without a pending Java exception.
bool launchJvm(const ArgumentList& args, bool destroyJvmAfterMain, bool showSplash, int splashShowCommand);

// The JVM thread's stack reservation: the last valid "-Xss" option's low 32 bits,
// at least 64 KiB; 0 for the default.
uint32_t jvmStackSize(const JavaVMInitArgs& initArgs);
