#include "jvm_state.h"

JvmState jvmState;
