// The row class lists of the disaggregation passes.
#include "bnb/cuts/cutpool_row_lists.h"

#include <cmath>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"

namespace {

// Rows are sorted into three lists in two passes over the model: the first counts, the second
// fills them in row order. Both passes ask the same classifier with the same right-hand sides, so
// the counts fit the entries written. The lists are slices of one zeroed block, which alone is
// released.
constexpr double kZeroRhs = 1e-10;

enum class ListOf { None, Plant, Disagg, Mixed };

ListOf list_of(int32_t row_class, double rhs) {
  switch (row_class) {
    case 6: return ListOf::Plant;
    case 7:
    case 19:
    case 27: return ListOf::Disagg;
    case 8:
    case 21: return ListOf::Mixed;
    case 20: return std::fabs(rhs) < kZeroRhs ? ListOf::Disagg : ListOf::Mixed;
    default: return ListOf::None;
  }
}

}  // namespace

int cutpool_build_row_class_lists(RowClassLists* lists, const BbLpData* lp, const double* rhs) {
  // Releases what an earlier build left, so the struct must come in zeroed or built, not
  // uninitialised.
  cutpool_free_row_class_lists(lists);
  for (int32_t i = 0; i < lp->nrows; ++i) {
    switch (list_of(lp->row_type[i], rhs[i])) {
      case ListOf::Plant: ++lists->plant_count; break;
      case ListOf::Disagg: ++lists->disagg_count; break;
      case ListOf::Mixed: ++lists->mixed_count; break;
      case ListOf::None: break;
    }
  }
  // Sizes are in int32_t units and a pair takes two. With 3 plant, 2 disaggregation and 4 mixed
  // rows the block holds 14; the lists start at 0, 6 and 10.
  const int64_t total = 2 * static_cast<int64_t>(lists->plant_count) +
                        2 * static_cast<int64_t>(lists->disagg_count) + lists->mixed_count;
  if (total == 0) return QVERR_OK;
  if (mem_calloc(&lists->block, total) != QVERR_OK) {
    *lists = RowClassLists{};
    return QVERR_NO_MEMORY;
  }
  lists->plant_rows = reinterpret_cast<RowCutPair*>(lists->block);
  lists->disagg_rows = reinterpret_cast<RowCutPair*>(lists->block + 2 * lists->plant_count);
  lists->mixed_rows = lists->block + 2 * static_cast<int64_t>(lists->plant_count + lists->disagg_count);
  int32_t p = 0, d = 0, x = 0;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    switch (list_of(lp->row_type[i], rhs[i])) {
      case ListOf::Plant: lists->plant_rows[p++] = {i, 0}; break;
      case ListOf::Disagg: lists->disagg_rows[d++] = {i, 0}; break;
      case ListOf::Mixed: lists->mixed_rows[x++] = i; break;
      case ListOf::None: break;
    }
  }
  return QVERR_OK;
}

void cutpool_free_row_class_lists(RowClassLists* lists) {
  mem_release(&lists->block);
  *lists = RowClassLists{};
}
