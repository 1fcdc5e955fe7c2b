// A tiny module for the loading layer's tests.
extern "C" __attribute__((visibility("default"))) int LoadFixtureAnswer() { return 42; }
