// A library that the dependent jvm.dll variant imports: it loads only when the
// directory holding this file is searched.
#include <windows.h>

extern "C" __declspec(dllexport) int qvlStandinDependency(void) { return 42; }
