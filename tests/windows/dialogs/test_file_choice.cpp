// The file choice of the test-only setup launcher (temp_file_choice.exe): instead of
// the open-file dialog it answers with the next entry of QVL_TEST_CHOSEN_FILES
// ("|" between the answers; an empty entry, or none left, is a cancelled dialog) and
// logs what the launcher asked for, so that a test can check the request.
#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "native_log.h"

BOOL WINAPI testFileChoice(LPOPENFILENAMEA choice) {
    static int call = 0;
    char answers[6000] = "";
    DWORD length = GetEnvironmentVariableA("QVL_TEST_CHOSEN_FILES", answers, sizeof answers);
    if (length >= sizeof answers) length = 0;
    std::vector<std::string> entries(1);
    for (DWORD i = 0; i < length; ++i) {
        if (answers[i] == '|') entries.emplace_back();
        else entries.back() += answers[i];
    }
    std::string answer = static_cast<size_t>(call) < entries.size() ? entries[call] : "";
    ++call;
    // The filter is "name\0pattern\0\0".
    const char* filterName = choice->lpstrFilter ? choice->lpstrFilter : "";
    const char* filterPattern = choice->lpstrFilter ? filterName + strlen(filterName) + 1 : "";
    wchar_t ownerClass[64] = L"";
    if (choice->hwndOwner) GetClassNameW(choice->hwndOwner, ownerClass, 64);
    bool ownerHasBrowseButton = choice->hwndOwner && GetDlgItem(choice->hwndOwner, 1005);
    logMessage(L"file choice %d: title [%hs] filter [%hs|%hs] buffer %d flags 0x%x owner %ls%ls answer [%hs]", call,
               choice->lpstrTitle ? choice->lpstrTitle : "", filterName, filterPattern,
               static_cast<int>(choice->nMaxFile), static_cast<unsigned>(choice->Flags), ownerClass,
               ownerHasBrowseButton ? L" with 1005" : L"", answer.c_str());
    if (answer.empty() || answer.size() >= choice->nMaxFile) return FALSE;
    memcpy(choice->lpstrFile, answer.c_str(), answer.size() + 1);
    return TRUE;
}
