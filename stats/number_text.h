// How the run's numbers are written on the command line: the grammar a
// value's text must follow before it is converted, so that no text is half
// read. How the outputs write a value back is exact_text (run_identity.h).
#pragma once

// A decimal number and nothing else: a sign, digits with at most one point
// among them, an exponent. No blanks, no hexadecimal, no nan or inf.
bool is_decimal(const char* text);

// A whole number and nothing else, with an optional sign.
bool is_whole(const char* text);
