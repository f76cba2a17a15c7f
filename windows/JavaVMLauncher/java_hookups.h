// The JNI part of the JVM start: create the VM, hook the launcher up to the Java
// side and call the launcher class's main.
#pragma once
#include <jni.h>
#include <string>

#include "argument_list.h"

struct LaunchRecord {
    ArgumentList args;
    JavaVMInitArgs initArgs{};
    bool destroyJvmAfterMain = true;
    bool showSplash = false;
    int splashShowCommand = 0;
    // Set by the launchers that carry a splash screen.
    void (*showSplashScreen)(int showCommand) = nullptr;
};

bool runJvm(LaunchRecord& record);
bool callJavaMain(LaunchRecord& record);
void bindInstallerNatives();
void initWinDelHooks();
void setLauncherPidValueName();
void setModuleNameProperty();
bool callInitFromLauncher(bool flag);
void initAwtSplashConfig();

// The main class of this launcher's product mode, in JNI form.
const char* mainClassName(char productMode);
// UTF-16 units for NewString (wchar_t is 16 bits on Windows, 32 on the host).
std::u16string toJavaChars(const std::wstring& text);
