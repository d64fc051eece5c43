// The engine's side of bench/nlp_hs, apart: its header and the library's
// declare some C names differently, so no source includes both.
#pragma once

#include <string>
#include <vector>

// Runs a script in an environment of its own with the log in `logPath`; the
// values of the model's pointers come back in *x (one per pointer, in order).
// The run's milliseconds, -1 without an environment; *rc is the script's code.
double nlp_hs_run_script(const std::string& script, const std::string& logPath,
                         std::vector<double>* x, int* rc);
