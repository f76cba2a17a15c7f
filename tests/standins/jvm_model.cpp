#include "jvm_model.h"

#include <cstdio>
#include <cstring>

// Built on first use by a lambda that runs once. Slot 0 of the object table is filled here, so
// every real object gets a number of at least 1 and 0 can mean null everywhere.
JvmModel& jvmModel() {
    static JvmModel* model = [] {
        auto* m = new JvmModel();   // lives until the process ends; natives may run late
        InitializeCriticalSection(&m->lock);
        m->objects.emplace_back();  // number 0: null
        return m;
    }();
    return *model;
}

void recordViolation(const std::string& kind, const std::string& detail) {
    writeStandinRecord("violation", {kind, detail});
}

// TerminateProcess on the own process does not return in practice, but the endless sleep makes
// sure control can never go back into a trap's caller, whose frame does not match the slot's real
// signature.
void endProcessAfterTrap(int slot) {
    writeStandinRecord("trap", {"unexpected JNI slot " + std::to_string(slot)});
    TerminateProcess(GetCurrentProcess(), kJniTrapExitCode);
    for (;;) Sleep(INFINITE);   // never return into a caller with an unknown frame
}

// Writes the "jni" record before any check, so every call is logged even when it is misused.
// Thread and detach problems are only recorded and never stop the call. The result is false only
// while an exception is pending. exceptionSafe marks the functions JNI allows in that state, which
// skip the violation record. For example, a pending exception makes a non-safe function record a
// violation and return false.
bool enterJni(JNIEnv* env, const char* function, bool exceptionSafe, const StandinFields& details) {
    auto* e = reinterpret_cast<StandinEnv*>(env);
    StandinFields fields{function};
    fields.insert(fields.end(), details.begin(), details.end());
    writeStandinRecord("jni", fields);
    if (e->thread != GetCurrentThreadId())
        recordViolation("wrong thread", std::string(function) + ": env of thread " + std::to_string(e->thread) +
                                            " used on thread " + std::to_string(GetCurrentThreadId()));
    else if (e->detached)
        recordViolation("detached env", std::string(function) + ": env used after DetachCurrentThread");
    if (e->pendingException == 0) return true;
    if (!exceptionSafe)
        recordViolation("exception pending",
                        std::string(function) + " called while " + throwableText(e->pendingException) + " is pending");
    return false;
}

// Objects are only ever appended and never removed, so a number stays valid for the life of the
// process.
size_t newObject(JavaObject object) {
    ModelLock lock;
    JvmModel& m = jvmModel();
    m.objects.push_back(std::move(object));
    return m.objects.size() - 1;
}

JavaObject& objectAt(size_t number) {
    ModelLock lock;
    return jvmModel().objects.at(number);
}

// A null object gets no table entry and maps to a null handle. Otherwise the handle is the new
// entry's 1-based index times 16, so the third reference becomes 48.
static jobject addReference(size_t object, bool global) {
    if (object == 0) return nullptr;
    ModelLock lock;
    JvmModel& m = jvmModel();
    m.references.push_back({object, global, false, GetCurrentThreadId()});
    return reinterpret_cast<jobject>(static_cast<uintptr_t>(m.references.size()) * 16);
}

jobject newLocalReference(JNIEnv*, size_t object) { return addReference(object, false); }
jobject newGlobalReference(size_t object) { return addReference(object, true); }

// Reverses the encoding in addReference. 48 gives 48/16 = 3, which is entry 2. Values that are not
// multiples of 16, that are 0, or that point past the table give nullptr. Callers hold the model
// lock.
static JavaReference* referenceEntry(jobject reference) {
    auto value = reinterpret_cast<uintptr_t>(reference);
    JvmModel& m = jvmModel();
    if (value % 16 != 0 || value / 16 == 0 || value / 16 > m.references.size()) return nullptr;
    return &m.references[value / 16 - 1];
}

// A null handle is simply 0 with no violation. Invalid and deleted handles are recorded and also
// return 0. A live local reference used on another thread is recorded but still resolves to its
// object.
size_t resolveReference(jobject reference, const char* function) {
    if (!reference) return 0;
    ModelLock lock;
    JavaReference* entry = referenceEntry(reference);
    if (!entry) {
        recordViolation("invalid reference", std::string(function) + ": not a reference of this VM");
        return 0;
    }
    if (entry->deleted) {
        recordViolation("deleted reference", std::string(function) + ": " + (entry->global ? "global" : "local") +
                                                  " reference used after it was deleted or its native returned");
        return 0;
    }
    if (!entry->global && entry->thread != GetCurrentThreadId())
        recordViolation("foreign local reference", std::string(function) + ": local reference of thread " +
                                                       std::to_string(entry->thread) + " used on thread " +
                                                       std::to_string(GetCurrentThreadId()));
    return entry->object;
}

// Deleting null succeeds silently. A second delete, or deleting a global through the local call or
// the other way round, is recorded as a violation and returns false. Entries are only flagged and
// stay in the table.
bool deleteReference(jobject reference, bool global, const char* function) {
    if (!reference) return true;
    ModelLock lock;
    JavaReference* entry = referenceEntry(reference);
    if (!entry || entry->deleted || entry->global != global) {
        recordViolation("deleted reference", std::string(function) + ": reference not live or of the wrong kind");
        return false;
    }
    entry->deleted = true;
    return true;
}

size_t referenceMark() {
    ModelLock lock;
    return jvmModel().references.size();
}

// Flags every local reference this thread created at or after the mark, which models the native
// frame ending. Globals and other threads' locals stay live.
void releaseLocalReferencesSince(size_t mark) {
    ModelLock lock;
    auto& references = jvmModel().references;
    for (size_t i = mark; i < references.size(); ++i)
        if (!references[i].global && references[i].thread == GetCurrentThreadId()) references[i].deleted = true;
}

// Keeps one class object per name, so repeated lookups of a class return the same number.
// newObject takes the lock again while it is already held here.
size_t classObject(const std::string& className) {
    ModelLock lock;
    JvmModel& m = jvmModel();
    auto it = m.classObjects.find(className);
    if (it != m.classObjects.end()) return it->second;
    JavaObject cls;
    cls.kind = ObjectKind::Class;
    cls.className = className;
    size_t number = newObject(std::move(cls));
    m.classObjects[className] = number;
    return number;
}

size_t newStringObject(const std::u16string& text) {
    JavaObject s;
    s.kind = ObjectKind::String;
    s.className = "java/lang/String";
    s.text = text;
    return newObject(std::move(s));
}

// Both conversions go through the wide-string helpers. This treats wchar_t and char16_t as the
// same 16-bit units.
std::u16string utf8ToUtf16(const std::string& text) {
    std::wstring wide = standinWiden(text);
    return std::u16string(wide.begin(), wide.end());
}

std::string utf16ToUtf8(const std::u16string& text) {
    return standinNarrow(std::wstring(text.begin(), text.end()));
}

// Decodes one-, two- and three-byte forms. A zero continuation byte fails the mask test, so a cut
// sequence never reads past the terminator. For example, C3 A9 gives (0x03<<6)|0x29 = U+00E9, and
// C0 80 gives U+0000. Any bad byte becomes U+FFFD and makes the result false, while decoding goes
// on with the next byte.
bool decodeModifiedUtf8(const char* bytes, std::u16string& out) {
    bool valid = true;
    auto* p = reinterpret_cast<const unsigned char*>(bytes);
    while (*p) {
        unsigned char c = *p;
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++p;
        } else if ((c & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            out += static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((c & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            out += static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            // Four-byte forms, stray continuation bytes and cut sequences are not modified UTF-8.
            valid = false;
            out += u'\xFFFD';
            ++p;
        }
    }
    return valid;
}

// U+0000 is excluded from the one-byte case, so it comes out as C0 80 and the output never holds a
// zero byte. Surrogates are encoded one by one as three bytes each.
std::string encodeModifiedUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) {
        if (u != 0 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// hasMessage separates a null message from an empty one. throwableText and getMessage rely on this
// difference.
size_t newThrowable(const std::string& className, const std::string& message, bool hasMessage) {
    JavaObject t;
    t.kind = ObjectKind::Instance;
    t.className = className;
    t.message = message;
    t.hasMessage = hasMessage;
    return newObject(std::move(t));
}

// Overwrites any exception already pending on that env. The thrown exception is recorded at once.
void setPendingException(JNIEnv* env, size_t throwable) {
    auto* e = reinterpret_cast<StandinEnv*>(env);
    e->pendingException = throwable;
    writeStandinRecord("exception", {"thrown", throwableText(throwable)});
}

static std::string dotted(std::string name) {
    for (char& c : name)
        if (c == '/') c = '.';
    return name;
}

// Gives the dotted class name, plus ": message" only when a message was set. For example,
// java/lang/Error with message "x" gives "java.lang.Error: x".
std::string throwableText(size_t throwable) {
    if (throwable == 0) return "null";
    const JavaObject& t = objectAt(throwable);
    std::string text = dotted(t.className);
    if (t.hasMessage) text += ": " + t.message;
    return text;
}

std::string renderObject(size_t number) {
    if (number == 0) return "null";
    const JavaObject& o = objectAt(number);
    switch (o.kind) {
    case ObjectKind::String: {
        std::string text = "\"";
        text += utf16ToUtf8(o.text);
        return text + "\"";
    }
    case ObjectKind::Class: return "class " + o.className;
    case ObjectKind::ObjectArray: {
        std::string text = "[";
        for (size_t i = 0; i < o.elements.size(); ++i) {
            if (i) text += ", ";
            text += renderObject(o.elements[i]);
        }
        return text + "]";
    }
    // The element type is taken from the second character of a name such as "[I". Byte arrays are
    // shown as hex pairs. Other types are read element by element at their width into the low
    // bytes of a jvalue. For example, "[I" with 8 bytes holding 1 and 2 renders as "[I:1,2".
    // Trailing bytes shorter than one element are dropped.
    case ObjectKind::PrimitiveArray: {
        char type = o.className[1];
        std::string text = o.className + ":";
        if (type == 'B') {
            static const char* digits = "0123456789abcdef";
            for (unsigned char b : o.data) {
                text += digits[b >> 4];
                text += digits[b & 15];
            }
            return text;
        }
        size_t width = type == 'J' || type == 'D' ? 8 : type == 'I' || type == 'F' ? 4 : type == 'Z' ? 1 : 2;
        for (size_t i = 0; i + width <= o.data.size(); i += width) {
            jvalue v{};
            std::memcpy(&v, o.data.data() + i, width);
            if (i) text += ",";
            text += renderValue(type, v);
        }
        return text;
    }
    case ObjectKind::Instance: {
        std::string text = o.className;
        if (o.hasMessage) text += ": " + o.message;
        if (!o.constructorArguments.empty()) {
            text += "(";
            for (size_t i = 0; i < o.constructorArguments.size(); ++i) {
                if (i) text += ", ";
                text += o.constructorArguments[i];
            }
            text += ")";
        }
        return text;
    }
    }
    return "?";
}

// Any type letter not listed here, such as 'L' or '[', is treated as a reference and rendered
// through its object.
std::string renderValue(char type, const jvalue& value) {
    char buffer[64];
    switch (type) {
    case 'Z': return value.z ? "true" : "false";
    case 'B': return std::to_string(value.b);
    case 'C': return std::to_string(value.c);
    case 'S': return std::to_string(value.s);
    case 'I': return std::to_string(value.i);
    case 'J': return std::to_string(value.j);
    case 'F': snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value.f)); return buffer;
    case 'D': snprintf(buffer, sizeof buffer, "%g", value.d); return buffer;
    case 'V': return "void";
    default: return renderObject(resolveReference(value.l, "render"));
    }
}

// Splits a parameter list into one descriptor per parameter, keeping array brackets. For example,
// "(I[Ljava/lang/String;J)V" gives "I", "[Ljava/lang/String;" and "J". If a class name has no ';',
// parsing stops and returns the parameters found so far.
std::vector<std::string> signatureParameters(const std::string& signature) {
    std::vector<std::string> parameters;
    size_t i = signature.find('(');
    if (i == std::string::npos) return parameters;
    ++i;
    while (i < signature.size() && signature[i] != ')') {
        size_t start = i;
        while (i < signature.size() && signature[i] == '[') ++i;
        if (i < signature.size() && signature[i] == 'L') i = signature.find(';', i);
        if (i == std::string::npos) break;
        ++i;
        parameters.push_back(signature.substr(start, i - start));
    }
    return parameters;
}

// Takes everything after the first ')'. A signature with no parameter list gives an empty string.
std::string signatureReturn(const std::string& signature) {
    size_t close = signature.find(')');
    return close == std::string::npos ? std::string() : signature.substr(close + 1);
}
