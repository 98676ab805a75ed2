/*
 * Gives the global RunState object its storage, constructed at program start.
 */
#include "driver/run_state.h"

RunState Run;
