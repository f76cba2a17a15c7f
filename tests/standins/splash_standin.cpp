// splashscreen.dll stand-in: records the splash calls and what image data arrives.
// The functions use the C calling convention, as the Java runtime's library does.
#include <windows.h>

#include <cstdio>

#include "standin_record.h"

namespace {
int loadResult = 1;

std::string fingerprint(const void* data, int size) {
    // FNV-1a over the bytes, and the first eight in hex: enough to tell images apart.
    unsigned int hash = 2166136261u;
    std::string head;
    auto* bytes = static_cast<const unsigned char*>(data);
    char digits[4];
    for (int i = 0; data && i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
        if (i < 8) {
            snprintf(digits, sizeof digits, "%02x", bytes[i]);
            head += digits;
        }
    }
    char text[64];
    snprintf(text, sizeof text, "%08x", hash);
    return head + ":" + text;
}
}  // namespace

extern "C" __declspec(dllexport) void SplashInit(void) {
    writeStandinRecord("splash_init");
}

extern "C" __declspec(dllexport) int SplashLoadMemory(void* data, int size) {
    writeStandinRecord("splash_load_memory", {std::to_string(size), fingerprint(data, size), std::to_string(loadResult)});
    return loadResult;
}

extern "C" __declspec(dllexport) void SplashSetScaleFactor(float scale) {
    char text[32];
    snprintf(text, sizeof text, "%g", static_cast<double>(scale));
    writeStandinRecord("splash_scale_factor", {text});
}

extern "C" __declspec(dllexport) void SplashClose(void) {
    writeStandinRecord("splash_close");
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        StandinConfig config = readStandinConfig(standinModulePath(instance) + L".cfg");
        openStandinRecord(standinWiden(standinConfigValue(config, "record")));
        loadResult = static_cast<int>(standinConfigNumber(config, "load_result", 1));
        writeStandinRecord("loaded", {"splashscreen.dll", standinNarrow(standinModulePath(instance))});
    }
    return TRUE;
}
