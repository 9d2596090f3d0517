// What the kinds of change ask of the command line and of the memory:
// kept apart from the files they extend, and linked after the colony, so
// that the colony's hot loops stay placed as they were (the same
// instructions ran about 2.5 % slower on kroA100 0.25 10 0.02 when this code
// stood before them).
#pragma once

#include <string>

#include "driver/quorlan.h"

// Under swaps the degree is a share of the cities, so a degree that
// change_degree_refusal took must not be below 0 either. Empty when `text`
// (of value `value`) is taken under `kind`; else the line it is refused
// with (without "quorlan: ").
std::string swap_degree_refusal(const char* text, double value, change_kind kind);

// Bytes the swaps' placements take: under swaps, an int per city for every
// environment a trial reaches (the one after the last period included, or
// the cycle's M); 0 under traffic.
double swap_placement_bytes(const run_parameters& par, int cities);
