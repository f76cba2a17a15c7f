// A library that the importing jvm.dll needs from the runtime's bin directory.
extern "C" __declspec(dllexport) int fakeJvmHelperValue() {
    return -1;
}
