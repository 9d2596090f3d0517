#include "system/phases.h"

// The program runs straight through every phase; only the test build pauses.
void at_phase(const char*) {}
