#include "launcher_context.h"

LauncherContext launcherContext;
