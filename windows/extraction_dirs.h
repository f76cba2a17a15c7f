// The extraction directory and secure staging directories.
#pragma once
#include <windows.h>
#include <string>
#include "argument_list.h"

void createExtractionDirectory();   // does not return on failure
bool createStagingDirectory(const wchar_t* base, wchar_t* pathOut, HANDLE* handleOut);
bool buildStagingSecurity(PSECURITY_DESCRIPTOR* descriptorOut,
                          PSECURITY_DESCRIPTOR* labelDescriptorOut);
void applyManualTempDirectory(ArgumentList& list);

// The descriptor strings of a staging directory for a process of this integrity level
// (last sub-authority of its integrity SID) and user SID.
struct StagingSddl {
    std::wstring descriptor;
    std::wstring label;
};
StagingSddl stagingSecurityStrings(DWORD integrityLevel, const std::wstring& userSid);
// "qvld-" and the GUID in upper-case 8-4-4-4-12 form.
std::wstring stagingDirectoryName(const GUID& guid);
