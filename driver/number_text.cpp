/*
 * Scans a text from left to right and takes it only when the scan ends at the terminating null.
 */
#include "driver/number_text.h"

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
  // Digits on both sides of the point count together: "5." and ".5" pass, "." does not.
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
