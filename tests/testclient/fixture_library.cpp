// A stand-in for the decoder library that lacks one of its three exports (the
// one the build leaves out), for the test client's partly bound state. It
// counts the calls that reach it: a client that found the library incomplete
// must make none.
#include "Morvela.h"

namespace {
int calls = 0;
}

extern "C" __attribute__((visibility("default"))) int FixtureCallCount() { return calls; }

#ifndef WITHOUT_bFMorvelaInitialization
uint8_t MORVELA_CALL bFMorvelaInitialization(uint8_t /*width*/) {
  ++calls;
  return 1;
}
#endif

#ifndef WITHOUT_bFMorvelaUnZip
uint8_t MORVELA_CALL bFMorvelaUnZip(void* /*samples*/, uint16_t* count, const uint8_t* /*data*/, uint16_t* length) {
  ++calls;
  *count = 0;
  *length = 0;
  return 1;
}
#endif

#ifndef WITHOUT_bFMorvelaFinalization
uint8_t MORVELA_CALL bFMorvelaFinalization(void) {
  ++calls;
  return 1;
}
#endif
