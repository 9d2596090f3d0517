#include "stats/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using clock_type = progress_state::clock_type;

// Redraws no more often than this.
constexpr std::chrono::milliseconds redraw_interval(250);

std::string duration(double seconds) {
  const long long whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

// Writes all of text to standard error, unbuffered.
void put(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t wrote = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (wrote <= 0) return;
    at += static_cast<std::size_t>(wrote);
  }
}

// The terminal's width, so that the line never wraps (a wrapped line cannot
// be redrawn in place).
std::size_t columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
  return 79;
}

// The line shows the first trial not yet done, the one whose lines the
// console is printing, and counts every trial done, also those after it.
void draw(const progress_state& progress, double elapsed) {
  const long long total = static_cast<long long>(progress.trials) * progress.iterations;
  long long done = 0;
  int trials_done = 0;
  int trial = 0;
  int iteration = 0;
  for (int t = 1; t <= progress.trials; t++) {
    const int k = progress.done_in_trial[t].load();
    done += k;
    if (k == progress.iterations) {
      trials_done++;
    } else if (trial == 0) {
      trial = t;
      iteration = k;
    }
  }
  if (trial == 0) trial = progress.trials, iteration = progress.iterations;
  std::string left = "--:--";
  if (done > 0 && elapsed >= 1.0) left = duration(elapsed * static_cast<double>(total - done) / done);
  char text[256];
  std::snprintf(text, sizeof text, "trials done %d/%d, trial %d iteration %d/%d, %s elapsed, about %s left",
                trials_done, progress.trials, trial, iteration, progress.iterations,
                duration(elapsed).c_str(), left.c_str());
  std::string line = text;
  if (line.size() > columns()) line.resize(columns());
  put("\r" + line + "\033[K");
}

}  // namespace

void progress_start(progress_state& progress, int trials, int iterations) {
  progress.shown = !isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
  progress.trials = trials;
  progress.iterations = iterations;
  progress.started = clock_type::now();
  progress.done_in_trial = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(trials) + 1);
  for (int t = 0; t <= trials; t++) progress.done_in_trial[t] = 0;
}

void progress_step(progress_state& progress, int trial, int iteration) {
  if (!progress.shown) return;
  progress.done_in_trial[trial].store(iteration);
  const auto now = clock_type::now() - progress.started;
  const long long ticks = now.count();
  if (ticks < progress.next_draw.load()) return;
  // One drawer at a time; the others skip this redraw.
  if (progress.drawing.test_and_set()) return;
  progress.next_draw.store(ticks + clock_type::duration(redraw_interval).count());
  draw(progress, std::chrono::duration<double>(now).count());
  progress.drawing.clear();
}

void progress_finish(progress_state& progress) {
  if (!progress.shown) return;
  progress.shown = false;
  put("\r\033[K");
}
