// What `quorlan --help` and `quorlan --version` print.
#pragma once

// The usage, the four arguments with what each accepts, the environment
// variables and the exit statuses, on standard output.
void print_help();

// The version and the commit the program was built from, on standard output.
void print_version();
