// Parameter files: the "NAME = value" line reader that the parameter loaders
// use, and the name of a parameter file's CSV companion.
#pragma once

#include <string>

#include "quorv.h"

// Finds the first line of the file (quorv.par when fileName is null) that,
// after leading white space, holds `name`, optional blanks, "=", optional
// blanks and a number; stores the number and returns 1, else -1 (also when
// the file cannot be opened).
int bnbsolve_read_param_double(const char* fileName, double* value, const char* name);
int bnbsolve_read_param_int(const char* fileName, int* value, const char* name);

// The companion of a parameter file: the part of the file's own name after
// its last dot replaced by "_param.csv", or "_param.csv" appended.
std::string param_file_companion_name(const std::string& fileName);
