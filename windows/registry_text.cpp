#include "registry_text.h"

#include <vector>

bool finishRegistryText(DWORD type, char* buffer, DWORD dataBytes, DWORD bufferSize) {
    if (bufferSize == 0) return false;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || dataBytes > bufferSize - 1) {
        buffer[0] = 0;
        return false;
    }
    // Values written without a NUL come back without one on Windows.
    buffer[dataBytes] = 0;
    return true;
}

bool readRegistryText(HKEY key, const char* valueName, char* buffer, DWORD bufferSize) {
    if (bufferSize == 0) return false;
    DWORD type = 0;
    DWORD size = bufferSize - 1;   // room for the terminator we add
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
