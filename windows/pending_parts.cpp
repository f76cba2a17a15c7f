// Stand-ins for functions of parts that are not in this tree yet (single instance,
// launcher variables), so that every target links. Each does what its part
// does when that part has nothing to act on. When a part lands, delete its entry here:
// the linker reports the duplicate until then.
#include "pending_parts.h"
#include "launcher_context.h"

const char* getSemaphoreName() {
    return launcherContext.semaphoreName.empty() ? nullptr : launcherContext.semaphoreName.c_str();
}

void expandVariables(std::string&) {}
void expandVariablesW(std::wstring&, bool) {}
