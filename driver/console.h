// The console lines of one trial. A console either prints each line as it
// comes (the trial whose turn it is) or holds its lines until it is told to
// go live, so that the lines of trials run side by side still appear in
// trial order, each trial's lines as one run of lines.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

#include "colony/console_sink.h"

class trial_console final : public console_sink {
 public:
  explicit trial_console(bool live) : live_(live) {}

  // One line (or any text) in printf form.
  void vprint(const char* format, va_list arguments) override;

  // Prints what is held and prints every later line at once.
  void go_live();
  // Forgets what is held (a run whose lines will not be shown).
  void discard();

 private:
  std::mutex lock_;
  bool live_;
  std::string held_;
};
