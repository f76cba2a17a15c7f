// The JNIEnv functions of the stand-in JVM that deal with classes, members, calls,
// exceptions, references and natives.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "jvm_env_parts.h"

namespace {

// --- argument lists -------------------------------------------------------

std::vector<jvalue> argumentsFromList(const std::string& signature, va_list list) {
    // Reads one va_arg per parameter in signature order. Boolean, byte, char and short arrive
    // promoted to int and float to double under C variadic rules, so they are read at the promoted
    // type and narrowed; for example "(ZJ)V" reads an int and then a jlong.
    std::vector<jvalue> args;
    for (const std::string& p : signatureParameters(signature)) {
        jvalue v{};
        switch (p[0]) {
        case 'Z': v.z = static_cast<jboolean>(va_arg(list, int)); break;
        case 'B': v.b = static_cast<jbyte>(va_arg(list, int)); break;
        case 'C': v.c = static_cast<jchar>(va_arg(list, int)); break;
        case 'S': v.s = static_cast<jshort>(va_arg(list, int)); break;
        case 'I': v.i = va_arg(list, jint); break;
        case 'J': v.j = va_arg(list, jlong); break;
        case 'F': v.f = static_cast<jfloat>(va_arg(list, double)); break;
        case 'D': v.d = va_arg(list, double); break;
        // Object and array parameters, starting with 'L' or '[', are read as jobject.
        default: v.l = va_arg(list, jobject); break;
        }
        args.push_back(v);
    }
    return args;
}

// Copies as many jvalues as the signature has parameters; a null array gives that many zeroed
// values.
std::vector<jvalue> argumentsFromArray(const std::string& signature, const jvalue* values) {
    size_t count = signatureParameters(signature).size();
    return values ? std::vector<jvalue>(values, values + count) : std::vector<jvalue>(count);
}

// --- member lookup --------------------------------------------------------

CatalogueMember* lookupMember(JNIEnv* env, const char* function, jclass cls, const char* name, const char* sig,
                              bool isStatic, bool field) {
    // Resolves a method or field by name and signature in cls and then its superclasses, records
    // the result, and on failure throws NoSuchFieldError or NoSuchMethodError and returns null.
    std::string className = classNameOf(cls, function);
    std::string memberName = name ? name : "";
    std::string signature = sig ? sig : "";
    // A false result from enterJni ends the lookup with null before any record or exception.
    if (!enterJni(env, function, false, {className, memberName, signature})) return nullptr;
    // A null class is recorded as a violation, and the lookup still proceeds with whatever name
    // classNameOf produced.
    if (!cls) recordViolation("null argument", std::string(function) + " with a null class");
    const char* error = field ? "java/lang/NoSuchFieldError" : "java/lang/NoSuchMethodError";
    // The lock is held to the end of the function, covering the catalogue walk, the record and
    // throwNew.
    ModelLock lock;
    JvmModel& m = jvmModel();
    std::vector<CatalogueMember*> candidates;
    // Members are looked up through the superclasses, as Java resolves them.
    std::string current = className;
    // Stops at the first class holding any member with this name and kind, at an unknown class, or
    // after 32 levels. A subclass member therefore hides a superclass member of the same name even
    // when its signature differs.
    for (int depth = 0; depth < 32 && !current.empty() && candidates.empty(); ++depth) {
        auto it = m.catalogue.find(current);
        if (it == m.catalogue.end()) break;
        // Constructors are not inherited: <init> is taken only from className itself, and the walk
        // stops after the first class.
        bool constructor = memberName == "<init>";
        for (CatalogueMember* member : findMembers(it->second, memberName, isStatic, field))
            if (!constructor || current == className) candidates.push_back(member);
        if (constructor) break;
        current = it->second.superName;
    }
    CatalogueMember* found = nullptr;
    // When several candidates share the signature, the last one wins.
    for (CatalogueMember* member : candidates)
        if (member->signature == signature) found = member;
    // Name matched but no signature did: a violation is recorded and the lookup then fails as
    // missing. For example, asking for main "()V" on a class with "([Ljava/lang/String;)V" reports
    // the latter.
    if (!found && !candidates.empty())
        recordViolation("signature mismatch", std::string(function) + " " + className + "." + memberName + " " +
                                                  signature + " (the class has " + candidates[0]->signature + ")");
    // A removed member counts as missing, but only after the signature check, so a mismatch is
    // still reported for it.
    if (found && found->removed) found = nullptr;
    writeStandinRecord("lookup", {field ? "field" : "method", isStatic ? "static" : "instance", className, memberName,
                                  signature, found ? "found" : "missing"});
    if (!found) {
        throwNew(env, error, memberName);
        return nullptr;
    }
    return found;
}

// --- calls -----------------------------------------------------------------

jvalue callMethod(JNIEnv* env, const char* function, jobject target, jmethodID id, const std::vector<jvalue>& args,
                  bool isStatic) {
    // The jmethodID is the CatalogueMember pointer that lookupMember returned.
    auto* method = reinterpret_cast<CatalogueMember*>(id);
    if (!enterJni(env, function, false, {method ? method->className : "", method ? method->name : ""}))
        return jvalue{};
    if (!method) {
        recordViolation("null method id", function);
        return jvalue{};
    }
    // A receiver of 0 means the reference resolved to no object.
    size_t receiver = resolveReference(target, function);
    // For static calls target is the class; a null one is recorded but the call proceeds.
    if (!target) recordViolation("null argument", std::string(function) + " with a null " +
                                                      (isStatic ? "class" : "object"));
    // Only instance calls need a receiver, and static calls pass 0 to invokeJavaMethod.
    if (!isStatic && receiver == 0) {
        throwNew(env, "java/lang/NullPointerException", method->name);
        return jvalue{};
    }
    StandinFields fields{method->className, method->name, method->signature};
    std::vector<std::string> parameters = signatureParameters(method->signature);
    // args was parsed from the same signature, so it has one entry per parameter; each is rendered
    // by its descriptor's first character, such as 'I' or 'L'.
    for (size_t i = 0; i < args.size(); ++i) fields.push_back(renderValue(parameters[i][0], args[i]));
    writeStandinRecord("call", fields);
    return invokeJavaMethod(env, method, isStatic ? 0 : receiver, args);
}

// Defines the six Call<Kind>Method entry points for one return type: instance and static, each in
// array (A), va_list (V) and variadic form. All parse arguments with the member's own signature
// and return the jvalue member named by the third argument; a null id is parsed as "()V", so no
// arguments are read.
#define CALL_FAMILY(Kind, Type, member)                                                                              \
    Type JNICALL Call##Kind##MethodA(JNIEnv* env, jobject obj, jmethodID id, const jvalue* a) {                      \
        auto* m = reinterpret_cast<CatalogueMember*>(id);                                                            \
        return callMethod(env, "Call" #Kind "MethodA", obj, id, argumentsFromArray(m ? m->signature : "()V", a),     \
                          false)                                                                                     \
            .member;                                                                                                 \
    }                                                                                                                \
    Type JNICALL Call##Kind##MethodV(JNIEnv* env, jobject obj, jmethodID id, va_list list) {                         \
        auto* m = reinterpret_cast<CatalogueMember*>(id);                                                            \
        return callMethod(env, "Call" #Kind "MethodV", obj, id, argumentsFromList(m ? m->signature : "()V", list),   \
                          false)                                                                                     \
            .member;                                                                                                 \
    }                                                                                                                \
    Type JNICALL Call##Kind##Method(JNIEnv* env, jobject obj, jmethodID id, ...) {                                   \
        auto* m = reinterpret_cast<CatalogueMember*>(id);                                                            \
        va_list list;                                                                                                \
        va_start(list, id);                                                                                          \
        jvalue r = callMethod(env, "Call" #Kind "Method", obj, id, argumentsFromList(m ? m->signature : "()V", list), \
                              false);                                                                                \
        va_end(list);                                                                                                \
        return r.member;                                                                                             \
    }                                                                                                                \
    Type JNICALL CallStatic##Kind##MethodA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) {                 \
        auto* m = reinterpret_cast<CatalogueMember*>(id);                                                            \
        return callMethod(env, "CallStatic" #Kind "MethodA", cls, id, argumentsFromArray(m ? m->signature : "()V", a), \
                          true)                                                                                      \
            .member;                                                                                                 \
    }                                                                                                                \
    Type JNICALL CallStatic##Kind##MethodV(JNIEnv* env, jclass cls, jmethodID id, va_list list) {                    \
        auto* m = reinterpret_cast<CatalogueMember*>(id);                                                            \
        return callMethod(env, "CallStatic" #Kind "MethodV", cls, id,                                                \
                          argumentsFromList(m ? m->signature : "()V", list), true)                                   \
            .member;                                                                                                 \
    }                                                                                                                \
    Type JNICALL CallStatic##Kind##Method(JNIEnv* env, jclass cls, jmethodID id, ...) {                              \
        auto* m = reinterpret_cast<CatalogueMember*>(id);                                                            \
        va_list list;                                                                                                \
        va_start(list, id);                                                                                          \
        jvalue r = callMethod(env, "CallStatic" #Kind "Method", cls, id,                                             \
                              argumentsFromList(m ? m->signature : "()V", list), true);                              \
        va_end(list);                                                                                                \
        return r.member;                                                                                             \
    }

// Object, boolean, int and long returns come from the macro; void returns are written out below
// because there is no value to select.
CALL_FAMILY(Object, jobject, l)
CALL_FAMILY(Boolean, jboolean, z)
CALL_FAMILY(Int, jint, i)
CALL_FAMILY(Long, jlong, j)

void JNICALL CallVoidMethodA(JNIEnv* env, jobject obj, jmethodID id, const jvalue* a) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    // A void call discards callMethod's result.
    callMethod(env, "CallVoidMethodA", obj, id, argumentsFromArray(m ? m->signature : "()V", a), false);
}
void JNICALL CallVoidMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list list) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    callMethod(env, "CallVoidMethodV", obj, id, argumentsFromList(m ? m->signature : "()V", list), false);
}
void JNICALL CallVoidMethod(JNIEnv* env, jobject obj, jmethodID id, ...) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    va_list list;
    va_start(list, id);
    // argumentsFromList consumes the list before callMethod runs, so va_end can follow the call.
    callMethod(env, "CallVoidMethod", obj, id, argumentsFromList(m ? m->signature : "()V", list), false);
    va_end(list);
}
void JNICALL CallStaticVoidMethodA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    callMethod(env, "CallStaticVoidMethodA", cls, id, argumentsFromArray(m ? m->signature : "()V", a), true);
}
void JNICALL CallStaticVoidMethodV(JNIEnv* env, jclass cls, jmethodID id, va_list list) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    callMethod(env, "CallStaticVoidMethodV", cls, id, argumentsFromList(m ? m->signature : "()V", list), true);
}
void JNICALL CallStaticVoidMethod(JNIEnv* env, jclass cls, jmethodID id, ...) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    va_list list;
    va_start(list, id);
    callMethod(env, "CallStaticVoidMethod", cls, id, argumentsFromList(m ? m->signature : "()V", list), true);
    va_end(list);
}

// NewObject: builds an instance and records its constructor arguments.
jobject newObjectWith(JNIEnv* env, const char* function, jclass cls, jmethodID id, const std::vector<jvalue>& args) {
    // Only a member named <init> is accepted; anything else is recorded as a violation and returns
    // null without throwing.
    auto* ctor = reinterpret_cast<CatalogueMember*>(id);
    std::string className = classNameOf(cls, function);
    if (!enterJni(env, function, false, {className})) return nullptr;
    if (!ctor || ctor->name != "<init>") {
        recordViolation("not a constructor", std::string(function) + " " + className);
        return nullptr;
    }
    JavaObject o;
    o.className = className;
    std::vector<std::string> parameters = signatureParameters(ctor->signature);
    // The rendered arguments are stored on the object so later records can show them.
    for (size_t i = 0; i < args.size(); ++i) o.constructorArguments.push_back(renderValue(parameters[i][0], args[i]));
    // A Throwable subclass built with one String argument stores a message instead of rendered
    // arguments. For example, an IOException built from "disk" gets the message disk, and a null
    // string gives hasMessage false.
    if (classDerivesFrom(jvmModel().catalogue, className, "java/lang/Throwable") && parameters.size() == 1 &&
        parameters[0] == "Ljava/lang/String;") {
        size_t message = resolveReference(args[0].l, function);
        o.hasMessage = message != 0;
        if (message) o.message = utf16ToUtf8(objectAt(message).text);
        o.constructorArguments.clear();
    }
    StandinFields fields{className, ctor->signature};
    fields.insert(fields.end(), o.constructorArguments.begin(), o.constructorArguments.end());
    writeStandinRecord("new_object", fields);
    // The new object is handed back as a fresh local reference.
    return newLocalReference(env, newObject(std::move(o)));
}

jobject JNICALL NewObjectA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    return newObjectWith(env, "NewObjectA", cls, id, argumentsFromArray(m ? m->signature : "()V", a));
}
jobject JNICALL NewObjectV(JNIEnv* env, jclass cls, jmethodID id, va_list list) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    return newObjectWith(env, "NewObjectV", cls, id, argumentsFromList(m ? m->signature : "()V", list));
}
jobject JNICALL NewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
    auto* m = reinterpret_cast<CatalogueMember*>(id);
    va_list list;
    va_start(list, id);
    jobject r = newObjectWith(env, "NewObject", cls, id, argumentsFromList(m ? m->signature : "()V", list));
    va_end(list);
    return r;
}

// --- classes, exceptions, references --------------------------------------------

jint JNICALL GetVersion(JNIEnv* env) {
    // The version is returned whatever enterJni reports.
    enterJni(env, "GetVersion", false);
    return JNI_VERSION_10;
}

jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    std::string className = name ? name : "";
    // With an exception pending JDK 17 returns null at once and leaves it pending.
    if (!enterJni(env, "FindClass", false, {className})) return nullptr;
    bool found = false;
    // A dotted name such as java.lang.String is recorded as a violation and then treated as
    // missing, which throws NoClassDefFoundError.
    if (className.find('.') != std::string::npos) {
        recordViolation("dotted class name", "FindClass " + className);
    } else if (!className.empty() && className[0] == '[') {
        // An array descriptor such as "[I" is always found without consulting the catalogue.
        found = true;
    } else {
        ModelLock lock;
        auto it = jvmModel().catalogue.find(className);
        // A removed class counts as missing.
        found = it != jvmModel().catalogue.end() && !it->second.removed;
    }
    writeStandinRecord("find_class", {className, found ? "found" : "missing"});
    if (!found) {
        throwNew(env, "java/lang/NoClassDefFoundError", className);
        return nullptr;
    }
    return static_cast<jclass>(newLocalReference(env, classObject(className)));
}

jclass JNICALL GetObjectClass(JNIEnv* env, jobject obj) {
    if (!enterJni(env, "GetObjectClass", false)) return nullptr;
    // A null or unresolved object returns null without throwing.
    size_t number = resolveReference(obj, "GetObjectClass");
    if (number == 0) return nullptr;
    const JavaObject& o = objectAt(number);
    // The class of a Class object is java/lang/Class.
    std::string name = o.kind == ObjectKind::Class ? "java/lang/Class" : o.className;
    return static_cast<jclass>(newLocalReference(env, classObject(name)));
}

jboolean JNICALL IsInstanceOf(JNIEnv* env, jobject obj, jclass cls) {
    if (!enterJni(env, "IsInstanceOf", false)) return JNI_FALSE;
    size_t number = resolveReference(obj, "IsInstanceOf");
    // Null is treated as an instance of every class, as JNI defines for IsInstanceOf.
    if (number == 0) return JNI_TRUE;
    // An object whose class is not catalogued is an instance of java/lang/Object only.
    return classDerivesFrom(jvmModel().catalogue, objectAt(number).className, classNameOf(cls, "IsInstanceOf"));
}

jint JNICALL Throw(JNIEnv* env, jthrowable obj) {
    enterJni(env, "Throw", false);
    size_t number = resolveReference(obj, "Throw");
    // A null throwable fails with JNI_ERR and leaves any pending exception unchanged.
    if (number == 0) return JNI_ERR;
    setPendingException(env, number);
    return JNI_OK;
}

jint JNICALL ThrowNew(JNIEnv* env, jclass cls, const char* message) {
    enterJni(env, "ThrowNew", false, {message ? message : "null"});
    std::string className = classNameOf(cls, "ThrowNew");
    if (className.empty()) return JNI_ERR;
    // The last argument keeps a null message distinct from an empty one.
    setPendingException(env, newThrowable(className, message ? message : "", message != nullptr));
    return JNI_OK;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    // The true flag is passed here, as for the other functions JNI permits while an exception is
    // pending.
    enterJni(env, "ExceptionOccurred", true);
    size_t pending = standin(env)->pendingException;
    // Each call creates a new local reference to the same pending throwable.
    return static_cast<jthrowable>(pending ? newLocalReference(env, pending) : nullptr);
}

void JNICALL ExceptionDescribe(JNIEnv* env) {
    enterJni(env, "ExceptionDescribe", true);
    size_t pending = standin(env)->pendingException;
    if (!pending) return;
    // Like the JVM: printed on standard error, and the exception is cleared.
    std::string text = "Exception in thread \"main\" " + throwableText(pending) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    writeStandinRecord("exception", {"described", throwableText(pending)});
    // Clearing after printing matches JNI, where ExceptionDescribe leaves no exception pending.
    standin(env)->pendingException = 0;
}

void JNICALL ExceptionClear(JNIEnv* env) {
    enterJni(env, "ExceptionClear", true);
    size_t pending = standin(env)->pendingException;
    // A record is written only when something was pending, so clearing with nothing pending leaves
    // no trace.
    if (pending) writeStandinRecord("exception", {"cleared", throwableText(pending)});
    standin(env)->pendingException = 0;
}

jboolean JNICALL ExceptionCheck(JNIEnv* env) {
    enterJni(env, "ExceptionCheck", true);
    return standin(env)->pendingException ? JNI_TRUE : JNI_FALSE;
}

void JNICALL FatalError(JNIEnv* env, const char* message) {
    enterJni(env, "FatalError", true, {message ? message : ""});
    writeStandinRecord("fatal_error", {message ? message : ""});
    // Exits with kJniFatalErrorExitCode; the Sleep loop keeps FatalError from returning while
    // termination completes.
    TerminateProcess(GetCurrentProcess(), kJniFatalErrorExitCode);
    for (;;) Sleep(INFINITE);
}

jobject JNICALL NewGlobalRef(JNIEnv* env, jobject obj) {
    enterJni(env, "NewGlobalRef", false);
    // The reference is resolved to its object first, so the global reference names the object
    // rather than the caller's reference.
    return newGlobalReference(resolveReference(obj, "NewGlobalRef"));
}

void JNICALL DeleteGlobalRef(JNIEnv* env, jobject obj) {
    enterJni(env, "DeleteGlobalRef", true);
    deleteReference(obj, true, "DeleteGlobalRef");
}

void JNICALL DeleteLocalRef(JNIEnv* env, jobject obj) {
    enterJni(env, "DeleteLocalRef", true);
    deleteReference(obj, false, "DeleteLocalRef");
}

jobject JNICALL NewLocalRef(JNIEnv* env, jobject obj) {
    enterJni(env, "NewLocalRef", false);
    return newLocalReference(env, resolveReference(obj, "NewLocalRef"));
}

jboolean JNICALL IsSameObject(JNIEnv* env, jobject a, jobject b) {
    enterJni(env, "IsSameObject", false);
    return resolveReference(a, "IsSameObject") == resolveReference(b, "IsSameObject") ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL EnsureLocalCapacity(JNIEnv* env, jint) {
    // Capacity is not tracked, so every request succeeds.
    enterJni(env, "EnsureLocalCapacity", false);
    return JNI_OK;
}

jint JNICALL PushLocalFrame(JNIEnv* env, jint) {
    enterJni(env, "PushLocalFrame", true);
    return JNI_OK;
}

// Frames are not modeled: local references made inside a frame stay live, and popping only gives
// result a new local reference.
jobject JNICALL PopLocalFrame(JNIEnv* env, jobject result) {
    enterJni(env, "PopLocalFrame", true);
    return newLocalReference(env, resolveReference(result, "PopLocalFrame"));
}

// --- method and field IDs, static fields ------------------------------------------

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return reinterpret_cast<jmethodID>(lookupMember(env, "GetMethodID", cls, name, sig, false, false));
}

jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return reinterpret_cast<jmethodID>(lookupMember(env, "GetStaticMethodID", cls, name, sig, true, false));
}

jfieldID JNICALL GetStaticFieldID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return reinterpret_cast<jfieldID>(lookupMember(env, "GetStaticFieldID", cls, name, sig, true, true));
}

// Created on first use and never destroyed; keyed by the field's member object, so a value
// persists across separate lookups of the same field.
std::map<const CatalogueMember*, jvalue>& staticFieldValues() {
    static auto* values = new std::map<const CatalogueMember*, jvalue>();
    return *values;
}

void setStaticField(JNIEnv* env, const char* function, jfieldID id, jvalue value, char type) {
    auto* field = reinterpret_cast<CatalogueMember*>(id);
    if (!enterJni(env, function, false, {field ? field->className : "", field ? field->name : ""})) return;
    // Only members catalogued as static fields can be set; other IDs are recorded as violations
    // and ignored.
    if (!field || field->kind != MemberKind::StaticField) {
        recordViolation("not a static field", function);
        return;
    }
    // Array descriptors count as objects, so a "[B" field is set with type 'L'.
    char declared = field->signature[0] == '[' ? 'L' : field->signature[0];
    if (declared != type)
        recordViolation("field type mismatch", std::string(function) + " on " + field->className + "." + field->name +
                                                   " " + field->signature);
    if (type == 'L') {
        // The stored value is the object, not the caller's local reference.
        size_t object = resolveReference(value.l, function);
        writeStandinRecord("set_static_field",
                           {field->className, field->name, field->signature, renderObject(object)});
        value.l = newGlobalReference(object);
    } else {
        writeStandinRecord("set_static_field",
                           {field->className, field->name, field->signature, renderValue(type, value)});
    }
    ModelLock lock;
    // The value is stored even after a type mismatch has been recorded.
    staticFieldValues()[field] = value;
}

jvalue getStaticField(JNIEnv* env, const char* function, jfieldID id) {
    auto* field = reinterpret_cast<CatalogueMember*>(id);
    if (!enterJni(env, function, false, {field ? field->className : "", field ? field->name : ""})) return jvalue{};
    ModelLock lock;
    // A field that was never set reads as a zeroed jvalue: 0, false or null.
    auto it = staticFieldValues().find(field);
    return it == staticFieldValues().end() ? jvalue{} : it->second;
}

void JNICALL SetStaticObjectField(JNIEnv* env, jclass, jfieldID id, jobject value) {
    jvalue v{};
    v.l = value;
    setStaticField(env, "SetStaticObjectField", id, v, 'L');
}
void JNICALL SetStaticIntField(JNIEnv* env, jclass, jfieldID id, jint value) {
    jvalue v{};
    v.i = value;
    setStaticField(env, "SetStaticIntField", id, v, 'I');
}
void JNICALL SetStaticBooleanField(JNIEnv* env, jclass, jfieldID id, jboolean value) {
    jvalue v{};
    v.z = value;
    setStaticField(env, "SetStaticBooleanField", id, v, 'Z');
}
jobject JNICALL GetStaticObjectField(JNIEnv* env, jclass, jfieldID id) {
    jvalue v = getStaticField(env, "GetStaticObjectField", id);
    // The stored global reference becomes a fresh local reference for the caller.
    return newLocalReference(env, resolveReference(v.l, "GetStaticObjectField"));
}
jint JNICALL GetStaticIntField(JNIEnv* env, jclass, jfieldID id) {
    return getStaticField(env, "GetStaticIntField", id).i;
}
jboolean JNICALL GetStaticBooleanField(JNIEnv* env, jclass, jfieldID id) {
    return getStaticField(env, "GetStaticBooleanField", id).z;
}

// --- natives and the VM ------------------------------------------------------------

jint JNICALL RegisterNatives(JNIEnv* env, jclass cls, const JNINativeMethod* methods, jint count) {
    // Binds each entry, in order, to a catalogued Native member with the same name and signature.
    // The first entry that fails throws NoSuchMethodError and returns JNI_ERR, and entries bound
    // before it stay bound.
    std::string className = classNameOf(cls, "RegisterNatives");
    if (!enterJni(env, "RegisterNatives", false, {className, std::to_string(count)})) return JNI_ERR;
    if (!cls) recordViolation("null argument", "RegisterNatives with a null class");
    writeStandinRecord("register_natives", {className, std::to_string(count)});
    ModelLock lock;
    auto it = jvmModel().catalogue.find(className);
    for (jint i = 0; i < count; ++i) {
        std::string name = methods[i].name ? methods[i].name : "";
        std::string signature = methods[i].signature ? methods[i].signature : "";
        CatalogueMember* match = nullptr;
        std::string otherSignature;
        // An unknown class has no members to match, so its first entry fails.
        if (it != jvmModel().catalogue.end())
            for (CatalogueMember* m : it->second.members)
                if (m->kind == MemberKind::Native && m->name == name) {
                    // Overloads share a name and are told apart by signature; otherSignature keeps
                    // the last non-matching one for the message.
                    if (m->signature == signature) match = m;
                    else otherSignature = m->signature;
                }
        if (!match && !otherSignature.empty())
            recordViolation("signature mismatch", "RegisterNatives " + className + "." + name + " " + signature +
                                                      " (the class has " + otherSignature + ")");
        // A removed member or a null function pointer is refused just like an unmatched name.
        if (!match || match->removed || !methods[i].fnPtr) {
            writeStandinRecord("native_refused", {className, name, signature});
            throwNew(env, "java/lang/NoSuchMethodError", className + "." + name + signature);
            return JNI_ERR;
        }
        // A second registration of the same native replaces the earlier pointer.
        match->boundFunction = methods[i].fnPtr;
        writeStandinRecord("native_registered", {className, name, signature});
    }
    return JNI_OK;
}

// Clears the bound function of every member of the class, natives or not, and returns JNI_OK even
// for an unknown class.
jint JNICALL UnregisterNatives(JNIEnv* env, jclass cls) {
    std::string className = classNameOf(cls, "UnregisterNatives");
    enterJni(env, "UnregisterNatives", false, {className});
    ModelLock lock;
    auto it = jvmModel().catalogue.find(className);
    if (it != jvmModel().catalogue.end())
        for (CatalogueMember* m : it->second.members) m->boundFunction = nullptr;
    return JNI_OK;
}


// The VM pointer is stored whatever enterJni reports.
jint JNICALL GetJavaVM(JNIEnv* env, JavaVM** vm) {
    enterJni(env, "GetJavaVM", false);
    *vm = standinVm();
    return JNI_OK;
}


}  // namespace

// Installs this file's functions into the caller's table; slots not named here keep whatever the
// caller put in them.
void fillCallFunctions(JNINativeInterface_& t) {
// Assigns each slot the function of the same name defined in this file.
#define SET(name) t.name = name
    SET(GetVersion); SET(FindClass); SET(GetObjectClass); SET(IsInstanceOf); SET(Throw);
    SET(ThrowNew); SET(ExceptionOccurred); SET(ExceptionDescribe); SET(ExceptionClear); SET(ExceptionCheck);
    SET(FatalError); SET(NewGlobalRef); SET(DeleteGlobalRef); SET(DeleteLocalRef); SET(NewLocalRef);
    SET(IsSameObject); SET(EnsureLocalCapacity); SET(PushLocalFrame); SET(PopLocalFrame); SET(NewObject);
    SET(NewObjectV); SET(NewObjectA); SET(GetMethodID); SET(GetStaticMethodID); SET(GetStaticFieldID);
    SET(CallObjectMethod); SET(CallObjectMethodV); SET(CallObjectMethodA); SET(CallBooleanMethod);
    SET(CallBooleanMethodV); SET(CallBooleanMethodA); SET(CallIntMethod); SET(CallIntMethodV);
    SET(CallIntMethodA); SET(CallLongMethod); SET(CallLongMethodV); SET(CallLongMethodA); SET(CallVoidMethod);
    SET(CallVoidMethodV); SET(CallVoidMethodA); SET(CallStaticObjectMethod); SET(CallStaticObjectMethodV);
    SET(CallStaticObjectMethodA); SET(CallStaticBooleanMethod); SET(CallStaticBooleanMethodV);
    SET(CallStaticBooleanMethodA); SET(CallStaticIntMethod); SET(CallStaticIntMethodV);
    SET(CallStaticIntMethodA); SET(CallStaticLongMethod); SET(CallStaticLongMethodV);
    SET(CallStaticLongMethodA); SET(CallStaticVoidMethod); SET(CallStaticVoidMethodV);
    SET(CallStaticVoidMethodA); SET(SetStaticObjectField); SET(SetStaticIntField); SET(SetStaticBooleanField);
    SET(GetStaticObjectField); SET(GetStaticIntField); SET(GetStaticBooleanField); SET(RegisterNatives);
    SET(UnregisterNatives); SET(GetJavaVM);
#undef SET
}
