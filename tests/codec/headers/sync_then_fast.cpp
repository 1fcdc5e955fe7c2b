// The synchronisation header first, then the decoder that includes it again:
// the decoder's own headers still find the macros they use.
#include "delta/fast_sync.h"
#include "no_leaked_macros.h"
#include "delta/fast.h"
#include "no_leaked_macros.h"
