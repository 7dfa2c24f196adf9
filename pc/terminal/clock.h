// The host's steady clock in milliseconds, for the backend's waits and the
// program's own clock.
#pragma once

#include <time.h>

#include <cstdint>

namespace pc::terminal {

inline std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace pc::terminal
