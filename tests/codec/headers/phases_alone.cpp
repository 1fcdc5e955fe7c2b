// A phase header on its own leaves no macro behind.
#include "delta/fast_phases.h"
#include "no_leaked_macros.h"
