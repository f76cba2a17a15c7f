// Removes the project's registry trees (SOFTWARE\veltrane under HKCU, and under HKLM
// in both registry views) when created and again when it goes out of scope. Tests
// that use it share machine state: give them the ctest lock "registry".
#pragma once

void removeProjectRegistryTrees();

struct RegistryGuard {
    RegistryGuard() { removeProjectRegistryTrees(); }
    ~RegistryGuard() { removeProjectRegistryTrees(); }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;
};
