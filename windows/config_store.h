// Configuration store: the configuration strings and messages read from the
// data appended to the launcher (the MediaBlock).
#pragma once
#include <cstdint>
#include <string>
#include "argument_list.h"
#include "config_ids.h"

void loadConfig();
void loadMessages(const ArgumentList* arguments);
// 0 done or cancelled, 1 read error, 2 write error.
int extractIncludedFiles(bool createDirectory);

int getConfigString(int id, char* buffer, int size);
int getConfigStringW(int id, wchar_t* buffer, int size);
long getConfigInt(int id);
char* dupConfigString(int id);   // caller frees with free()
void appendConfigString(int id, std::string& out);
void appendConfigStringW(int id, std::wstring& out);
uint32_t getUnextractedPosition();

// Byte-for-byte widening and its reverse (texts with units above 0xFF narrow to "").
// The results stay valid until the calling thread's next conversion of the same kind.
const wchar_t* widenToSharedBuffer(const char* text);
const char* narrowToSharedBuffer(const wchar_t* text);
