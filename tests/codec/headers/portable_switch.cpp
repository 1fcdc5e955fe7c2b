// The user's switch to the processor-independent code stays as the user set
// it, and the macros derived from it are gone all the same.
#define DELTA_FAST_PORTABLE 1
#include "delta/fast_sync.h"
#include "no_leaked_macros.h"
#include "delta/fast.h"
#include "no_leaked_macros.h"

#if !defined(DELTA_FAST_PORTABLE) || DELTA_FAST_PORTABLE != 1
#error "DELTA_FAST_PORTABLE was changed by a decoder header"
#endif
