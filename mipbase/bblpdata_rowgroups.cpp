// Row groups: a label per column refined over the packing, knapsack and
// plant-location rows. Columns that share a row take one group label, and
// one representative column per row is marked as chosen (the least label
// less one). The structure analysis turns the labels into branching
// priorities.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

bool in_set(int32_t code, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

// Values closer than this to each other are equally close to one half.
constexpr double kHalfTie = 1e-4;
// Point values at or below this are not candidates.
constexpr double kPointZero = 1e-5;

// Label counts of one row's entries.
struct GroupCount {
  int32_t total = 0;
  int32_t grouped = 0;  // entries with the group label g
  int32_t base = 0;     // entries with the base label
  int32_t chosen = 0;   // entries with the chosen label (base - 1)
  int32_t other = 0;    // entries with another negative label
  bool has_group = false;
  int32_t group = 0;

  void add(int32_t label, int32_t base_label) {
    ++total;
    if (label == base_label) {
      ++base;
    } else if (label == base_label - 1) {
      ++chosen;
    } else if (!has_group) {
      has_group = true;
      group = label;
      ++grouped;
    } else if (label == group) {
      ++grouped;
    } else if (label < 0) {
      ++other;
    }
  }
};

// The representative kept so far and the measures it was chosen by.
struct Pick {
  int32_t col = -1;
  double range = 0.0;
  int32_t rows = 0;
  double cost = 0.0;
  double half = 0.0;
};

}  // namespace

void bblpdata_mark_row_groups(const BbLpData* lp, const BbIpData* ip, const double* lower,
                              const double* upper, QuorvModel* model, const uint8_t* row_type,
                              int32_t* labels, const double* point) {
  const int32_t n = lp->ncols, m = lp->nrows;
  if (n <= 0 || lp->row_matrix == nullptr || lp->col_matrix == nullptr) return;
  const LMatrix* rm = lp->row_matrix;
  const LMatrix* cm = lp->col_matrix;
  const double* obj = model != nullptr ? model->objCoef : nullptr;
  const int32_t base = *std::min_element(labels, labels + n);
  const int32_t chosen_label = base - 1;

  auto rows_of = [&](int32_t j) { return cm->start[j + 1] - cm->start[j]; };
  auto cost_of = [&](int32_t j) {
    return obj != nullptr ? std::fabs(obj[j] * lp->sense_mult) : 0.0;
  };
  auto int_range = [&](int32_t j) {
    const int32_t k = ip->col_to_int[j];
    if (k < 0) return -1.0;
    return static_cast<double>(ip->int_upper[k]) - static_cast<double>(ip->int_lower[k]);
  };
  // With a point the value closest to one half wins (near-ties keep the
  // earlier column); values at zero are passed over.
  auto offer_by_point = [&](Pick* p, int32_t j) {
    const double x = point[j];
    if (x <= kPointZero) return;
    const double h = std::fabs(x - 0.5);
    if (p->col < 0 || h < p->half - kHalfTie) *p = {j, 0.0, 0, 0.0, h};
  };

  for (int32_t i = 0; i < m; ++i) {
    const int32_t cls = row_type[i];
    const bool equal = lp->row_sense[i] == BB_SENSE_E || (lp->row_flags[i] & BB_ROW_MAKE_EQUAL);
    if (lp->row_flags[i] & BB_ROW_DROPPED) continue;
    if (equal && in_set(cls, {RC_IKNAP, RC_KNAP, RC_GUB, RC_KNAP_GROUP, RC_PLANTLOC, RC_GUB_REV,
                              RC_KNAP_ONE, RC_GKNAP, RC_PLANTLOC_REV, RC_GINVAR})) {
      const bool light_only = in_set(cls, {RC_PLANTLOC, RC_KNAP_ONE, RC_PLANTLOC_REV});
      GroupCount gc;
      Pick pick;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!bb_nonzero(a) || lower[j] == upper[j]) continue;
        if (light_only && std::fabs(a) > 1.5) continue;
        gc.add(labels[j], base);
        if (point != nullptr) {
          offer_by_point(&pick, j);
          continue;
        }
        const double range = int_range(j);
        const int32_t rows = rows_of(j);
        const double cost = cost_of(j);
        const bool better =
            pick.col < 0 || range > pick.range ||
            (range == pick.range &&
             (rows < pick.rows || (rows == pick.rows && cost > pick.cost)));
        if (better) pick = {j, range, rows, cost, 0.0};
      }
      if (!gc.has_group || gc.other != 0 || gc.grouped + gc.base + gc.chosen != gc.total) continue;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!bb_nonzero(a) || lower[j] == upper[j]) continue;
        if (light_only && std::fabs(a) > 1.5) continue;
        if (labels[j] == base) labels[j] = gc.group;
      }
      if (pick.col >= 0) labels[pick.col] = chosen_label;
    } else if (!equal && lp->row_sense[i] != BB_SENSE_FREE &&
               in_set(cls, {RC_IKNAP, RC_KNAP, RC_GUB, RC_GLB, RC_KNAP_GROUP, RC_GUB_REV,
                            RC_GLB_REV, RC_KNAP_ONE, RC_GKNAP, RC_GINVAR})) {
      GroupCount gc;
      Pick pick;
      int32_t single_base = -1;
      bool stopped = false;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!bb_nonzero(a) || lp->col_class == nullptr) continue;
        if (lp->col_class[j] != CC_DOWN_FREE && lp->col_class[j] != CC_UP_FREE) continue;
        if (labels[j] == chosen_label) {
          stopped = true;
          break;
        }
        gc.add(labels[j], base);
        if (labels[j] == base) single_base = j;
        if (std::fabs(a) != 1.0) continue;
        if (point != nullptr) {
          offer_by_point(&pick, j);
          continue;
        }
        const int32_t rows = rows_of(j);
        const double cost = cost_of(j);
        if (pick.col < 0 || rows < pick.rows || (rows == pick.rows && cost > pick.cost))
          pick = {j, 0.0, rows, cost, 0.0};
      }
      if (stopped || pick.col < 0) continue;
      const bool consistent = (gc.base <= 1 && gc.grouped + gc.base == gc.total) ||
                              gc.base == gc.total || gc.grouped == gc.total;
      if (!consistent || rows_of(pick.col) >= 3 || (cls != RC_GKNAP && cls != RC_GINVAR)) continue;
      if (!(int_range(pick.col) > 1.0)) continue;
      labels[pick.col] = chosen_label;
      if (gc.base == 1 && gc.has_group && single_base != pick.col) labels[single_base] = gc.group;
    }
  }
}
