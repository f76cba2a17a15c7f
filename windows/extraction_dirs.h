// The extraction directory and secure staging directories.
#pragma once
#include <windows.h>
#include "argument_list.h"

void createExtractionDirectory();   // does not return on failure
bool createStagingDirectory(const wchar_t* base, wchar_t* pathOut, HANDLE* handleOut);
bool buildStagingSecurity(PSECURITY_DESCRIPTOR* descriptorOut,
                          PSECURITY_DESCRIPTOR* labelDescriptorOut);
void applyManualTempDirectory(ArgumentList& list);
