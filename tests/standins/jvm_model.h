// The stand-in JVM's process-wide state: the catalogue, the objects, references and
// thread environments, and the helpers every JNI function uses.
#pragma once
#include <jni.h>
#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "jvm_catalogue.h"
#include "standin_record.h"

// Exit code of a process that reached a JNI function the stand-in does not implement.
constexpr DWORD kJniTrapExitCode = 0xDEAD;
// Exit code after FatalError.
constexpr DWORD kJniFatalErrorExitCode = 0xFA7A;

enum class ObjectKind { Class, String, ObjectArray, PrimitiveArray, Instance };

struct JavaObject {
    ObjectKind kind = ObjectKind::Instance;
    // Class objects: the class they stand for; arrays: the array type ("[B",
    // "[Ljava/lang/String;"); everything else: its class.
    std::string className;
    std::u16string text;             // strings
    std::vector<size_t> elements;    // object arrays: object numbers, 0 = null
    std::string data;                // primitive arrays: raw element bytes
    std::string message;             // throwables: the detail message (UTF-8)
    bool hasMessage = false;
    std::vector<std::string> constructorArguments;   // rendered
};

struct JavaReference {
    size_t object = 0;
    bool global = false;
    bool deleted = false;
    DWORD thread = 0;                // the thread that made a local reference
};

// Our JNIEnv: the function table pointer first, as JNI requires.
struct StandinEnv {
    const JNINativeInterface_* functions;
    DWORD thread;
    size_t pendingException = 0;     // object number
    bool daemon = false;
    bool detached = false;
};

struct ScenarioStep {
    StandinFields fields;            // the step name and its arguments
};

struct JvmModel {
    StandinConfig config;
    Catalogue catalogue;
    std::deque<JavaObject> objects;                  // object number = index; 0 is null
    std::vector<JavaReference> references;           // handle = (index + 1) * 16
    std::map<std::string, size_t> classObjects;      // class name -> object number
    std::map<DWORD, StandinEnv*> environments;       // by thread
    std::map<std::string, std::string> properties;   // system properties
    std::vector<ScenarioStep> mainSteps;
    std::vector<HANDLE> nonDaemonThreads;
    std::vector<std::string> vmOptions;
    bool created = false;
    bool destroyed = false;
    CRITICAL_SECTION lock;
};

JvmModel& jvmModel();
// Holds the model's lock for a scope (the lock is recursive).
struct ModelLock {
    ModelLock() { EnterCriticalSection(&jvmModel().lock); }
    ~ModelLock() { LeaveCriticalSection(&jvmModel().lock); }
};

const JNINativeInterface_* standinFunctionTable();
JavaVM* standinVm();
StandinEnv* environmentForCurrentThread(bool create, bool daemon);

void recordViolation(const std::string& kind, const std::string& detail);
[[noreturn]] void endProcessAfterTrap(int slot);

// Entry check of every JNI function: the env must be the calling thread's, and only
// the exception-safe functions may run while an exception is pending. Records the
// call. Returns false when an exception is pending (the caller decides what a real
// VM would do then).
bool enterJni(JNIEnv* env, const char* function, bool exceptionSafe, const StandinFields& details = {});

// Objects and references.
size_t newObject(JavaObject object);
jobject newLocalReference(JNIEnv* env, size_t object);
jobject newGlobalReference(size_t object);
// The object behind a reference (0 for null); a deleted or unknown reference is a
// violation and gives 0.
size_t resolveReference(jobject reference, const char* function);
// Marks a reference deleted; false (and a violation) when it was not live.
bool deleteReference(jobject reference, bool global, const char* function);
// A native's local references die when it returns: everything this thread made
// since the mark is deleted, so that a native that keeps one is caught.
size_t referenceMark();
void releaseLocalReferencesSince(size_t mark);
JavaObject& objectAt(size_t number);
size_t classObject(const std::string& className);
size_t newStringObject(const std::u16string& text);
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);
// Modified UTF-8 (the JNI form) with its check: false when the bytes are not valid.
bool decodeModifiedUtf8(const char* bytes, std::u16string& out);
std::string encodeModifiedUtf8(const std::u16string& text);

// Exceptions.
size_t newThrowable(const std::string& className, const std::string& message, bool hasMessage = true);
void setPendingException(JNIEnv* env, size_t throwable);
std::string throwableText(size_t throwable);   // "java.lang.X: message"

// Rendering of values for the record.
std::string renderObject(size_t object);
std::string renderValue(char type, const jvalue& value);
// The parameter types of a method signature, one entry each ("I", "Ljava/lang/String;", "[B"...).
std::vector<std::string> signatureParameters(const std::string& signature);
std::string signatureReturn(const std::string& signature);

// Method calls that reach the Java side (jvm_methods.cpp).
jvalue invokeJavaMethod(JNIEnv* env, CatalogueMember* method, size_t receiver, const std::vector<jvalue>& args);
// The launcher class's main (jvm_scenario.cpp).
void runMainScenario(JNIEnv* env, CatalogueMember* method, size_t argumentArray);
void readVmConfig();
