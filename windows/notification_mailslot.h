// NotificationMailslot: a second start of a single-instance launcher hands its
// command-line tail to the first one, which owns a mailslot named after its pid.
#pragma once
#include <jni.h>
#include <windows.h>
#include <string>

// The mailslot name of the given process (logged).
std::string getMailslotName(DWORD processId);

// Client side: one message with the tail (or the empty-line sentinel). Waits about
// 5 s for the mailslot to appear; failures are logged.
void sendToMailslot(DWORD processId, const std::wstring& tail);

// First instance: creates the own mailslot and starts the listener thread on it.
// Returns false (after logging) when the mailslot could not be created.
bool startNotificationListener();

// Thread body: reads messages until the mailslot fails and hands each to the Java
// side (com/tobrin/Controller.startupPerformed). Closes the handle when it ends.
void mailslotListener(HANDLE mailslot);

// The listener's own JNI environment: attaches the calling thread as a daemon once
// the JVM has been created; null before that or when attaching fails.
JNIEnv* attachToJvm();
