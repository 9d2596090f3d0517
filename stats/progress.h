// The live progress line: when standard output goes to a file or a pipe and
// standard error is a terminal, one line on standard error that tells the
// trials done, the current iteration, the time taken and an estimate of the
// time left, redrawn in place at most four times a second and cleared at the
// end. Otherwise nothing is written, so standard error stays as it was.
#pragma once

// Decides whether the line is shown and starts the clock.
void progress_start(int trials, int iterations);
// After each iteration of a trial (both from 1), from whichever thread runs
// it; the last iteration of a trial counts the trial as done. The line names
// the first trial not yet done, whose lines the console is printing.
void progress_step(int trial, int iteration);
// Clears the line.
void progress_finish();
