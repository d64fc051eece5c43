// The simplex's log. Every text the simplex prints passes through these
// routines, so where the log goes is decided here alone; today that is
// standard output, written through stdio exactly as it always was.
#pragma once

#include <cstdio>

// Prints the formatted text to the log.
__attribute__((format(printf, 1, 2))) void spx_log(const char* format, ...);

// Prints the formatted text to the log and flushes the log.
__attribute__((format(printf, 1, 2))) void spx_log_flushed(const char* format, ...);

// Hands what the log holds on to its destination.
void spx_log_flush();

// Prints the formatted text to the file when there is one, else to the log
// (a developer dump that goes either to a file its caller named or to the log).
__attribute__((format(printf, 2, 3))) void spx_log_to(FILE* file, const char* format, ...);
