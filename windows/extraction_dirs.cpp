// The extraction directory, staging directories with a random name and a tight
// security descriptor, and the "-temp" choice of the temporary directory.
#include "extraction_dirs.h"

#include <aclapi.h>
#include <ntsecapi.h>
#include <sddl.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "errors.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "messages.h"
#include "native_log.h"
#include "paths.h"
#include "process_setup.h"
#include "test_seams.h"

namespace {

// Returns S_OK with a random GUID, or E_FAIL when the system random source fails. With test seams
// built in, a test hook, when set, supplies the whole result instead.
HRESULT newGuid(GUID* guid) {
#ifdef QVL_TEST_SEAMS
    if (testSeams.createGuid) return testSeams.createGuid(guid);
#endif
    // A version 4 GUID from the system's random source (advapi32, no COM needed).
    if (!RtlGenRandom(guid, sizeof *guid)) return E_FAIL;
    // Sets the version bits: the top four bits of Data3 become 0100 and the rest stay random, so
    // 0xABCD becomes 0x4BCD.
    guid->Data3 = static_cast<unsigned short>((guid->Data3 & 0x0FFF) | 0x4000);
    // Sets the variant bits: the top two bits of Data4[0] become 10, so 0xFF becomes 0xBF.
    guid->Data4[0] = static_cast<unsigned char>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

// Reads a token information class, asking for its size first.
std::vector<unsigned char> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    // The first call has no buffer, so it can only report the needed size. A size of 0 means the
    // query itself failed, and an empty vector is the only failure signal callers get.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    // Any failure of the filling call also yields an empty vector, so callers need only test
    // empty().
    if (!GetTokenInformation(token, kind, data.data(), size, &size)) return {};
    return data;
}

}  // namespace

// Picks owner and DACL by integrity level. At 0x4000 and up the owner is SYSTEM (SY); at 0x3000
// and up it is the administrators group (BA); below that it is the user SID, which also gets its
// own full-access entry. Every DACL is protected (P) from inherited entries and grants full file
// access (FA), inherited by files and subfolders (OICI), to administrators and SYSTEM.
StagingSddl stagingSecurityStrings(DWORD integrityLevel, const std::wstring& userSid) {
    const std::wstring rest = L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    StagingSddl sddl;
    const wchar_t* label;
    if (integrityLevel >= 0x4000) {
        sddl.descriptor = L"O:SYD:P" + rest;
        label = L"SI";
    } else if (integrityLevel >= 0x3000) {
        sddl.descriptor = L"O:BAD:P" + rest;
        label = L"HI";
    } else {
        // Example: a medium process (0x2000) with SID S-1-5-21-1-2-3-1001 gets
        // O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001) followed by rest, and the
        // label ME. Anything under 0x2000 gets LW.
        sddl.descriptor = L"O:" + userSid + L"D:P(A;OICI;FA;;;" + userSid + L")" + rest;
        label = integrityLevel >= 0x2000 ? L"ME" : L"LW";
    }
    // The label is its own SACL-only descriptor. It holds a mandatory label (ML) at the process's
    // level with no-write-up (NW), inherited by children.
    sddl.label = std::wstring(L"S:(ML;OICI;NW;;;") + label + L")";
    return sddl;
}

// The name is 41 characters, 5 for the prefix plus 36 for the GUID text, so the 64-character
// buffer always has room for it and its terminator.
std::wstring stagingDirectoryName(const GUID& g) {
    wchar_t text[64];
    swprintf(text, 64, L"qvld-%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return text;
}

// On success both outputs are descriptors the caller must LocalFree. On every failure path both
// are null, so the caller frees nothing.
bool buildStagingSecurity(PSECURITY_DESCRIPTOR* descriptorOut, PSECURITY_DESCRIPTOR* labelDescriptorOut) {
    *descriptorOut = nullptr;
    *labelDescriptorOut = nullptr;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    std::vector<unsigned char> user = tokenInformation(token, TokenUser);
    std::vector<unsigned char> integrity = tokenInformation(token, TokenIntegrityLevel);
    // The token is closed once both queries are done; the returned buffers are copies and stay
    // valid without it.
    CloseHandle(token);
    if (user.empty() || integrity.empty()) return false;
    wchar_t* userSid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &userSid)) return false;
    PSID integritySid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(integrity.data())->Label.Sid;
    // The integrity level is the last sub-authority of the label SID, for example 0x2000 for
    // medium. A SID with no sub-authorities counts as level 0 and so gets the LW label.
    UCHAR count = *GetSidSubAuthorityCount(integritySid);
    DWORD level = count > 0 ? *GetSidSubAuthority(integritySid, count - 1u) : 0;
    StagingSddl sddl = stagingSecurityStrings(level, userSid);
    // stagingSecurityStrings built its strings from a std::wstring copy, so the LocalAlloc'd SID
    // text can be freed here.
    LocalFree(userSid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.descriptor.c_str(), SDDL_REVISION_1,
                                                              descriptorOut, nullptr))
        return false;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.label.c_str(), SDDL_REVISION_1,
                                                              labelDescriptorOut, nullptr)) {
        // The first descriptor is freed and nulled so that a half-built pair never reaches the
        // caller.
        LocalFree(*descriptorOut);
        *descriptorOut = nullptr;
        return false;
    }
    return true;
}

// Creates a randomly named directory under base with the restricted DACL. It then reopens the
// directory, checks it and only then applies the integrity label. pathOut must hold MAX_PATH_CHARS
// wide characters. On success the caller owns the open handle, which has DELETE and WRITE_OWNER
// rights; on failure pathOut is empty and the handle is INVALID_HANDLE_VALUE.
bool createStagingDirectory(const wchar_t* base, wchar_t* pathOut, HANDLE* handleOut) {
    *handleOut = INVALID_HANDLE_VALUE;
    pathOut[0] = 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr, labelDescriptor = nullptr;
    if (!buildStagingSecurity(&descriptor, &labelDescriptor)) {
        logMessage(L"Could not create secure temp directory descriptor (%d)", static_cast<int>(GetLastError()));
        return false;
    }
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    bool ok = false;
    // The owner named in the descriptor is the SID the created directory must later report as its
    // owner.
    if (GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) && owner) {
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        // Only a name collision (ERROR_ALREADY_EXISTS) earns another try with a fresh GUID, for at
        // most 10 tries; any other failure ends the loop.
        for (int attempt = 0; attempt < 10; ++attempt) {
            GUID guid;
            if (FAILED(newGuid(&guid))) break;
            std::wstring path = base;
            if (path.empty() || path.back() != L'\\') path += L'\\';   // the temporary directory ends in one
            path += stagingDirectoryName(guid);
            // This check keeps the wcscpy within pathOut's MAX_PATH_CHARS, terminator included; a
            // path that is too long ends the attempts instead of being cut.
            if (path.size() >= MAX_PATH_CHARS) break;
            wcscpy(pathOut, path.c_str());
            if (!CreateDirectoryW(pathOut, &attributes)) {
                if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
                break;
            }
            // FILE_FLAG_OPEN_REPARSE_POINT opens the entry itself rather than anything it
            // redirects to, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory at all.
            // Leaving out FILE_SHARE_DELETE stops others from deleting or renaming the directory
            // while the handle is held.
            HANDLE handle = CreateFileW(pathOut, WRITE_OWNER | READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle == INVALID_HANDLE_VALUE) break;
            BY_HANDLE_FILE_INFORMATION information;
            // Both checks go through the handle, not the path. They confirm the opened entry is
            // not a reparse point and is owned by the expected SID; if either fails, the attempts
            // end.
            bool plain = GetFileInformationByHandle(handle, &information) &&
                         !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            PSID actualOwner = nullptr;
            PSECURITY_DESCRIPTOR actual = nullptr;
            bool owned = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &actualOwner, nullptr,
                                         nullptr, nullptr, &actual) == ERROR_SUCCESS &&
                         actualOwner && EqualSid(actualOwner, owner);
            // actualOwner points into actual, so the EqualSid comparison above must come before
            // this free.
            if (actual) LocalFree(actual);
#ifdef QVL_TEST_SEAMS
            if (testSeams.skipStagingOwnerCheck) owned = true;
#endif
            if (!plain || !owned) {
                CloseHandle(handle);
                break;
            }
            PACL sacl = nullptr;
            BOOL present = FALSE, defaulted = FALSE;
            // The label SACL is taken from the label descriptor and set through the handle, only
            // after the checks, so a directory that fails them is never labelled.
            bool labelled = GetSecurityDescriptorSacl(labelDescriptor, &present, &sacl, &defaulted) && present && sacl &&
                            SetSecurityInfo(handle, SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                                            nullptr, sacl) == ERROR_SUCCESS;
            if (!labelled) {
                // A directory that cannot be labelled is marked delete-on-close through the
                // handle, so it goes away when the handle is closed.
                FILE_DISPOSITION_INFO disposition{TRUE};
                SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
                CloseHandle(handle);
                break;
            }
            *handleOut = handle;
            ok = true;
            break;
        }
    }
    // A failed attempt may have left its path in pathOut; clearing it keeps the empty-on-failure
    // rule.
    if (!ok) pathOut[0] = 0;
    // Both descriptors are freed on every path; the directory's security was applied at creation
    // and does not depend on them.
    LocalFree(descriptor);
    LocalFree(labelDescriptor);
    return ok;
}

// Builds the name from a fresh temp file name plus "_dir" and the current time in seconds. The
// DACL is protected and gives full access to administrators, the object's owner (OW) and SYSTEM.
// It makes at most 10 tries; on success launcherContext.extractionDirectory holds the path,
// otherwise the path is cleared and internal error 7 is raised.
void createExtractionDirectory() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        char name[MAX_PATH_CHARS];
        createTempFileName(name);
        char suffix[64];
        if (snprintf(suffix, sizeof suffix, "_dir%lld", static_cast<long long>(time(nullptr))) <= 0) continue;
        std::string directory = std::string(name) + suffix;
        if (directory.size() >= MAX_PATH_CHARS) continue;
        // The context is set before creation, so the log and later code see the attempted path;
        // the next attempt overwrites it, and it is cleared if every attempt fails.
        launcherContext.extractionDirectory = directory;
        logMessage(L"Temp dir3: %hs", directory.c_str());
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
        // If the descriptor cannot be built, the directory is still created, with a null
        // descriptor and so with default security.
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)",
                                                                 SDDL_REVISION_1, &descriptor, nullptr))
            attributes.lpSecurityDescriptor = descriptor;
        else
            logMessage(L"Failed to create security descriptor %d", static_cast<int>(GetLastError()));
        bool created = CreateDirectoryA(directory.c_str(), &attributes) != FALSE;
        // The error is saved before LocalFree, which could otherwise change the last error.
        DWORD error = GetLastError();
        if (descriptor) LocalFree(descriptor);
        if (created) return;
        logMessage(L"Could not create dir (%d)", static_cast<int>(error));
    }
    launcherContext.extractionDirectory.clear();
    fatalErrorMessageW(MSG_INTERNAL_ERROR, L"7");
}

void applyManualTempDirectory(ArgumentList& list) {
    size_t at = 0;
    while (at < list.size() && list[at] != L"-temp" && list[at] != L"/temp") ++at;
    if (at == list.size()) return;
    // An option with no value, or with an empty value, leaves the context alone and removes only
    // the option itself.
    if (at + 1 < list.size() && !list[at + 1].empty()) {
        launcherContext.manualTempDirectoryW = list[at + 1];
        wchar_t wide[MAX_PATH_CHARS];
        // wcsncpy writes no terminator when the value fills the buffer, so the last slot is zeroed
        // by hand.
        wcsncpy(wide, list[at + 1].c_str(), MAX_PATH_CHARS - 1);
        wide[MAX_PATH_CHARS - 1] = 0;
        bool bangW = false, bang = false;
        std::string narrow;
        bool usableW = isUsableTempDirectoryW(wide, false, true, &bangW);
        if (usableW) {
            // The narrow form must exist and pass too. snprintf cuts a longer narrow path to fit
            // the fixed buffer, so the check sees exactly what gets stored.
            if (toFileApiString(list[at + 1].c_str(), narrow)) {
                char buffer[MAX_PATH_CHARS];
                snprintf(buffer, sizeof buffer, "%s", narrow.c_str());
                if (isUsableTempDirectory(buffer, false, true, false, &bang)) {
                    launcherContext.manualTempDirectory = buffer;
                    logMessage(L"Using manual temp dir %ls (%hs)", list[at + 1].c_str(), buffer);
                    return;
                }
            }
        }
        if (!bangW && !bang) {
            std::wstring shortPath(MAX_PATH_CHARS, L'\0');
            // GetShortPathNameW returns the length without the terminator on success, or the size
            // it would need when the buffer is too small. So only 0 < n < MAX_PATH_CHARS is a
            // complete short path.
            DWORD n = GetShortPathNameW(list[at + 1].c_str(), shortPath.data(), MAX_PATH_CHARS);
            if (n > 0 && n < MAX_PATH_CHARS) {
                shortPath.resize(n);
                std::string shortNarrow;
                if (toFileApiString(shortPath.c_str(), shortNarrow)) {
                    char buffer[MAX_PATH_CHARS];
                    snprintf(buffer, sizeof buffer, "%s", shortNarrow.c_str());
                    // Not strict: the long form of a short path holds '?' for what the
                    // code page lacks, which is why the short form is tried at all.
                    bool shortBang = false;
                    if (isUsableTempDirectory(buffer, false, false, false, &shortBang)) {
                        launcherContext.manualTempDirectory = buffer;
                        logMessage(L"Using manual temp dir %ls (%hs)", list[at + 1].c_str(), buffer);
                        return;
                    }
                }
                // When a short form was obtained, it replaces the long one in the failure log.
                narrow = shortNarrow;
            }
        }
        logMessage(L"Manual temp dir not usable %ls (%hs)", list[at + 1].c_str(), narrow.c_str());
        launcherContext.manualTempDirectory.clear();
        launcherContext.manualTempDirectoryW.clear();
        // The value is erased before the option so that at still points at the option for the
        // erase below.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
}
