// What the Java methods of the catalogue do when the launchers call them: the few
// java.lang methods answer as Java would, the launcher's main runs the scenario,
// everything else only leaves its "call" record.
#include <cstdio>

#include "jvm_model.h"

namespace {

// Object number 0 gives a null reference, which is how the methods below return Java null.
jvalue objectResult(JNIEnv* env, size_t object) {
    jvalue v{};
    v.l = newLocalReference(env, object);
    return v;
}

// A null or unusable reference gives an empty string.
std::string stringArgument(const jvalue& value) {
    size_t number = resolveReference(value.l, "call");
    return number ? utf16ToUtf8(objectAt(number).text) : std::string();
}

bool isLauncherMain(const CatalogueMember* method) {
    return method->name == "main" && (method->className == "com/tobrin/runtime/WinLauncher" ||
                                      method->className == "com/quarvel/runtime/launcher/WinLauncher");
}

// "fail_call <class> <method> <exception class> [message]": the method throws.
bool configuredFailure(JNIEnv* env, const CatalogueMember* method) {
    for (const auto& line : jvmModel().config.lines) {
        if (line[0] != "fail_call" || line.size() < 4) continue;
        if (line[1] != method->className || line[2] != method->name) continue;
        setPendingException(env, newThrowable(line[3], line.size() > 4 ? line[4] : "", line.size() > 4));
        return true;
    }
    return false;
}

}  // namespace

// A configured failure is checked before any behaviour, so it works even for the launcher main.
// Methods not handled here return a zeroed jvalue, which reads as 0, false or null.
jvalue invokeJavaMethod(JNIEnv* env, CatalogueMember* method, size_t receiver, const std::vector<jvalue>& args) {
    if (configuredFailure(env, method)) return jvalue{};
    const std::string& cls = method->className;
    const std::string& name = method->name;
    if (isLauncherMain(method)) {
        // The scenario receives the object behind the first argument, which is the argument array
        // of main.
        runMainScenario(env, method, resolveReference(args[0].l, "main"));
        return jvalue{};
    }
    if (cls == "java/lang/System" && name == "setProperty") {
        std::string key = stringArgument(args[0]);
        ModelLock lock;
        auto& properties = jvmModel().properties;
        auto previous = properties.find(key);
        // The previous value is copied into a new string before it is overwritten. An absent key
        // returns null.
        size_t old = previous == properties.end() ? 0 : newStringObject(utf8ToUtf16(previous->second));
        properties[key] = stringArgument(args[1]);
        return objectResult(env, old);
    }
    if (cls == "java/lang/System" && name == "getProperty") {
        ModelLock lock;
        auto& properties = jvmModel().properties;
        auto it = properties.find(stringArgument(args[0]));
        return objectResult(env, it == properties.end() ? 0 : newStringObject(utf8ToUtf16(it->second)));
    }
    if (receiver != 0) {
        const JavaObject& self = objectAt(receiver);
        if (name == "toString") {
            if (self.kind == ObjectKind::String) return objectResult(env, receiver);
            if (classDerivesFrom(jvmModel().catalogue, self.className, "java/lang/Throwable"))
                return objectResult(env, newStringObject(utf8ToUtf16(throwableText(receiver))));
            char suffix[32];
            // Other objects render as the class name plus "@" and the object number in hex, so
            // object 26 of class Foo gives "Foo@1a".
            snprintf(suffix, sizeof suffix, "@%zx", receiver);
            return objectResult(env, newStringObject(utf8ToUtf16(self.className + suffix)));
        }
        if (name == "getMessage")
            return objectResult(env, self.hasMessage ? newStringObject(utf8ToUtf16(self.message)) : 0);
        if (name == "getName" && self.kind == ObjectKind::Class) {
            std::string dotted = self.className;
            for (char& c : dotted)
                if (c == '/') c = '.';
            return objectResult(env, newStringObject(utf8ToUtf16(dotted)));
        }
        if (name == "hashCode") {
            jvalue v{};
            // The hash is the object number, which is stable for the life of the process.
            v.i = static_cast<jint>(receiver);
            return v;
        }
        if (name == "length" && self.kind == ObjectKind::String) {
            jvalue v{};
            // The length counts UTF-16 units, as Java's String.length does.
            v.i = static_cast<jint>(self.text.size());
            return v;
        }
    }
    return jvalue{};
}
