// Whether a run's tables fit in the machine's memory, judged before it starts.
#pragma once

// Bytes a run needs at most for `period` iterations between changes on an
// instance of `cities` cities: the statistics tables of 30 trials by 100
// periods, the end-of-run averages and the two formatted log blocks, plus
// the colony's, environment's and local search's tables.
double run_bytes_needed(long period, int cities);

// Bytes this process may use: the machine's memory, or less where the
// process's address-space or data limit or its control group say so.
double memory_bytes_available();
