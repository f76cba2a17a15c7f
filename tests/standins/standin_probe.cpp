// A minimal launcher for the stand-ins' own test: loads a jvm.dll and drives it in a
// process of its own, for the cases that end the process.
//   standin_probe <jvm.dll> trap                 creates the VM, calls an unimplemented slot
//   standin_probe <jvm.dll> main <vm option>...  creates the VM, calls main("a", "b"),
//                                                destroys the VM; exit 0, or 1 when main threw
//   standin_probe <jli.dll> jli <argument>       prints what JLI_PreprocessArg makes of it
#include <jni.h>
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    if (std::wstring(argv[2]) == L"jli" && argc > 3) {
        HMODULE jli = LoadLibraryW(argv[1]);
        if (!jli) return 3;
        struct List {
            char** elements;
            size_t size;
            size_t capacity;
        };
        auto init = reinterpret_cast<void(JNICALL*)(jboolean, jboolean)>(
            reinterpret_cast<void*>(GetProcAddress(jli, "JLI_InitArgProcessing")));
        auto preprocess = reinterpret_cast<List*(JNICALL*)(const char*, jboolean)>(
            reinterpret_cast<void*>(GetProcAddress(jli, "JLI_PreprocessArg")));
        if (!init || !preprocess) return 4;
        std::wstring wide = argv[3];
        init(JNI_TRUE, JNI_FALSE);
        _setmode(_fileno(stdout), _O_BINARY);
        List* list = preprocess(std::string(wide.begin(), wide.end()).c_str(), JNI_TRUE);
        for (size_t i = 0; list && i < list->size; ++i) printf("%s\n", list->elements[i]);
        return 0;
    }
    HMODULE jvm = LoadLibraryW(argv[1]);
    if (!jvm) return 3;
    using Create = jint(JNICALL*)(JavaVM**, void**, void*);
    auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(jvm, "JNI_CreateJavaVM")));
    if (!create) return 4;
    std::vector<std::string> texts;
    for (int i = 3; i < argc; ++i) {
        std::wstring w = argv[i];
        texts.emplace_back(w.begin(), w.end());
    }
    std::vector<JavaVMOption> options;
    for (auto& text : texts) options.push_back({text.data(), nullptr});
    JavaVMInitArgs init{JNI_VERSION_1_2, static_cast<jint>(options.size()), options.data(), JNI_TRUE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK) return 5;

    std::wstring verb = argv[2];
    if (verb == L"trap") {
        jclass cls = env->FindClass("java/lang/Object");
        env->MonitorEnter(cls);   // not implemented by the stand-in
        return 6;
    }
    jclass cls = env->FindClass("com/tobrin/runtime/WinLauncher");
    jmethodID main = cls ? env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V") : nullptr;
    if (!main) return 7;
    jobjectArray args = env->NewObjectArray(2, env->FindClass("java/lang/String"), nullptr);
    env->SetObjectArrayElement(args, 0, env->NewStringUTF("a"));
    env->SetObjectArrayElement(args, 1, env->NewStringUTF("b"));
    env->CallStaticVoidMethod(cls, main, args);
    int code = env->ExceptionCheck() ? 1 : 0;
    env->ExceptionClear();
    vm->DestroyJavaVM();
    return code;
}
