// How the command line's numbers are written: the grammar a value's text
// must follow before it is converted, so that no text is half read.
#pragma once

#include <string>

// A decimal number and nothing else: a sign, digits with at most one point
// among them, an exponent. No blanks, no hexadecimal, no nan or inf.
bool is_decimal(const char* text);

// A whole number and nothing else, with an optional sign.
bool is_whole(const char* text);

// The shortest text in printf's %g form that strtod reads back as exactly
// `value` (a finite double): 0.5, 2, 1e-05. -0 is written 0.
std::string exact_text(double value);
