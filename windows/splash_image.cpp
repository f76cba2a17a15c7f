/*
 * Rescales an embedded splash image with WIC and returns the result as an in-memory PNG stream.
 * The ole32 entry points are looked up once, on the first call to com(), from the system
 * directory, and rescaleSplashImage does nothing unless all five were found. It initialises COM on
 * the calling thread, creates an HGLOBAL-backed stream and passes it to encodeRescaled, which
 * decodes the first frame, scales it and encodes the scaled frame into that stream.
 * lockStreamMemory later reaches that stream's HGLOBAL so the caller can read the encoded bytes
 * while they are locked.
 */
#include "splash_image.h"

#include <wincodec.h>

#include "native_log.h"
#include "splash_choice.h"
#include "system_library.h"

namespace {

// COM is loaded only when an image is rescaled, which keeps it out of every launcher
// start that needs none.
struct ComFunctions {
    HRESULT(WINAPI* initializeEx)(void*, DWORD) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* createInstance)(REFCLSID, IUnknown*, DWORD, REFIID, void**) = nullptr;
    HRESULT(WINAPI* createStreamOnHGlobal)(HGLOBAL, BOOL, IStream**) = nullptr;
    HRESULT(WINAPI* getHGlobalFromStream)(IStream*, HGLOBAL*) = nullptr;
    // True only when all five pointers were found; every caller checks it before calling any of
    // them.
    bool loaded = false;
};

template <typename T>
void lookUp(HMODULE library, const char* name, T& function) {
    // GetProcAddress yields a generic FARPROC, so the cast goes through void* to the exact pointer
    // type the field declares.
    function = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

const ComFunctions& com() {
    // A function-local static is initialised once, even with concurrent first calls. If ole32
    // cannot be loaded, loaded stays false and no later call retries.
    static ComFunctions functions = [] {
        ComFunctions f;
        HMODULE ole32 = loadSystemLibrary(L"ole32.dll");
        if (!ole32) return f;
        lookUp(ole32, "CoInitializeEx", f.initializeEx);
        lookUp(ole32, "CoUninitialize", f.uninitialize);
        lookUp(ole32, "CoCreateInstance", f.createInstance);
        lookUp(ole32, "CreateStreamOnHGlobal", f.createStreamOnHGlobal);
        lookUp(ole32, "GetHGlobalFromStream", f.getHGlobalFromStream);
        f.loaded = f.initializeEx && f.uninitialize && f.createInstance && f.createStreamOnHGlobal &&
                   f.getHGlobalFromStream;
        return f;
    }();
    return functions;
}

// Spelled out here: these GUIDs are not in every import library of the toolchains.
const CLSID clsidWicImagingFactory2 = {0x317d06e8, 0x5f24, 0x433d, {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};
const GUID containerFormatPng = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
// Mode used for the second Initialize attempt when the mode chosen for this Windows version is
// rejected.
constexpr int INTERPOLATION_FANT = 3;

template <typename T>
void release(T*& object) {
    // Resets the pointer, so objects that a failed chain never created are skipped and a second
    // release does nothing.
    if (object) object->Release();
    object = nullptr;
}

void windowsVersion(DWORD* major, DWORD* minor) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // A failed call reports version 0.0, which is then what splashInterpolationMode receives.
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    *major = ok ? info.dwMajorVersion : 0;
    *minor = ok ? info.dwMinorVersion : 0;
}

// Every step of the rescale; false at the first that fails. The output stream stays
// with the caller either way.
bool encodeRescaled(float factor, const void* image, DWORD size, IStream* output) {
    IWICImagingFactory* factory = nullptr;
    IWICStream* input = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapScaler* scaler = nullptr;
    IWICStream* outputWic = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* target = nullptr;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};

    // Each step runs only while hr is still a success, so hr ends up holding the first failure and
    // later objects stay null.
    HRESULT hr = com().createInstance(clsidWicImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IWICImagingFactory), reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&input);
    if (SUCCEEDED(hr))
        hr = input->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(image)), size);
    if (SUCCEEDED(hr))
        hr = factory->CreateDecoderFromStream(input, nullptr, WICDecodeMetadataCacheOnLoad, &decoder);
    // Only the first frame is scaled; any further frames are ignored.
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = factory->CreateBitmapScaler(&scaler);
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    if (SUCCEEDED(hr)) hr = frame->GetPixelFormat(&format);
    if (SUCCEEDED(hr)) {
        DWORD major = 0, minor = 0;
        windowsVersion(&major, &minor);
        int mode = splashInterpolationMode(major);
        UINT newWidth = scaledSide(width, factor), newHeight = scaledSide(height, factor);
        hr = scaler->Initialize(frame, newWidth, newHeight, static_cast<WICBitmapInterpolationMode>(mode));
        // One retry with Fant mode. If Fant itself was the mode that failed, hr keeps that failure
        // and the chain stops.
        if (FAILED(hr) && mode != INTERPOLATION_FANT) {
            mode = INTERPOLATION_FANT;
            hr = scaler->Initialize(frame, newWidth, newHeight, static_cast<WICBitmapInterpolationMode>(mode));
        }
        logMessage(L"interpolation mode %d %d %d %p", mode, static_cast<int>(major), static_cast<int>(minor),
                   reinterpret_cast<void*>(static_cast<intptr_t>(hr)));
    }
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&outputWic);
    // Wraps the caller's stream so that the encoder writes straight into its HGLOBAL.
    if (SUCCEEDED(hr)) hr = outputWic->InitializeFromIStream(output);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(containerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(outputWic, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&target, nullptr);
    if (SUCCEEDED(hr)) hr = target->Initialize(nullptr);
    // The source's format is requested; the parameter is in/out, so the encoder may replace it
    // with the nearest format it supports.
    if (SUCCEEDED(hr)) hr = target->SetPixelFormat(&format);
    if (SUCCEEDED(hr)) hr = target->WriteSource(scaler, nullptr);
    // WIC requires the frame to be committed before the encoder.
    if (SUCCEEDED(hr)) hr = target->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();

    // Released in reverse order of creation, on both the success and the failure path.
    release(target);
    release(encoder);
    release(outputWic);
    release(scaler);
    release(frame);
    release(decoder);
    release(input);
    release(factory);
    return SUCCEEDED(hr);
}

}  // namespace

IStream* rescaleSplashImage(float factor, const void* image, DWORD size) {
    // Only a successful initialisation is undone: a thread that already runs in another
    // apartment keeps it.
    if (!com().loaded) return nullptr;
    // S_FALSE (already initialised in this mode) also counts as success and must be balanced by
    // one CoUninitialize as well.
    bool comInitialized = SUCCEEDED(com().initializeEx(nullptr, COINIT_MULTITHREADED));
    IStream* output = nullptr;
    // A null image or zero size skips stream creation entirely. The stream is created with
    // fDeleteOnRelease, so releasing it also frees its HGLOBAL.
    bool ok = image && size > 0 && SUCCEEDED(com().createStreamOnHGlobal(nullptr, TRUE, &output)) &&
              encodeRescaled(factor, image, size, output);
    // A stream from a failed encode is discarded here, so callers only ever receive a finished
    // stream or null.
    if (!ok && output) {
        output->Release();
        output = nullptr;
    }
    if (comInitialized) com().uninitialize();
    return output;
}

// The size comes from Stat, which reports the bytes written; the HGLOBAL's allocation can be
// larger. Sizes above INT_MAX are refused because size is an int.
bool lockStreamMemory(IStream* stream, HGLOBAL* memory, void** data, int* size) {
    STATSTG status{};
    if (!com().loaded || FAILED(com().getHGlobalFromStream(stream, memory)) ||
        FAILED(stream->Stat(&status, STATFLAG_NONAME)) || status.cbSize.QuadPart > 0x7fffffff)
        return false;
    *data = GlobalLock(*memory);
    *size = static_cast<int>(status.cbSize.QuadPart);
    // False when GlobalLock fails, even though memory has already been filled in.
    return *data != nullptr;
}
