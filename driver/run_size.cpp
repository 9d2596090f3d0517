#include "driver/run_size.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "stats/trial_record.h"

namespace {

constexpr double mib = 1024.0 * 1024.0;

// One city-by-city matrix of doubles.
double matrix_bytes(int cities) { return 8.0 * static_cast<double>(cities) * static_cast<double>(cities); }

}  // namespace

double run_bytes_needed(const run_parameters& par, int cities) {
  const double iterations = static_cast<double>(par.change_speed) * static_cast<double>(par.periods);
  const double trials = static_cast<double>(par.max_trials);
  // Each trial's record holds its values per iteration; two per-iteration
  // averages; the blocks hold at most 14 and 5 characters per iteration,
  // twice that while a string grows. (The trace is written from the records.)
  const double per_iteration =
      trials * static_cast<double>(bytes_per_iteration()) + 2.0 * 8.0 + 2.0 * (14.0 + 5.0);
  // The environment sequence's own matrices: the free-flow factors and
  // powers, the heuristic and the pairs' packed codes; the budgets of the
  // environments it keeps (32 MiB of draws and of lists, 48 MiB of powers);
  // and room for the program and everything smaller.
  const double shared = 3.5 * matrix_bytes(cities) + 112.0 * mib + 64.0 * mib;
  return iterations * per_iteration + shared;
}

double thread_bytes_needed(const run_parameters& par, int cities) {
  // The colony's pheromone and choice weights, and the environment its
  // trial is in: distances and heuristic powers, the float costs of the
  // local search, the lists, and the matrices a build works in. (pr1002 at
  // 0.1 1 0.02 peaks 126 MiB higher on four threads than on one: 5.5
  // matrices a thread.) Each ant holds its tour (ints), its visited flags
  // and its running choice weights (doubles over the candidates).
  const double ant = 4.0 * (cities + 1.0) + cities + 8.0 * par.depth;
  return 5.5 * matrix_bytes(cities) + static_cast<double>(par.n_ants) * ant + 4.0 * mib;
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

double smaller(double a, double b) { return a == 0.0 || (b > 0.0 && b < a) ? b : a; }

// Under an address-space limit each thread also reserves its stack (8 MiB)
// and an allocator arena (64 MiB), most of it never touched.
constexpr double thread_reserve = 72.0 * mib;

}  // namespace

memory_room memory_room_available() {
  memory_room room;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) room.bytes = static_cast<double>(pages) * static_cast<double>(page_size);
  rlimit limit;
  if (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room.bytes = smaller(room.bytes, static_cast<double>(limit.rlim_cur));
  room.bytes = smaller(room.bytes, control_group_limit());
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room.address_space = static_cast<double>(limit.rlim_cur);
  return room;
}

int threads_that_fit(double shared_bytes, double per_thread_bytes, int threads, const memory_room& room,
                     double& needed, double& room_bytes) {
  const auto fits = [&](int t, double& need, double& have) {
    need = shared_bytes + t * per_thread_bytes;
    have = room.bytes;
    if (have > 0.0 && need > have) return false;
    if (room.address_space > 0.0) {
      // One thread is the calling one, whose stack and arena exist already.
      const double need_space = need + (t > 1 ? t * thread_reserve : 0.0);
      if (need_space > room.address_space) {
        need = need_space;
        have = room.address_space;
        return false;
      }
    }
    return true;
  };
  int fit = threads;
  double need = 0, have = 0;
  while (fit > 0 && !fits(fit, need, have)) fit--;
  if (fit == 0) {
    needed = need;
    room_bytes = have;
  }
  return fit;
}

std::string bytes_text(double bytes, bool up) {
  const double gib = 1024.0 * mib;
  const double unit = bytes >= gib ? gib : bytes >= mib ? mib : 1024.0;
  const char* name = unit == gib ? "GiB" : unit == mib ? "MiB" : "KiB";
  const double value = bytes / unit;
  // Three significant digits, rounded the way asked.
  const int digits = value >= 100.0 ? 0 : value >= 10.0 ? 1 : 2;
  const double scale = std::pow(10.0, digits);
  double shown = (up ? std::ceil(value * scale) : std::floor(value * scale)) / scale;
  if (shown <= 0.0) shown = 1.0 / scale;  // less than the smallest figure shown: say that much
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", digits, shown, name);
  return text;
}

bool reserve_descriptors(descriptor_reserve& reserve, int count, long& limit) {
  limit = -1;
  for (int i = 0; i < count; i++) {
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      rlimit files;
      if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limit = static_cast<long>(files.rlim_cur);
      release_descriptors(reserve);
      return false;
    }
    reserve.held.push_back(fd);
  }
  return true;
}

void release_descriptors(descriptor_reserve& reserve) {
  for (const int fd : reserve.held) ::close(fd);
  reserve.held.clear();
}
