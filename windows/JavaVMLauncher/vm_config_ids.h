// Configuration ids read by the VM options.
#pragma once
#include "config_ids.h"

// Line i (from 0) of the version-specific options: its pattern and its options.
constexpr int versionOptionsPatternId(int line) { return CFG_VERSION_OPTIONS_PATTERN + 2 * line; }
constexpr int versionOptionsValueId(int line) { return CFG_VERSION_OPTIONS_VALUE + 2 * line; }
