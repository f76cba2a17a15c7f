// Rescaling a splash image with WIC.
#pragma once
#include <windows.h>
#include <objidl.h>

// A new in-memory stream holding the image rescaled by the factor, as PNG; null when
// any step fails. The caller releases the stream.
IStream* rescaleSplashImage(float factor, const void* image, DWORD size);
// The bytes of a stream that rescaleSplashImage made; GlobalUnlock(memory) when done.
bool lockStreamMemory(IStream* stream, HGLOBAL* memory, void** data, int* size);
