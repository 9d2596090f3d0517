// How the command line's numbers are written: the grammar a value's text
// must follow before it is converted, so that no text is half read.
#pragma once

#include <string>

// A decimal number and nothing else: a sign, digits with at most one point
// among them, an exponent. No blanks, no hexadecimal, no nan or inf.
bool is_decimal(const char* text);

// A whole number and nothing else, with an optional sign.
bool is_whole(const char* text);

// A value's exact text, the shortest that gives it back, is the run
// identity's: exact_text in stats/run_identity.h.
