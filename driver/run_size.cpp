#include "driver/run_size.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

double run_bytes_needed(long period, int cities) {
  const double iterations = 100.0 * static_cast<double>(period);
  const double trials = 30.0;
  // performance (int) and diversity (double), one entry per trial and
  // iteration; two per-iteration averages; the blocks hold at most 14 and 5
  // characters per iteration, twice that while a string grows.
  const double per_iteration = trials * (4.0 + 8.0) + 2.0 * 8.0 + 2.0 * (14.0 + 5.0);
  // Seven city-by-city double matrices (distances, traffic, pheromone,
  // heuristic, choice weights and the kept copies), the float cost matrix,
  // and room for everything smaller.
  const double n = static_cast<double>(cities);
  const double fixed = 7.0 * 8.0 * n * n + 4.0 * 501.0 * 501.0 + 64.0 * 1024.0 * 1024.0;
  return iterations * per_iteration + fixed;
}

namespace {

// The memory limit of this process's control group, or 0 when there is none.
double control_group_limit() {
  std::FILE* file = std::fopen("/sys/fs/cgroup/memory.max", "r");
  if (file == nullptr) return 0.0;
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!read) return 0.0;
  char* end = nullptr;
  const double limit = std::strtod(text, &end);
  return end != text && limit > 0.0 ? limit : 0.0;
}

}  // namespace

double memory_bytes_available() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  double available = pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 0.0;
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit;
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      const double bytes = static_cast<double>(limit.rlim_cur);
      if (available == 0.0 || bytes < available) available = bytes;
    }
  }
  const double group = control_group_limit();
  if (group > 0.0 && (available == 0.0 || group < available)) available = group;
  return available;
}
