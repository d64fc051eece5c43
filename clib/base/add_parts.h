// Appending rows, columns, cones and sets to a loaded model (the exports
// QVaddConstraints, QVaddVariables, QVaddCones and QVaddSETS in quorv.h),
// and the name-pool rebuild that the deletions share with them.
//
// Rows arrive row-wise and each entry goes to the end of its column, which
// keeps sorted columns sorted because the new rows have the highest indices;
// columns arrive column-wise behind the last column. The solution records
// are extended so that a kept basis stays usable: new rows come in with
// their slacks basic, new columns nonbasic at the bound of smaller magnitude.
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;

// Replaces a family of names (rows, columns or cones) by a fresh pool that
// holds `names` back to back, each with its terminator, and a pointer table
// of `entries` slots (at least the number of names) whose first slots point
// into the pool and whose others are null. A null entry of `names` is the
// empty name. The entries may point into the old pool: the new pool is
// complete before the old one goes. 0 or 2001 (the old names stay then).
int addparts_rebuild_names(char*** table, char** pool, const std::vector<const char*>& names,
                           int64_t entries);

// Two entry points of this family that were never programmed: each answers
// 2010 for a null model and otherwise prints a notice on standard output
// and returns 0. Nothing calls them; they are not exported.
int addparts_unprogrammed_first(QuorvModel* model, int32_t count, const int32_t* indices);
int addparts_unprogrammed_second(QuorvModel* model, int32_t count, const int32_t* indices);
