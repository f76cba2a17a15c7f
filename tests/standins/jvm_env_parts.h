// The JNIEnv functions are spread over jvm_env_calls.cpp and jvm_env_data.cpp; each
// fills its slots of the table that jvm_env_table.cpp builds.
#pragma once
#include "jvm_model.h"

void fillCallFunctions(JNINativeInterface_& table);
void fillDataFunctions(JNINativeInterface_& table);

inline StandinEnv* standin(JNIEnv* env) { return reinterpret_cast<StandinEnv*>(env); }

// The class a class reference stands for; "" for null or another kind of object.
inline std::string classNameOf(jobject cls, const char* function) {
    size_t number = resolveReference(cls, function);
    if (number == 0) return {};
    const JavaObject& o = objectAt(number);
    return o.kind == ObjectKind::Class ? o.className : std::string();
}

inline void throwNew(JNIEnv* env, const std::string& cls, const std::string& message) {
    setPendingException(env, newThrowable(cls, message));
}
