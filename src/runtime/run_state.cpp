/*
 * Defines the one record that the shared global names refer to.
 */
#include "runtime/run_state.h"

RunState ThisRun;
