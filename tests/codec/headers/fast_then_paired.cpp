// The decoder first, then a header it has already included.
#include "delta/fast.h"
#include "no_leaked_macros.h"
#include "delta/fast_paired.h"
#include "no_leaked_macros.h"
