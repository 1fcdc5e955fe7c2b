// The stream decoder, as most users include it.
#include "delta/stream.h"
#include "no_leaked_macros.h"
