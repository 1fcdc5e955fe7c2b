// Included after each step of a header check (deliberately without an include
// guard): fails the build when a macro of delta/detail/portable.h is still
// defined, i.e. when a decoder header has let one reach the code that
// includes it.
#ifdef DELTA_SSE2
#error "DELTA_SSE2 leaked out of a decoder header"
#endif
#ifdef DELTA_INLINE
#error "DELTA_INLINE leaked out of a decoder header"
#endif
#ifdef DELTA_NOINLINE
#error "DELTA_NOINLINE leaked out of a decoder header"
#endif
#ifdef DELTA_ALWAYS_INLINE
#error "DELTA_ALWAYS_INLINE leaked out of a decoder header"
#endif
#ifdef DELTA_LIKELY
#error "DELTA_LIKELY leaked out of a decoder header"
#endif
#ifdef DELTA_UNLIKELY
#error "DELTA_UNLIKELY leaked out of a decoder header"
#endif
#ifdef DELTA_UNROLL
#error "DELTA_UNROLL leaked out of a decoder header"
#endif
#ifdef DELTA_UNROLL_GCC
#error "DELTA_UNROLL_GCC leaked out of a decoder header"
#endif
