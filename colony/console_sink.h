// Where the colony prints its lines: an interface the colony owns, so that
// whoever runs a trial decides where its lines go (standard output, or a
// console that holds them until the trial's turn) without the colony
// knowing the runner.
#pragma once

#include <cstdarg>

class console_sink {
 public:
  // One line (or any text) in printf form.
  virtual void vprint(const char* format, va_list arguments) = 0;

 protected:
  ~console_sink() = default;
};
