/*
 * Defines the one shared LauncherContext, and the test seams in test builds.
 */
#include "launcher_context.h"
#include "test_seams.h"

LauncherContext launcherContext;

#ifdef QVL_TEST_SEAMS
TestSeams testSeams;
#endif
