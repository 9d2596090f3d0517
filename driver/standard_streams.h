// The standard streams at the start and the end of a run.
#pragma once

// Opens every closed descriptor among 0, 1 and 2 on /dev/null, so that no
// file the run opens later can take its place, and keeps a closed pipe on
// standard output from ending the run before its logs are written.
void open_standard_streams();

// Reports, once, on standard error, that standard output could not take all
// of the console output. Returns the run's exit status: `status`, or 3 for a
// run whose only fault is that standard output.
int finish_standard_output(int status);
