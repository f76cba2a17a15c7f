/*
 * Turns SystemPropertyInputs into "-D" options in a fixed order, with the optional ones added only
 * when their input is set.
 */
#include "system_properties.h"

std::vector<std::string> buildSystemProperties(const SystemPropertyInputs& in) {
    std::vector<std::string> list;
    if (in.semaphoreName) list.push_back(std::string("-Dtobrin.semaphoreName=") + in.semaphoreName);
    if (in.manualJre) list.push_back("-Dtobrin.manualJre=true");
    if (in.previousJdkUsed) list.push_back("-Dqvl.previousJdk=true");
    if (in.productMode == 'i') list.push_back("-Dtobrin.isQuarvel=true");
    list.push_back("-Dtobrin.moduleName=" + in.launcherPath);
    list.push_back("-Dsun.java.command=" + in.launcherPath);
    list.push_back("-Dtobrin.tempDir=" + in.extractionDirectory);
    list.push_back("-Dtobrin.unextractedPosition=" + std::to_string(in.unextractedPosition));
    if (in.path) list.push_back(std::string("-Djava.library.path=") + in.path);
    // The code page goes in only when manpathSet is false; e.g. code page 850 gives
    // "-Dtobrin.consoleCodepage=cp850".
    if (!in.manpathSet) list.push_back("-Dtobrin.consoleCodepage=cp" + std::to_string(in.consoleCodePage));
    return list;
}
