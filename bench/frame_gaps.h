// Reading the buffer-swap time stamps that the swap_stamps shim writes, for
// the benchmarks that count frames from outside the game.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// Seconds on the clock the shim stamps with (CLOCK_MONOTONIC).
inline double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fresh, empty file under /tmp for the shim's stamps; empty when none can be made.
inline std::string make_stamps_file() {
  char path[] = "/tmp/brimdell-swaps-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  close(fd);
  return path;
}

// Swap times (seconds) from `path`, in order, that fall in [from, to].
inline std::vector<double> read_stamps(const std::string& path, double from = 0,
                                       double to = 1e300) {
  std::vector<double> stamps;
  std::ifstream file(path);
  for (double t; file >> t;) {
    if (t >= from && t <= to) stamps.push_back(t);
  }
  return stamps;
}

// The longest time (milliseconds) the screen showed one frame during
// [from, to]: gaps between consecutive swaps that overlap the span, counting
// a gap that began before it or ended after it.
inline double longest_gap_ms(const std::vector<double>& stamps, double from, double to) {
  double worst = 0;
  for (size_t i = 1; i < stamps.size(); ++i) {
    if (stamps[i] > from && stamps[i - 1] < to)
      worst = std::max(worst, (stamps[i] - stamps[i - 1]) * 1e3);
  }
  return worst;
}
