// A stripped console launcher that assembles its VM options from the configuration
// appended to itself and prints them one per line ("override" prints the JVM override
// location instead). A missing required path entry ends it like a real launcher.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "config_store.h"
#include "launcher_context.h"
#include "process_launch_settings.h"
#include "process_setup.h"
#include "vm_init_args.h"

int main() {
    _setmode(_fileno(stdout), _O_BINARY);   // lines end with "\n" alone
    loadConfig();
    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments, true);
    loadMessages(&arguments);
    launcherContext.productMode = 'i';
    launcherContext.extractionDirectory = "C:\\extract";
    if (arguments.size() > 1 && arguments[1] == L"override") {
        std::optional<std::string> location = getJvmOverrideLocation(arguments);
        printf("%s\n", location ? location->c_str() : "(none)");
        return 0;
    }
    JavaVMInitArgs initArgs{};
    buildVmInitArgs(initArgs, {"-Dprobe=1"}, arguments, currentVmLaunchSettings());
    for (jint i = 0; i < initArgs.nOptions; ++i) printf("%s\n", initArgs.options[i].optionString);
    return 0;
}
