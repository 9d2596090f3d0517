// The two random streams: the environment's (the C library's rand after
// srand(1) at every trial start) and the colony's (Park-Miller over `seed`).
#pragma once

// One draw from rand, mapped onto [low, high) in steps of (high - low) / 10000.
double env_random_number(double low, double high);

// Advances the Park-Miller state by one step; returns a value in (0, 1).
double alg_random_number(int* state);
