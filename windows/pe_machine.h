// The processor type of an executable, from its PE header.
#pragma once
#include <cstdint>

// The PE machine type this launcher is built for.
constexpr uint16_t ownMachineType() {
#if defined(__aarch64__)
    return 0xAA64;
#elif defined(__x86_64__)
    return 0x8664;
#else
    return 0x14C;
#endif
}

// The machine field of the file's PE header; 0 when the file is missing or not a PE image.
uint16_t readPeMachine(const char* path);
