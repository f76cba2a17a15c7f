// A jvm.dll for the loader tests: the export is all the loader looks at.
// Declared here rather than through jni.h, which marks the entry as imported.

#ifdef FAKE_JVM_IMPORTS_HELPER
extern "C" __declspec(dllimport) int fakeJvmHelperValue();
#endif

#ifndef FAKE_JVM_WITHOUT_EXPORT
extern "C" __declspec(dllexport) int __stdcall JNI_CreateJavaVM(void**, void**, void*) {
#ifdef FAKE_JVM_IMPORTS_HELPER
    return fakeJvmHelperValue();
#else
    return -1;
#endif
}
#else
extern "C" __declspec(dllexport) int notTheEntry() {
    return 0;
}
#endif
