// The encoder (macro-free) first, then the decoder.
#include "delta/encoder.h"
#include "no_leaked_macros.h"
#include "delta/fast.h"
#include "no_leaked_macros.h"
