/*
 * Reads the processor type of a PE executable. The helper checks the "MZ" start, follows the
 * header offset stored at byte 60 to the "PE\0\0" signature, and takes the two little-endian bytes
 * right after it. It returns the number of the step that failed. The public reader opens and
 * closes the file around the helper, logs the failing step, and turns every failure into 0.
 */
#include "pe_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "native_log.h"

// Returns the failure step (1..6) or 0 with the machine filled in.
static int readMachineField(FILE* file, uint16_t& machine) {
    unsigned char bytes[4];
    if (fread(bytes, 1, 2, file) != 2 || bytes[0] != 'M' || bytes[1] != 'Z') return 1;
    if (fseek(file, 60, SEEK_SET) != 0) return 2;
    if (fread(bytes, 1, 4, file) != 4) return 3;
    // The offset is assembled little-endian, and the top byte is widened to unsigned before its
    // shift so the result never goes through a negative int.
    uint32_t headerOffset = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    // Offsets above 0x7FFFFFFF are refused because fseek takes a long, which could not hold them.
    if (headerOffset > 0x7FFFFFFF || fseek(file, static_cast<long>(headerOffset), SEEK_SET) != 0) return 4;
    if (fread(bytes, 1, 4, file) != 4 || memcmp(bytes, "PE\0\0", 4) != 0) return 5;
    if (fread(bytes, 1, 2, file) != 2) return 6;
    machine = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return 0;
}

uint16_t readPeMachine(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        logMessage(L"could not open %hs %d %p", path, errno, static_cast<void*>(file));
        return 0;
    }
    uint16_t machine = 0;
    int failedStep = readMachineField(file, machine);
    fclose(file);
    if (failedStep == 1) logMessage(L"no PE32 file %hs", path);
    else if (failedStep > 1) logMessage(L"no PE32 file %d %hs", failedStep, path);
    return failedStep == 0 ? machine : 0;
}
