// What the candidate lists and weights leave for tour construction.
#pragma once

extern double* nn_total;                  // per city, `total` of its candidates in list order
extern bool candidate_weights_monotone;   // every nn_total entry >= 0 (no NaN)

// Releases the per-environment caches (end of the run).
void free_candidate_caches();
