/*
 * Makes single-colour PNG test images and reads back their size with WIC, each call inside its own
 * COM initialisation on the calling thread. makePng wraps a filled pixel buffer as a bgra32
 * bitmap, encodes it as PNG into an HGLOBAL-backed stream and copies the stream's bytes out.
 * readImageInfo decodes the first frame of a byte string from a memory stream to get its width and
 * height. Both functions create the imaging factory per call and release every object before
 * returning, so nothing is kept between calls.
 */
#include "splash_images.h"

#include <windows.h>
#include <wincodec.h>

#include <vector>

namespace {

const CLSID clsidFactory = {0x317d06e8, 0x5f24, 0x433d, {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};
const GUID pngContainer = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
const GUID bgra32 = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};

// Uninitialises only if CoInitializeEx succeeded, which includes S_FALSE on a thread already in a
// multithreaded apartment. A thread in a different apartment mode gets a failing HRESULT and is
// left alone.
struct Com {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~Com() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// factory stays nullptr if creation fails, and both callers check for that before use.
IWICImagingFactory* createFactory() {
    IWICImagingFactory* factory = nullptr;
    CoCreateInstance(clsidFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                     reinterpret_cast<void**>(&factory));
    return factory;
}

}  // namespace

std::string makePng(unsigned width, unsigned height, unsigned colour) {
    Com com;
    IWICImagingFactory* factory = createFactory();
    if (!factory) return {};
    // One unsigned per pixel. On little-endian Windows a 0xAARRGGBB value lies in memory as B, G,
    // R, A, which matches the bgra32 layout.
    std::vector<unsigned> pixels(static_cast<size_t>(width) * height, colour);
    IWICBitmap* bitmap = nullptr;
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    GUID format = bgra32;
    // The stride is width * 4 and the buffer size width * height * 4. For example, 80×40 gives a
    // stride of 320 and 12800 bytes.
    HRESULT hr = factory->CreateBitmapFromMemory(width, height, bgra32, width * 4, width * height * 4,
                                                 reinterpret_cast<BYTE*>(pixels.data()), &bitmap);
    // Each step runs only if every earlier one succeeded, so the first failure skips the rest and
    // the function returns an empty string. TRUE makes the stream free its HGLOBAL when it is
    // released.
    if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(pngContainer, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr)) hr = frame->WriteSource(bitmap, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    std::string bytes;
    HGLOBAL memory = nullptr;
    STATSTG status{};
    // Stat gives the stream's length, and only that many bytes are copied from the locked memory.
    if (SUCCEEDED(hr) && SUCCEEDED(GetHGlobalFromStream(stream, &memory)) &&
        SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME))) {
        auto* data = static_cast<const char*>(GlobalLock(memory));
        if (data) bytes.assign(data, static_cast<size_t>(status.cbSize.QuadPart));
        GlobalUnlock(memory);
    }
    // Releases in reverse order of creation. Pointers left null by skipped steps are not touched.
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    if (bitmap) bitmap->Release();
    factory->Release();
    return bytes;
}

ImageInfo readImageInfo(const std::string& bytes) {
    ImageInfo info;
    // Set before any decoding, so png reflects the first eight bytes even when decoding fails.
    // Shorter input compares unequal and gives false.
    info.png = bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    Com com;
    IWICImagingFactory* factory = createFactory();
    if (!factory) return info;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    HRESULT hr = factory->CreateStream(&stream);
    // The stream reads directly from the string's buffer, so bytes must outlive the decoder; it
    // does, since everything is released before return.
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()));
    if (SUCCEEDED(hr)) hr = factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = frame->GetSize(&info.width, &info.height);
    // ok is true only if every step through GetSize succeeded.
    info.ok = SUCCEEDED(hr);
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (stream) stream->Release();
    factory->Release();
    return info;
}
