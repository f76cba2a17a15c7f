#include "instance_semaphore_name.h"

SemaphoreScope chooseSemaphoreScope(long semaphoreGlobal, long semaphoreLocal) {
    if (semaphoreGlobal != 0) return SemaphoreScope::global;
    if (semaphoreLocal != 0) return SemaphoreScope::local;
    return SemaphoreScope::perUser;
}

std::string semaphoreNamePrefix(SemaphoreScope scope, const std::string& userSid) {
    switch (scope) {
    case SemaphoreScope::global:
        return "Global\\";
    case SemaphoreScope::local:
        return "Local\\";
    case SemaphoreScope::perUser:
        break;
    }
    if (userSid.empty()) return "Local\\";
    // The per-user prefix is followed directly by the path, with no separator after the SID.
    return "Global\\" + userSid;
}

bool isGlobalSemaphoreName(const std::string& name) {
    return name.starts_with("Global\\");
}

std::string buildInstanceSemaphoreName(const std::string& prefix, const std::string& canonicalPath) {
    std::string name;
    name.reserve(prefix.size() + canonicalPath.size() + 7);
    name = prefix;
    for (char c : canonicalPath) name += (c == '\\' || c == ' ') ? '_' : c;
    return name;
}

std::string numberedSemaphoreName(const std::string& name, unsigned suffix) {
    return name + std::to_string(suffix);
}
