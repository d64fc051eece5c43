// Whether a stack that the shared library loads on first use can be used.
// The shared library answers by loading it (cholmod_load.cpp,
// coi_ipopt_load.cpp); the static archive and the tests, linked against
// both stacks, always can (stacks_linked.cpp).
#pragma once

#include <string>

struct QuorvModel;

// CHOLMOD with every routine the interior method calls; false with the
// program loader's words in `why` (when given).
bool cholmod_ready(std::string* why);

// The Ipopt driver's module; false with the loader's words in `why`.
bool coi_ipopt_ready(std::string* why);

// Ends a solve that needs a stack which cannot be loaded: the loader's words
// go to the model's log function, else the environment's, else the standard
// error (as the program loader writes them), and the solve gets 2029
// ("Specified feature is not yet supported."), which it returns.
int stack_missing(QuorvModel* m, const std::string& why);
