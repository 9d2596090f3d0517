// The standard streams at the start and the end of a run.
#pragma once

// Opens every closed descriptor among 0, 1 and 2 on /dev/null, so that no
// file the run opens later can take its place, and keeps a closed pipe or a
// file-size limit on standard output (or on any file) from ending the run
// before its logs are written: the write fails, and the status says so.
void open_standard_streams();

// Reports, once, on standard error, that standard output could not take all
// of the console output. Returns the run's exit status: `status` when it
// already tells a failure (the logs' or the trace's comes first), else 3.
int finish_standard_output(int status);
