// Typed, terminated reads of registry values into fixed buffers.
#pragma once
#include <windows.h>
#include <string>

// Finishes a text just read: REG_SZ and REG_EXPAND_SZ only. Data that carries no
// terminator gets one, which must fit into the buffer.
bool finishRegistryText(DWORD type, char* buffer, DWORD dataBytes, DWORD bufferSize);

// Reads a text value of at most bufferSize - 1 characters and terminates it.
// False when the value is missing, too long, not text, or bufferSize is 0.
bool readRegistryText(HKEY key, const char* valueName, char* buffer, DWORD bufferSize);
bool readRegistryText(HKEY key, const char* valueName, std::string& text, DWORD bufferSize = 6000);
