/*
 * Reads REG_SZ and REG_EXPAND_SZ registry values into caller buffers and makes sure they end with
 * a terminator. The raw query fills the buffer, then finishRegistryText checks the type and
 * terminates it. The string overload allocates one byte more than it passes on, then copies the
 * text out.
 */
#include "registry_text.h"

#include <vector>

bool finishRegistryText(DWORD type, char* buffer, DWORD dataBytes, DWORD bufferSize) {
    if (bufferSize == 0) return false;
    bool isText = type == REG_SZ || type == REG_EXPAND_SZ;
    bool terminated = dataBytes > 0 && dataBytes <= bufferSize && buffer[dataBytes - 1] == 0;
    // Values written without a NUL come back without one on Windows: add it when it fits.
    if (!isText || (!terminated && dataBytes >= bufferSize)) {
        buffer[0] = 0;
        return false;
    }
    if (!terminated) buffer[dataBytes] = 0;
    return true;
}

bool readRegistryText(HKEY key, const char* valueName, char* buffer, DWORD bufferSize) {
    if (bufferSize == 0) return false;
    DWORD type = 0;
    DWORD size = bufferSize;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result != ERROR_SUCCESS) {
        buffer[0] = 0;
        return false;
    }
    return finishRegistryText(type, buffer, size, bufferSize);
}

bool readRegistryText(HKEY key, const char* valueName, std::string& text, DWORD bufferSize) {
    std::vector<char> buffer(bufferSize + 1);
    if (!readRegistryText(key, valueName, buffer.data(), bufferSize)) return false;
    text = buffer.data();
    return true;
}
