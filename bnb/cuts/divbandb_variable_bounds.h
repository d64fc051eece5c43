// The variable bounds a cut pass reads: for each column the binary, its
// complement or the two-column row that bounds it from above or below, read
// off the switch, integer-switch and disaggregation rows before the
// separators run.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Fills the workspace's upper and lower links (and the lower links'
// coefficients) at the node point x, then the bound distances.
void divbandb_collect_variable_bounds(const BnbState* state, CutWorkspace* ws, const double* x);
