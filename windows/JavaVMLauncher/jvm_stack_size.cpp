/*
 * Derives the JVM thread's stack reservation from the "-Xss" entries among the VM options.
 */
#include <cstring>

#include "jvm_launch.h"
#include "memory_size.h"

uint32_t jvmStackSize(const JavaVMInitArgs& initArgs) {
    uint32_t size = 0;
    for (jint i = 0; i < initArgs.nOptions; ++i) {
        const char* option = initArgs.options[i].optionString;
        if (!option || std::strncmp(option, "-Xss", 4) != 0) continue;
        int64_t parsed = parseMemorySize(option + 4);
        // A later valid option overrides earlier ones, and invalid ones are skipped. For example,
        // "-Xss512k" gives 524288, while "-Xss1k" gives 1024 and is raised to 65536 below.
        if (parsed > 0) size = static_cast<uint32_t>(parsed);
    }
    if (size > 0 && size < 65536) size = 65536;
    return size;
}
