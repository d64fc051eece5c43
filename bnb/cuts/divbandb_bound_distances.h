// How far each column's node value lies from a bound that a cut can use:
// the nearest integer for an integer column, the nearer simple bound or the
// variable bound through its link for a continuous one.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Fills out (one entry per column) from the workspace's bounds and links at
// the node point x: 0 for a fixed column, 1e30 where no bound applies.
void divbandb_bound_distances(const BnbState* state, const CutWorkspace* ws, const double* x,
                              double* out);
