/*
 * Text goes straight to standard output or gathers in held_; one mutex guards both paths, so going
 * live keeps the order.
 */
#include "driver/console.h"

#include <cstdio>
#include <vector>

void trial_console::vprint(const char* format, va_list arguments) {
  std::lock_guard<std::mutex> hold(lock_);
  if (live_) {
    std::vprintf(format, arguments);
    std::fflush(stdout);
    return;
  }
  // Measuring uses up a va_list, so it works on a copy.
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return;
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  held_.append(text.data(), static_cast<std::size_t>(length));
}

void trial_console::go_live() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!held_.empty()) {
    // Already formatted, so it is written as bytes, not as a format.
    std::fwrite(held_.data(), 1, held_.size(), stdout);
    std::fflush(stdout);
    held_.clear();
  }
  live_ = true;
}

void trial_console::discard() {
  std::lock_guard<std::mutex> hold(lock_);
  held_.clear();
}
