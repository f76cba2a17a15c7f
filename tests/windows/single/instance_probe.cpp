// A test-only launcher stand-in that runs the single-instance check as a launcher
// would and then stays up until told to stop. Settings come from the environment,
// so that the command line stays free for the text a second start forwards:
//   QVL_PROBE_MODE       comma list: single, activate, notify, global, local,
//                        window (a visible window), minimized (shown minimised)
//   QVL_PROBE_READY      file that receives "<pid>\n<semaphore name>" once the check passed
//   QVL_PROBE_STOP       the probe ends when this file exists (at the latest after 60 s)
//   QVL_PROBE_RECORD     file to which each startupPerformed argument is appended
//                        as a UTF-8 line ("<null>" for null)
//   QVL_PROBE_JVM_GATE   the Java VM is created once this file exists (with notify)
//   QVL_PROBE_JVM        a jvm.dll (the stand-in) to create the VM with instead of
//                        the in-process fake
#include <windows.h>
#include <cstdio>
#include <string>
#include "fake_jvm.h"
#include "jvm_state.h"
#include "single_instance.h"

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[4096];
    DWORD n = GetEnvironmentVariableW(name, value, 4096);
    return n > 0 && n < 4096 ? std::wstring(value, n) : std::wstring();
}

bool hasMode(const std::wstring& modes, const std::wstring& mode) {
    return (L"," + modes + L",").find(L"," + mode + L",") != std::wstring::npos;
}

std::string toUtf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

void appendToFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Written under another name first, so that a reader never sees half of it.
void writeWholeFile(const std::wstring& path, const std::string& bytes) {
    std::wstring partial = path + L".partial";
    DeleteFileW(partial.c_str());
    appendToFile(partial, bytes);
    MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::wstring recordFile;

void record(const std::optional<std::wstring>& tail) {
    appendToFile(recordFile, tail ? toUtf8(*tail) + "\n" : std::string("<null>\n"));
}

HWND createProbeWindow(bool minimized) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QvlInstanceProbe";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"QvlInstanceProbe", L"instance probe", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, minimized ? SW_SHOWMINNOACTIVE : SW_SHOW);
    return window;
}

// The VM as the JVM start creates it, on this (the main) thread.
JavaVM* createJavaVm(const std::wstring& jvmDll) {
    HMODULE jvm = LoadLibraryW(jvmDll.c_str());
    if (jvm == nullptr) return nullptr;
    auto create = reinterpret_cast<CreateJavaVmFunction>(reinterpret_cast<void*>(GetProcAddress(jvm, "JNI_CreateJavaVM")));
    if (create == nullptr) return nullptr;
    JavaVMInitArgs arguments{JNI_VERSION_1_2, 0, nullptr, JNI_TRUE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &arguments) != JNI_OK) return nullptr;
    jvmState.jniEnv = env;
    return vm;
}

}  // namespace

int wmain() {
    std::wstring modes = variable(L"QVL_PROBE_MODE");
    SingleInstanceSettings settings;
    settings.singleInstance = hasMode(modes, L"single");
    settings.activateRunningInstance = hasMode(modes, L"activate");
    settings.semaphoreGlobal = hasMode(modes, L"global");
    settings.semaphoreLocal = hasMode(modes, L"local");
    bool notify = hasMode(modes, L"notify");
    recordFile = variable(L"QVL_PROBE_RECORD");
    if (!recordFile.empty()) setStartupPerformedObserver(record);

    checkSingleInstanceWith(settings, notify);

    if (hasMode(modes, L"window") || hasMode(modes, L"minimized")) createProbeWindow(hasMode(modes, L"minimized"));
    const char* name = getSemaphoreName();
    std::string ready = std::to_string(GetCurrentProcessId()) + "\n" + (name ? name : "<none>");
    std::wstring readyFile = variable(L"QVL_PROBE_READY");
    if (!readyFile.empty()) writeWholeFile(readyFile, ready);
    printf("%s\n", ready.c_str());
    fflush(stdout);

    std::wstring stopFile = variable(L"QVL_PROBE_STOP");
    std::wstring jvmGate = variable(L"QVL_PROBE_JVM_GATE");
    std::wstring jvmDll = variable(L"QVL_PROBE_JVM");
    DWORD start = GetTickCount();
    while (!stopFile.empty() && GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount() - start < 60000) {
        if (notify && !jvmState.jvmCreated &&
            (jvmGate.empty() || GetFileAttributesW(jvmGate.c_str()) != INVALID_FILE_ATTRIBUTES)) {
            jvmState.javaVm = jvmDll.empty() ? fakeJavaVm() : createJavaVm(jvmDll);
            if (jvmState.javaVm == nullptr) return 3;
            jvmState.jvmCreated.store(true, std::memory_order_release);
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return 0;
}
