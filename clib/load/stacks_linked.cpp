// The stacks of a program linked against them (the static archive, the
// tests): always there.
#include "clib/load/stacks.h"

bool cholmod_ready(std::string*) { return true; }

bool coi_ipopt_ready(std::string*) { return true; }
