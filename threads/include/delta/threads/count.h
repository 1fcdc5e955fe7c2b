// How many threads a call runs on: one rule for every surface (the C
// library, the command-line tool, the Python package).
#pragma once

namespace delta::threads {

// The most threads any call runs on, the calling thread included; larger
// requests run on this many. The C library's MORVELA_MAX_THREADS.
inline constexpr unsigned kMaxThreads = 64;

// The threads a request for `requested` runs on: 0 means one per core the
// process may run on (at least 1, at most kMaxThreads); any other count is
// capped at kMaxThreads.
unsigned ThreadCount(unsigned requested) noexcept;

}  // namespace delta::threads
