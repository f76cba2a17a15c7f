// The JNIEnv functions of the stand-in JVM for strings and arrays.
#include <cstdlib>
#include <cstring>

#include "jvm_env_parts.h"

namespace {

// --- strings -------------------------------------------------------------------

// A null string or array crashes a real VM; here it is a violation.
const JavaObject* stringObject(jstring s, const char* function) {
    // A null string is recorded as a violation but still handed to resolveReference, so the call
    // ends the same way as any other unresolvable reference: a zero object number returns nullptr
    // to the caller.
    if (!s) recordViolation("null argument", std::string(function) + " with a null string");
    size_t number = resolveReference(s, function);
    if (number == 0) return nullptr;
    const JavaObject& o = objectAt(number);
    // The kind is checked so that a live reference to a non-string object, such as an array, is
    // reported instead of having its empty text read as a string.
    if (o.kind != ObjectKind::String) {
        recordViolation("not a string", function);
        return nullptr;
    }
    return &o;
}

// JNI promises no terminating zero: the copy ends in 0xFFFF so that a caller that
// relies on one instead of the length goes wrong here too.
jchar* copyOfChars(const JavaObject& o) {
    // Allocates one jchar more than the text needs, so even an empty string gets a one-element
    // buffer holding only the 0xFFFF marker; the caller frees it with std::free through one of the
    // release functions.
    auto* copy = static_cast<jchar*>(std::malloc((o.text.size() + 1) * sizeof(jchar)));
    std::memcpy(copy, o.text.data(), o.text.size() * sizeof(jchar));
    copy[o.text.size()] = 0xFFFF;
    return copy;
}

// Builds a string from a UTF-16 buffer of exactly length units, with no terminator expected; if
// enterJni refuses the call, nothing is created and nullptr is returned.
jstring JNICALL NewString(JNIEnv* env, const jchar* chars, jsize length) {
    if (!enterJni(env, "NewString", false, {std::to_string(length)})) return nullptr;
    // A null buffer is accepted only with length 0, which yields an empty string; a negative
    // length, or a null buffer with a positive length, is a violation and creates nothing.
    if (length < 0 || (!chars && length > 0)) {
        recordViolation("bad string", "NewString with a negative length or no characters");
        return nullptr;
    }
    // jchar and char16_t are both 16-bit units, so the buffer is read as-is without conversion.
    std::u16string text(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    return static_cast<jstring>(newLocalReference(env, newStringObject(text)));
}

jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes) {
    // The logged argument shows "null" for a null pointer, which then returns nullptr without
    // recording a violation.
    if (!enterJni(env, "NewStringUTF", false, {bytes ? bytes : "null"})) return nullptr;
    if (!bytes) return nullptr;
    std::u16string text;
    // Malformed modified UTF-8 is recorded, but a string is still created from whatever
    // decodeModifiedUtf8 left in text.
    if (!decodeModifiedUtf8(bytes, text)) recordViolation("invalid modified UTF-8", std::string("NewStringUTF ") + bytes);
    return static_cast<jstring>(newLocalReference(env, newStringObject(text)));
}

jsize JNICALL GetStringLength(JNIEnv* env, jstring s) {
    // The result of enterJni is not checked here, so the length is still looked up and returned;
    // an unresolved or non-string reference yields 0.
    enterJni(env, "GetStringLength", false);
    const JavaObject* o = stringObject(s, "GetStringLength");
    return o ? static_cast<jsize>(o->text.size()) : 0;
}

// Always returns a fresh heap copy and reports it as a copy, so writes by the caller never reach
// the stored string.
const jchar* JNICALL GetStringChars(JNIEnv* env, jstring s, jboolean* isCopy) {
    enterJni(env, "GetStringChars", false);
    const JavaObject* o = stringObject(s, "GetStringChars");
    if (!o) return nullptr;
    if (isCopy) *isCopy = JNI_TRUE;
    return copyOfChars(*o);
}

// The string argument is ignored; the pointer is freed with std::free, matching the malloc in
// copyOfChars.
void JNICALL ReleaseStringChars(JNIEnv* env, jstring, const jchar* chars) {
    enterJni(env, "ReleaseStringChars", true);
    std::free(const_cast<jchar*>(chars));
}

// The byte count is found by encoding the whole string and measuring the result, so it excludes
// the terminating zero; for example, text "ab" gives 2.
jsize JNICALL GetStringUTFLength(JNIEnv* env, jstring s) {
    enterJni(env, "GetStringUTFLength", false);
    const JavaObject* o = stringObject(s, "GetStringUTFLength");
    return o ? static_cast<jsize>(encodeModifiedUtf8(o->text).size()) : 0;
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring s, jboolean* isCopy) {
    enterJni(env, "GetStringUTFChars", false);
    const JavaObject* o = stringObject(s, "GetStringUTFChars");
    if (!o) return nullptr;
    if (isCopy) *isCopy = JNI_TRUE;
    // Unlike the UTF-16 copy, this buffer is copied from c_str() with its terminating zero, so
    // callers may treat it as a C string.
    std::string bytes = encodeModifiedUtf8(o->text);
    auto* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
    return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring, const char* chars) {
    enterJni(env, "ReleaseStringUTFChars", true);
    std::free(const_cast<char*>(chars));
}

// Behaves exactly like GetStringChars: a malloc'd copy ending in 0xFFFF, freed by
// ReleaseStringCritical.
const jchar* JNICALL GetStringCritical(JNIEnv* env, jstring s, jboolean* isCopy) {
    enterJni(env, "GetStringCritical", false);
    const JavaObject* o = stringObject(s, "GetStringCritical");
    if (!o) return nullptr;
    if (isCopy) *isCopy = JNI_TRUE;
    return copyOfChars(*o);
}

void JNICALL ReleaseStringCritical(JNIEnv* env, jstring, const jchar* chars) {
    enterJni(env, "ReleaseStringCritical", true);
    std::free(const_cast<jchar*>(chars));
}

void JNICALL GetStringUTFRegion(JNIEnv* env, jstring s, jsize start, jsize length, char* buffer) {
    if (!enterJni(env, "GetStringUTFRegion", false)) return;
    const JavaObject* o = stringObject(s, "GetStringUTFRegion");
    if (!o) return;
    // Start and length count UTF-16 units of the stored text; for a 4-unit string, start 2 and
    // length 3 reach 5 > 4 and throw.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + length > o->text.size()) {
        throwNew(env, "java/lang/StringIndexOutOfBoundsException", std::to_string(start));
        return;
    }
    // Only the selected units are encoded, and the encoded bytes plus a terminating zero are
    // written, so the buffer must hold the encoded length plus one, which may exceed length.
    std::string bytes = encodeModifiedUtf8(o->text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
}

void JNICALL GetStringRegion(JNIEnv* env, jstring s, jsize start, jsize length, jchar* buffer) {
    if (!enterJni(env, "GetStringRegion", false)) return;
    const JavaObject* o = stringObject(s, "GetStringRegion");
    if (!o) return;
    if (start < 0 || length < 0 || static_cast<size_t>(start) + length > o->text.size()) {
        throwNew(env, "java/lang/StringIndexOutOfBoundsException", std::to_string(start));
        return;
    }
    // Copies length UTF-16 units starting at unit start; no terminator is written.
    std::memcpy(buffer, o->text.data() + start, static_cast<size_t>(length) * sizeof(jchar));
}

// --- arrays --------------------------------------------------------------------

JavaObject* arrayObject(jarray a, const char* function, ObjectKind kind) {
    // The kind must match exactly, so an object array passed where a primitive array is expected,
    // or the reverse, is a violation.
    if (!a) recordViolation("null argument", std::string(function) + " with a null array");
    size_t number = resolveReference(a, function);
    if (number == 0) return nullptr;
    JavaObject& o = objectAt(number);
    if (o.kind != kind) {
        recordViolation("wrong array kind", function);
        return nullptr;
    }
    return &o;
}

jsize JNICALL GetArrayLength(JNIEnv* env, jarray a) {
    enterJni(env, "GetArrayLength", false);
    if (!a) recordViolation("null argument", "GetArrayLength with a null array");
    size_t number = resolveReference(a, "GetArrayLength");
    if (number == 0) return 0;
    const JavaObject& o = objectAt(number);
    // Object arrays keep one object number per element, so their length is the element count;
    // primitive arrays keep raw bytes and need the element width below.
    if (o.kind == ObjectKind::ObjectArray) return static_cast<jsize>(o.elements.size());
    if (o.kind != ObjectKind::PrimitiveArray) {
        recordViolation("not an array", "GetArrayLength");
        return 0;
    }
    // The class name of a primitive array is "[" followed by one type letter, so index 1 picks
    // that letter.
    char t = o.className[1];
    // Long and double take 8 bytes, int and float 4, boolean and byte 1, and every other letter 2;
    // for example "[I" with 12 data bytes has length 3.
    size_t width = t == 'J' || t == 'D' ? 8 : t == 'I' || t == 'F' ? 4 : t == 'Z' || t == 'B' ? 1 : 2;
    return static_cast<jsize>(o.data.size() / width);
}

jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial) {
    // The element class name is resolved before enterJni so that it can appear among the logged
    // arguments.
    std::string element = classNameOf(elementClass, "NewObjectArray");
    if (!enterJni(env, "NewObjectArray", false, {element, std::to_string(length)})) return nullptr;
    if (length < 0) {
        throwNew(env, "java/lang/NegativeArraySizeException", std::to_string(length));
        return nullptr;
    }
    JavaObject a;
    a.kind = ObjectKind::ObjectArray;
    // An element that is itself an array type just gets another "[", as "[I" becomes "[[I"; any
    // other class name is wrapped, as "java/lang/String" becomes "[Ljava/lang/String;".
    a.className = element[0] == '[' ? "[" + element : "[L" + element + ";";
    // Every slot receives the same resolved object number of initial, so all elements start out
    // referring to one object.
    a.elements.assign(static_cast<size_t>(length), resolveReference(initial, "NewObjectArray"));
    return static_cast<jobjectArray>(newLocalReference(env, newObject(std::move(a))));
}

jobject JNICALL GetObjectArrayElement(JNIEnv* env, jobjectArray a, jsize index) {
    if (!enterJni(env, "GetObjectArrayElement", false)) return nullptr;
    JavaObject* o = arrayObject(a, "GetObjectArrayElement", ObjectKind::ObjectArray);
    if (!o) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= o->elements.size()) {
        throwNew(env, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
        return nullptr;
    }
    // Elements store object numbers, so each read hands out a new local reference to the stored
    // object.
    return newLocalReference(env, o->elements[index]);
}

void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray a, jsize index, jobject value) {
    if (!enterJni(env, "SetObjectArrayElement", false)) return;
    JavaObject* o = arrayObject(a, "SetObjectArrayElement", ObjectKind::ObjectArray);
    if (!o) return;
    if (index < 0 || static_cast<size_t>(index) >= o->elements.size()) {
        throwNew(env, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
        return;
    }
    // Stores the resolved object number of value, so the array keeps no local reference of its
    // own.
    o->elements[index] = resolveReference(value, "SetObjectArrayElement");
}

// One instantiation per element type: T is the C type and Type the descriptor letter, together
// fixing the class name and the bytes per element.
template <typename T, char Type>
struct PrimitiveArrays {
    static std::string typeName() { return std::string("[") + Type; }

    // The array is zero-filled raw bytes, length times sizeof(T) long; for example 5 jints take 20
    // bytes.
    static jarray create(JNIEnv* env, const char* function, jsize length) {
        if (!enterJni(env, function, false, {std::to_string(length)})) return nullptr;
        if (length < 0) {
            throwNew(env, "java/lang/NegativeArraySizeException", std::to_string(length));
            return nullptr;
        }
        JavaObject a;
        a.kind = ObjectKind::PrimitiveArray;
        a.className = typeName();
        a.data.assign(static_cast<size_t>(length) * sizeof(T), '\0');
        return static_cast<jarray>(newLocalReference(env, newObject(std::move(a))));
    }

    // Beyond the kind check, the class name must match this instantiation exactly, so a byte array
    // passed to an int function is a violation.
    static JavaObject* array(jarray a, const char* function) {
        JavaObject* o = arrayObject(a, function, ObjectKind::PrimitiveArray);
        if (o && o->className != typeName()) {
            recordViolation("wrong array type", std::string(function) + " on " + o->className);
            return nullptr;
        }
        return o;
    }

    static T* elements(JNIEnv* env, const char* function, jarray a, jboolean* isCopy) {
        if (!enterJni(env, function, false)) return nullptr;
        JavaObject* o = array(a, function);
        if (!o) return nullptr;
        if (isCopy) *isCopy = JNI_TRUE;
        // One element more than the data is allocated, so an empty array still gets a non-empty
        // block; only the data bytes are copied in.
        auto* copy = static_cast<T*>(std::malloc(o->data.size() + sizeof(T)));
        std::memcpy(copy, o->data.data(), o->data.size());
        return copy;
    }

    // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps the copy, JNI_ABORT frees
    // without copying back; a copy back always writes the whole array.
    static void release(JNIEnv* env, const char* function, jarray a, T* copy, jint mode) {
        enterJni(env, function, true, {std::to_string(mode)});
        JavaObject* o = array(a, function);
        if (o && copy && mode != JNI_ABORT) std::memcpy(o->data.data(), copy, o->data.size());
        if (mode != JNI_COMMIT) std::free(copy);
    }

    static bool inBounds(JNIEnv* env, JavaObject* o, jsize start, jsize length) {
        // Bounds are checked in elements, not bytes; with 4 jlongs (32 bytes), start 3 and length
        // 2 reach 5 > 4 and throw.
        size_t count = o->data.size() / sizeof(T);
        if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > count) {
            throwNew(env, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(start));
            return false;
        }
        return true;
    }

    static void getRegion(JNIEnv* env, const char* function, jarray a, jsize start, jsize length, T* buffer) {
        if (!enterJni(env, function, false)) return;
        JavaObject* o = array(a, function);
        // Both offset and size are scaled by sizeof(T) because the array stores raw bytes.
        if (o && inBounds(env, o, start, length))
            std::memcpy(buffer, o->data.data() + start * sizeof(T), length * sizeof(T));
    }

    static void setRegion(JNIEnv* env, const char* function, jarray a, jsize start, jsize length, const T* buffer) {
        if (!enterJni(env, function, false)) return;
        JavaObject* o = array(a, function);
        // Writes straight into the stored bytes, so the change is seen by later reads and by
        // copies made afterwards.
        if (o && inBounds(env, o, start, length))
            std::memcpy(o->data.data() + start * sizeof(T), buffer, length * sizeof(T));
    }
};

// Generates the five entry points for one primitive type, each passing its own JNI name so that
// logs and violations name the function the caller used.
#define PRIMITIVE_FAMILY(Kind, T, Type)                                                                        \
    T##Array JNICALL New##Kind##Array(JNIEnv* env, jsize length) {                                             \
        return static_cast<T##Array>(PrimitiveArrays<T, Type>::create(env, "New" #Kind "Array", length));      \
    }                                                                                                          \
    T* JNICALL Get##Kind##ArrayElements(JNIEnv* env, T##Array a, jboolean* isCopy) {                           \
        return PrimitiveArrays<T, Type>::elements(env, "Get" #Kind "ArrayElements", a, isCopy);                \
    }                                                                                                          \
    void JNICALL Release##Kind##ArrayElements(JNIEnv* env, T##Array a, T* elems, jint mode) {                  \
        PrimitiveArrays<T, Type>::release(env, "Release" #Kind "ArrayElements", a, elems, mode);               \
    }                                                                                                          \
    void JNICALL Get##Kind##ArrayRegion(JNIEnv* env, T##Array a, jsize start, jsize len, T* buf) {             \
        PrimitiveArrays<T, Type>::getRegion(env, "Get" #Kind "ArrayRegion", a, start, len, buf);               \
    }                                                                                                          \
    void JNICALL Set##Kind##ArrayRegion(JNIEnv* env, T##Array a, jsize start, jsize len, const T* buf) {       \
        PrimitiveArrays<T, Type>::setRegion(env, "Set" #Kind "ArrayRegion", a, start, len, buf);               \
    }

// Four element types get functions here: boolean, byte, int and long.
PRIMITIVE_FAMILY(Boolean, jboolean, 'Z')
PRIMITIVE_FAMILY(Byte, jbyte, 'B')
PRIMITIVE_FAMILY(Int, jint, 'I')
PRIMITIVE_FAMILY(Long, jlong, 'J')

}  // namespace

// Installs the functions above into the given interface table; slots not named here are left as
// they were.
void fillDataFunctions(JNINativeInterface_& t) {
// Each table field has the same name as the function that fills it, so one name serves both sides
// of the assignment.
#define SET(name) t.name = name
    SET(NewString); SET(NewStringUTF); SET(GetStringLength); SET(GetStringChars); SET(ReleaseStringChars);
    SET(GetStringUTFLength); SET(GetStringUTFChars); SET(ReleaseStringUTFChars); SET(GetStringRegion);
    SET(GetStringUTFRegion); SET(GetStringCritical); SET(ReleaseStringCritical); SET(GetArrayLength);
    SET(NewObjectArray); SET(GetObjectArrayElement); SET(SetObjectArrayElement); SET(NewBooleanArray);
    SET(GetBooleanArrayElements); SET(ReleaseBooleanArrayElements); SET(GetBooleanArrayRegion);
    SET(SetBooleanArrayRegion); SET(NewByteArray); SET(GetByteArrayElements); SET(ReleaseByteArrayElements);
    SET(GetByteArrayRegion); SET(SetByteArrayRegion); SET(NewIntArray); SET(GetIntArrayElements);
    SET(ReleaseIntArrayElements); SET(GetIntArrayRegion); SET(SetIntArrayRegion); SET(NewLongArray);
    SET(GetLongArrayElements); SET(ReleaseLongArrayElements); SET(GetLongArrayRegion);
    SET(SetLongArrayRegion);
#undef SET
}
