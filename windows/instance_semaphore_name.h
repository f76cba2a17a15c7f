// The InstanceSemaphore name: a prefix plus the launcher's canonical path, so that
// every start of one executable meets on the same name. Pure text functions.
#pragma once
#include <string>

enum class SemaphoreScope { global, local, perUser };

// CFG_SEMAPHORE_GLOBAL wins over CFG_SEMAPHORE_LOCAL; neither means one per user.
SemaphoreScope chooseSemaphoreScope(long semaphoreGlobal, long semaphoreLocal);

// "Global\", "Local\", or "Global\" + the user's SID string. A per-user scope whose
// SID could not be read (empty) falls back to "Local\".
std::string semaphoreNamePrefix(SemaphoreScope scope, const std::string& userSid);

// Only "Global\" names get the open security descriptor.
bool isGlobalSemaphoreName(const std::string& name);

// prefix + canonical path with every '\' and ' ' written as '_'.
std::string buildInstanceSemaphoreName(const std::string& prefix, const std::string& canonicalPath);

// The normal-mode variant: the name followed by the decimal suffix.
std::string numberedSemaphoreName(const std::string& name, unsigned suffix);
