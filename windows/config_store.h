// Configuration store: the configuration strings and messages read from the
// data appended to the launcher (the MediaBlock).
#pragma once
#include <cstdint>
#include <string>
#include "argument_list.h"
#include "config_ids.h"
#include "message_ids.h"

// Read the launcher's own executable; a broken block ends the process with exit code 1.
void loadConfig();
void loadMessages(const ArgumentList* arguments);
// 0 done or cancelled, 1 read error, 2 write error.
int extractIncludedFiles(bool createDirectory);

// The same, reading the given file instead of the launcher's own executable.
void loadConfigFrom(const wchar_t* path);
void loadMessagesFrom(const wchar_t* path, const ArgumentList* arguments);
int extractIncludedFilesFrom(const wchar_t* path, bool createDirectory);

int getConfigString(int id, char* buffer, int size);
int getConfigStringW(int id, wchar_t* buffer, int size);
long getConfigInt(int id);
char* dupConfigString(int id);   // caller frees with free()
void appendConfigString(int id, std::string& out);
void appendConfigStringW(int id, std::wstring& out);
bool hasConfigString(int id);
uint32_t getUnextractedPosition();
// Where the included files begin; valid after loadMessages.
uint64_t getIncludedFilesPosition();

// Byte-for-byte widening and its reverse (texts with units above 0xFF narrow to "").
// The results stay valid until the calling thread's next conversion of the same kind.
const wchar_t* widenToSharedBuffer(const char* text);
const char* narrowToSharedBuffer(const wchar_t* text);
