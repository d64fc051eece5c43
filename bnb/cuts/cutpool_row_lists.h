// The rows worth disaggregating, listed once by row class: plant-location
// rows, disaggregation rows and mixed rows.
#pragma once

#include <cstdint>

struct BbLpData;

// A listed row and the number of cuts filed for it; a negative count marks
// a retired row that is no longer visited.
struct RowCutPair {
  int32_t row;
  int32_t cuts;
};

struct RowClassLists {
  int32_t plant_count;
  int32_t disagg_count;
  int32_t mixed_count;
  RowCutPair* plant_rows;   // class 6
  RowCutPair* disagg_rows;  // classes 7, 19, 27; class 20 with a right-hand side of 0
  int32_t* mixed_rows;      // classes 8, 21; class 20 with a nonzero right-hand side
  int32_t* block;           // the one allocation behind the three lists
};

// Builds the lists in row order from the row classes and the given
// right-hand sides; 0, or 2001 when memory runs out.
int cutpool_build_row_class_lists(RowClassLists* lists, const BbLpData* lp, const double* rhs);
void cutpool_free_row_class_lists(RowClassLists* lists);
