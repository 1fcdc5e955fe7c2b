// Undefines the macros of delta/detail/portable.h at the end of a decoder
// header, so that they do not reach the code that includes it (nor the next
// header, which defines them again for itself). DELTA_FAST_PORTABLE is the
// user's switch and stays as the user set it.
#undef DELTA_SSE2
#undef DELTA_NOINLINE
#undef DELTA_INLINE
#undef DELTA_LIKELY
#undef DELTA_UNLIKELY
#undef DELTA_UNROLL
#undef DELTA_UNROLL_GCC
