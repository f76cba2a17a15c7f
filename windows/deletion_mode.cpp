/*
 * Recognises the deletion-helper marker at the start of the command-line tail. When a parameters
 * file follows it, the mode hands that file to runDeletionHelper.
 */
#include "deletion_mode.h"

#include <windows.h>
#include <cstring>

#include "argument_list.h"
#include "deletion_routine.h"
#include "process_setup.h"

namespace {
const char DELETION_HELPER_MARKER[] = "__qvl_windel";
}

bool isDeletionHelperMode(const char* commandLineTail) {
    return commandLineTail &&
           std::strncmp(commandLineTail, DELETION_HELPER_MARKER, sizeof DELETION_HELPER_MARKER - 1) == 0;
}

bool runDeletionHelperMode(const char* commandLineTail, int& exitCode) {
    if (!isDeletionHelperMode(commandLineTail)) return false;
    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments, true);
    // Element 0 is the executable and element 1 the marker, so the parameters file is element 2.
    // With fewer elements, exitCode is left untouched.
    if (arguments.size() < 3) return false;
    exitCode = runDeletionHelper(arguments[2]);
    return true;
}
