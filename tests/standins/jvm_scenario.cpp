// The launcher class's main: runs the steps of the "main" lines of the configuration
// in order (see jvm_standin.h for the steps).
#include <array>
#include <cstdlib>
#include <utility>

#include "jvm_model.h"

namespace {

// --- calling a registered native through its pointer --------------------------------

// One machine word per argument slot: x86 passes a long in two words, x64 every
// argument in one. The callee's own calling convention (JNICALL) clears the stack.
using Word = uintptr_t;
// callerTable builds one caller for each count from 0 to kMaxWords, and callNative does not call a
// native whose arguments need more words than that.
constexpr size_t kMaxWords = 32;

// decltype((void)I, Word()) yields Word once per index, so for I = 0,1,2 the pointer type takes
// env, cls and three words, filled from words[0..2]. The result is read as 64 bits and narrowed by
// renderResult.
template <size_t... I>
unsigned long long callWithWords(void* function, JNIEnv* env, jclass cls, const std::vector<Word>& words,
                                 std::index_sequence<I...>) {
    using Native = unsigned long long(JNICALL*)(JNIEnv*, jclass, decltype((void)I, Word())...);
    return reinterpret_cast<Native>(function)(env, cls, words[I]...);
}

using Caller = unsigned long long (*)(void*, JNIEnv*, jclass, const std::vector<Word>&);

template <size_t N>
unsigned long long callerFor(void* function, JNIEnv* env, jclass cls, const std::vector<Word>& words) {
    return callWithWords(function, env, cls, words, std::make_index_sequence<N>());
}

// Entry n calls with exactly n words, so callers[words.size()] matches the argument list; each
// callerFor<N> fixes the count at compile time and gives a plain Caller pointer.
template <size_t... N>
constexpr std::array<Caller, sizeof...(N)> callerTable(std::index_sequence<N...>) {
    return {&callerFor<N>...};
}

// A jlong takes two words on x86, low half first, and one word on x64. For example, 0x100000002 on
// x86 pushes 2 and then 1.
void appendLong(std::vector<Word>& words, long long value) {
    if (sizeof(Word) == 8) {
        words.push_back(static_cast<Word>(value));
    } else {
        words.push_back(static_cast<Word>(static_cast<unsigned long long>(value) & 0xFFFFFFFFu));
        words.push_back(static_cast<Word>(static_cast<unsigned long long>(value) >> 32));
    }
}

// Empty pieces are kept: "a||b" gives a, an empty piece and b. An empty text gives no pieces, so
// an empty string-array argument has no elements.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Builds the Java value of one scenario argument; "<null>" is null for any reference.
bool addArgument(JNIEnv* env, const std::string& type, const std::string& text, std::vector<Word>& words) {
    if (type.size() == 1) {
        switch (type[0]) {
        case 'Z': words.push_back(text == "true" || text == "1"); return true;
        case 'B': case 'C': case 'S': case 'I':
            words.push_back(static_cast<Word>(static_cast<intptr_t>(std::strtol(text.c_str(), nullptr, 0))));
            return true;
        case 'J': appendLong(words, std::strtoll(text.c_str(), nullptr, 0)); return true;
        default: return false;   // float and double: no native takes them
        }
    }
    if (text == "<null>") {
        words.push_back(0);
        return true;
    }
    size_t object = 0;
    if (type == "Ljava/lang/String;") {
        object = newStringObject(utf8ToUtf16(text));
    } else if (type == "[Ljava/lang/String;") {
        JavaObject array;
        array.kind = ObjectKind::ObjectArray;
        array.className = type;
        for (const std::string& element : splitOn(text, '|'))
            array.elements.push_back(newStringObject(utf8ToUtf16(element)));
        object = newObject(std::move(array));
    } else if (type == "[B" || type == "[I" || type == "[J" || type == "[Z") {
        JavaObject array;
        array.kind = ObjectKind::PrimitiveArray;
        array.className = type;
        // Hex pairs: "0aff" gives the bytes 0x0a and 0xff. The i + 1 < size bound drops an odd
        // trailing digit.
        if (type == "[B") {
            for (size_t i = 0; i + 1 < text.size(); i += 2)
                array.data += static_cast<char>(std::strtol(text.substr(i, 2).c_str(), nullptr, 16));
        } else {
            // Each element of a comma list is parsed into a long long, and its first width bytes
            // are appended; on little-endian x86 and x64 these are its low bytes. For example,
            // "[I" with "1,-1" gives 01 00 00 00 ff ff ff ff.
            for (const std::string& element : splitOn(text, ',')) {
                long long v = type == "[Z" ? (element == "true" || element == "1") : std::strtoll(element.c_str(), nullptr, 0);
                size_t width = type == "[J" ? 8 : type == "[I" ? 4 : 1;
                array.data.append(reinterpret_cast<const char*>(&v), width);
            }
        }
        object = newObject(std::move(array));
    } else {
        return false;
    }
    // Each object argument becomes a local reference made after callNative's frame mark, so it is
    // released together with that frame.
    words.push_back(reinterpret_cast<Word>(newLocalReference(env, object)));
    return true;
}

// Only the low bytes that the declared type fills hold the result, so the masks keep 8 bits for Z
// and B, 16 for C and S, and 32 for I. Any other letter, such as L or [, is read as a reference.
std::string renderResult(JNIEnv* env, const std::string& type, unsigned long long raw) {
    jvalue v{};
    switch (type[0]) {
    case 'V': return "void";
    case 'Z': v.z = static_cast<jboolean>(raw & 0xFF); break;
    case 'B': v.b = static_cast<jbyte>(raw & 0xFF); break;
    case 'C': v.c = static_cast<jchar>(raw & 0xFFFF); break;
    case 'S': v.s = static_cast<jshort>(raw & 0xFFFF); break;
    case 'I': v.i = static_cast<jint>(raw & 0xFFFFFFFFu); break;
    case 'J': v.j = static_cast<jlong>(raw); break;
    default: v.l = reinterpret_cast<jobject>(static_cast<uintptr_t>(raw)); break;
    }
    (void)env;
    return renderValue(type[0], v);
}

// native <class> <method> <argument>...
void callNative(JNIEnv* env, const StandinFields& step) {
    if (step.size() < 3) return;
    CatalogueMember* native = nullptr;
    {
        ModelLock lock;
        // This runs under the model lock. If several natives of the class share the name, the last
        // one in the member list is called.
        auto it = jvmModel().catalogue.find(step[1]);
        if (it != jvmModel().catalogue.end())
            for (CatalogueMember* m : it->second.members)
                if (m->kind == MemberKind::Native && m->name == step[2]) native = m;
    }
    // A native with no bound function pointer is recorded as not registered and is not called.
    if (!native || !native->boundFunction) {
        writeStandinRecord("native_result", {step[1], step[2], "not registered"});
        return;
    }
    // The mark is taken before any argument is made, so that releaseLocalReferencesSince can
    // delete the argument and class references after the native returns.
    size_t frame = referenceMark();
    std::vector<std::string> parameters = signatureParameters(native->signature);
    std::vector<Word> words;
    for (size_t i = 0; i < parameters.size(); ++i) {
        // A missing trailing argument becomes "<null>", which parses as 0 or false for a
        // primitive.
        std::string text = i + 3 < step.size() ? step[i + 3] : "<null>";
        if (!addArgument(env, parameters[i], text, words)) {
            writeStandinRecord("native_result", {step[1], step[2], "unsupported argument type " + parameters[i]});
            return;
        }
    }
    static constexpr auto callers = callerTable(std::make_index_sequence<kMaxWords + 1>());
    if (words.size() > kMaxWords) return;
    // A static native gets its class as the second JNI argument: a local reference to the class
    // object of the native's class.
    jclass cls = static_cast<jclass>(newLocalReference(env, classObject(native->className)));
    unsigned long long raw = callers[words.size()](native->boundFunction, env, cls, words);
    std::string result = renderResult(env, signatureReturn(native->signature), raw);
    auto* e = reinterpret_cast<StandinEnv*>(env);
    // An exception the native leaves pending is recorded with the result.
    std::string pending = e->pendingException ? throwableText(e->pendingException) : "";
    writeStandinRecord("native_result", {step[1], step[2], result, pending});
    releaseLocalReferencesSince(frame);
    // Java code around the call would catch it; the scenario goes on.
    e->pendingException = 0;
}

// --- other steps -------------------------------------------------------------------

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

// Passes the title to the window thread, which fills in window and error and then signals ready.
struct WindowRequest {
    std::wstring title;
    HANDLE ready;
    HWND window;
    DWORD error;
};

// The window lives on a thread of its own that keeps pumping messages, so that other
// threads may send it messages while main goes on or sleeps.
DWORD WINAPI windowThread(void* parameter) {
    auto* request = static_cast<WindowRequest*>(parameter);
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QvlStandinJavaWindow";
    RegisterClassW(&wc);
    request->window = CreateWindowExW(0, wc.lpszClassName, request->title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      10, 10, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    // GetLastError is read before SetEvent, so it holds the error from CreateWindowExW; showWindow
    // records it when window is null.
    request->error = GetLastError();
    SetEvent(request->ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

void showWindow(const std::string& title) {
    // The manual-reset event starts unsignalled, so the wait ends once windowThread has tried to
    // create the window, or after 10 seconds.
    auto* request = new WindowRequest{standinWiden(title), CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, 0};
    HANDLE thread = CreateThread(nullptr, 0, windowThread, request, 0, nullptr);
    WaitForSingleObject(request->ready, 10000);
    char handle[32];
    snprintf(handle, sizeof handle, "%p", static_cast<void*>(request->window));
    writeStandinRecord("window", {title, request->window ? handle : "failed " + std::to_string(request->error)});
    // Closing the handle does not stop the thread; the window and its message loop keep running.
    if (thread) CloseHandle(thread);
}

void writeInstallStarted(const std::string& value) {
    HKEY key;
    // The pid in the name keeps processes apart: process 4242 writes InstallStarted_4242. An empty
    // argument writes 2, and any other text is read in base 10.
    std::string name = "InstallStarted_" + std::to_string(GetCurrentProcessId());
    DWORD data = static_cast<DWORD>(std::strtoul(value.empty() ? "2" : value.c_str(), nullptr, 10));
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\veltrane\\tobrin\\", 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
        RegCloseKey(key);
    }
    writeStandinRecord("install_started", {name, std::to_string(data), result == ERROR_SUCCESS ? "ok" : "failed"});
}

DWORD WINAPI nonDaemonThread(void* parameter) {
    // The milliseconds travel in the parameter value itself, so nothing is allocated for them.
    auto ms = static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
    writeStandinRecord("thread", {"started", std::to_string(ms)});
    Sleep(ms);
    writeStandinRecord("thread", {"ended", std::to_string(ms)});
    return 0;
}

// Reads standard input to its end, a line per record.
void readStandardInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buffer[1024];
    DWORD got = 0;
    // A read of zero bytes ends the input; a missing handle reads nothing, and only the end record
    // is written.
    while (input && input != INVALID_HANDLE_VALUE && ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got) {
        pending.append(buffer, got);
        size_t end;
        // Each complete line is recorded without its line break, and a CR before it is dropped, so
        // CRLF and LF input give the same lines.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            writeStandinRecord("stdin", {"line", line});
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty()) writeStandinRecord("stdin", {"line", pending});
    writeStandinRecord("stdin", {"end"});
}

}  // namespace

// Records main's arguments, with the class name first, and then runs mainSteps in order, recording
// each step before it runs.
void runMainScenario(JNIEnv* env, CatalogueMember* method, size_t argumentArray) {
    StandinFields arguments{method->className};
    // An argumentArray of 0 means main got null, and only the class name is recorded; a null
    // element is recorded as "<null>".
    if (argumentArray) {
        for (size_t element : objectAt(argumentArray).elements)
            arguments.push_back(element ? utf16ToUtf8(objectAt(element).text) : "<null>");
    }
    writeStandinRecord("main_args", arguments);
    for (const ScenarioStep& s : jvmModel().mainSteps) {
        const StandinFields& step = s.fields;
        const std::string& what = step[0];
        std::string argument = step.size() > 1 ? step[1] : "";
        writeStandinRecord("step", step);
        if (what == "return") {
            return;
        } else if (what == "throw") {
            // The default class is RuntimeException. There is a message only when the step has a
            // third field, so a trailing empty field gives an empty message while two fields give
            // none.
            setPendingException(env, newThrowable(argument.empty() ? "java/lang/RuntimeException" : argument,
                                                  step.size() > 2 ? step[2] : "", step.size() > 2));
            return;
        } else if (what == "exit") {
            // This record is written first because ExitProcess ends the process without returning
            // to main's caller.
            writeStandinRecord("exit", {argument});
            ExitProcess(static_cast<UINT>(std::strtol(argument.c_str(), nullptr, 0)));
        } else if (what == "native") {
            callNative(env, step);
        } else if (what == "property") {
            ModelLock lock;
            auto it = jvmModel().properties.find(argument);
            // An absent property is recorded as unset, so it can be told apart from a property
            // that is set to an empty value.
            writeStandinRecord("property", it == jvmModel().properties.end()
                                               ? StandinFields{argument, "", "unset"}
                                               : StandinFields{argument, it->second, "set"});
        } else if (what == "window") {
            showWindow(argument);
        } else if (what == "install_started") {
            writeInstallStarted(argument);
        } else if (what == "sleep") {
            Sleep(static_cast<DWORD>(std::strtoul(argument.c_str(), nullptr, 10)));
        } else if (what == "thread") {
            // Starts a thread that sleeps for the given milliseconds; its handle is kept in
            // nonDaemonThreads under the model lock.
            auto ms = static_cast<uintptr_t>(std::strtoul(argument.c_str(), nullptr, 10));
            HANDLE thread = CreateThread(nullptr, 0, nonDaemonThread, reinterpret_cast<void*>(ms), 0, nullptr);
            ModelLock lock;
            if (thread) jvmModel().nonDaemonThreads.push_back(thread);
        } else if (what == "stdin") {
            readStandardInput();
        } else {
            // An unknown step is recorded as a violation, and the scenario goes on.
            writeStandinRecord("violation", {"unknown scenario step", what});
        }
    }
}
