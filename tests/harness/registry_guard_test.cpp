// The registry guard removes the project's trees in every registry view.
#include <gtest/gtest.h>
#include <windows.h>

#include "registry_guard.h"

namespace {

// The view flag lets the 64-bit and 32-bit HKLM views be probed separately, and a key that fails
// to open counts as absent.
bool keyExists(HKEY root, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, L"SOFTWARE\\veltrane", 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Creates a nested key with a value, so the guard has to remove a non-empty tree; a failed
// ASSERT_EQ returns only from this helper.
void createKey(HKEY root, REGSAM view) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, L"SOFTWARE\\veltrane\\quarvel\\probe", 0, nullptr, 0,
                                             KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    DWORD one = 1;
    RegSetValueExW(key, L"value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
}

// The guard's construction must clear keys made before it, and its end of scope must clear keys
// made while it lived.
TEST(RegistryGuard, RemovesTheProjectTreesInEveryViewBeforeAndAfter) {
    const std::pair<HKEY, REGSAM> places[] = {
        {HKEY_CURRENT_USER, 0}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}};
    for (auto [root, view] : places) createKey(root, view);
    {
        RegistryGuard guard;
        for (auto [root, view] : places) EXPECT_FALSE(keyExists(root, view));
        for (auto [root, view] : places) createKey(root, view);
    }
    for (auto [root, view] : places) EXPECT_FALSE(keyExists(root, view));
    // Keys outside the project's tree are left alone.
    HKEY software = nullptr;
    // A key outside the project's tree must still open afterwards.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft", 0, KEY_READ, &software));
    if (software) RegCloseKey(software);
}

}  // namespace
