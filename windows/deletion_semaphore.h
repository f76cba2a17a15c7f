// Waiting until the launcher's InstanceSemaphore has gone.
#pragma once
#include <string>

// The object name the launcher gave CreateSemaphoreA: a name of 8-bit units (as the
// launcher writes it) is converted with the ANSI code page, as CreateSemaphoreA does;
// a name with wider units is used as it is.
std::wstring semaphoreObjectName(const std::wstring& nameFromFile);

// Returns once no semaphore of that name exists. It only opens the semaphore: creating
// it here could make a launcher starting at that moment believe another one runs.
void waitForSemaphoreRelease(const std::wstring& nameFromFile);
