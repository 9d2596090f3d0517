#include "driver/number_text.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_decimal(const char* text) {
  const char* c = text;
  if (*c == '+' || *c == '-') c++;
  int digits = 0;
  while (is_digit(*c)) c++, digits++;
  if (*c == '.') {
    c++;
    while (is_digit(*c)) c++, digits++;
  }
  if (digits == 0) return false;
  if (*c == 'e' || *c == 'E') {
    c++;
    if (*c == '+' || *c == '-') c++;
    if (!is_digit(*c)) return false;
    while (is_digit(*c)) c++;
  }
  return *c == '\0';
}

bool is_whole(const char* text) {
  const char* c = text;
  if (*c == '+' || *c == '-') c++;
  if (!is_digit(*c)) return false;
  while (is_digit(*c)) c++;
  return *c == '\0';
}

// Seventeen significant digits always give a double back, so the search
// ends by then.
std::string exact_text(double value) {
  if (value == 0.0) return "0";
  char text[32];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}
