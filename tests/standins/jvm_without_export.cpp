// A jvm.dll that loads but lacks JNI_CreateJavaVM.
#include <windows.h>

extern "C" __declspec(dllexport) int JNI_GetDefaultJavaVMInitArgs(void*) { return 0; }
