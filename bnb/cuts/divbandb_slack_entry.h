// What a slack entry of a cut row stands for. The LP copy stores a row's
// slack as rhs - a x (a G row's is at most 0) and bounds it by a magnitude
// (row_slack_range, the cut pool's activity bound). Every row the separators
// pass around reads the entry n + i as the nonnegative slack of row i:
// rhs - a x for a <= row, a x - rhs for a >= row, 0 for an equality. Rows
// are built, read and rewritten through these two routines so that every
// family agrees on the sign.
#pragma once

#include <cstdint>

struct BnbState;

// The sign that turns the stored slack of the row behind entry idx (>= n:
// LP row idx - n, pool cut idx - n - m) into the entry's nonnegative slack:
// +1 for a <= row, -1 for a >= row, 0 for an equality or free row.
int32_t divbandb_slack_sign(BnbState* state, int32_t idx);

// The coefficient of entry idx in the sum u (a x + slack) = u rhs of the
// row taken with multiplier u: sign * u (0 for an equality row).
double divbandb_slack_entry_coef(BnbState* state, int32_t idx, double u);
