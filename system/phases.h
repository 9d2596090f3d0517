// Named moments of the program, at which tests of the whole program stop
// it: a signal or a kill arriving exactly there must leave every file it
// writes as the program promises.
//
// The program itself does nothing at them (system/phases.cpp). The test build
// of the program, quorlan_paused (tests/seams/), pauses itself at the phase
// its environment names, so that a test can deliver a signal at that moment.
#pragma once

// Called when the program reaches `phase`: a short name in lower case with
// underscores ("trials_done", "log_append", ...), documented where it is
// called. Returns at once in the program.
void at_phase(const char* phase);
