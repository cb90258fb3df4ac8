// Reading the buffer-swap time stamps that the swap_stamps shim writes, for
// the benchmarks that count frames from outside the game.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The gap below which `share` of the sorted gaps lie.
inline double percentile(const std::vector<double>& sorted, double share) {
  const size_t i = static_cast<size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

// Prints frames per second and the median, 99th-percentile and worst gaps
// between the swaps `stamps` (seconds), each line starting "<what> <size>".
inline void print_gap_figures(const char* what, const char* size,
                              const std::vector<double>& stamps) {
  if (stamps.size() < 3) {
    printf("%s %s: only %zu frames seen\n", what, size, stamps.size());
    return;
  }
  std::vector<double> gaps;
  for (size_t i = 1; i < stamps.size(); ++i) gaps.push_back((stamps[i] - stamps[i - 1]) * 1e3);
  std::sort(gaps.begin(), gaps.end());
  const double seconds = stamps.back() - stamps.front();
  printf("%s %s frames delivered: %.1f fps\n", what, size,
         static_cast<double>(gaps.size()) / seconds);
  printf("%s %s median gap: %.1f ms\n", what, size, percentile(gaps, 0.5));
  printf("%s %s p99 gap: %.1f ms\n", what, size, percentile(gaps, 0.99));
  printf("%s %s worst gap: %.1f ms\n", what, size, gaps.back());
}
