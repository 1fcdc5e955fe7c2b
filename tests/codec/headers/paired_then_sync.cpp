// The paired cursors alone, then the headers below them.
#include "delta/fast_paired.h"
#include "no_leaked_macros.h"
#include "delta/fast_sync.h"
#include "delta/fast_phases.h"
#include "no_leaked_macros.h"
