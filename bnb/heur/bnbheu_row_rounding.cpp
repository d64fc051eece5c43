// The tree heuristic's row rounding steps: in GUB rows and in
// plant-location rows, the column the LP point favours most is fixed on
// the side it leans to, the most decided rows first.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// A plant row's candidate needs a coefficient above this in magnitude, so entries of plus or minus
// 1 are passed over.
constexpr double kPlantCoef = 1.5;

// The float value serves the sort alone; the rounding loops work the leaning out again from x in
// double before testing it. A sign of -1 means the row is read with its coefficients negated.
struct Candidate {
  int32_t row;
  float value;
  int32_t column;
  double sign;
};

bool fixed_col(const BnbState* s, int32_t c) {
  const int32_t k = s->ip.col_to_int[c];
  return k >= 0 && s->ip.int_lower[k] == s->ip.int_upper[k];
}

// How far a 0-1 column leans to the side its signed coefficient favours: x = 0.1 gives 0.1 for a
// positive coefficient and 0.9 for a negative one.
double oriented(const double* x, int32_t c, double sa) { return sa >= 0.0 ? x[c] : 1.0 - x[c]; }

// The coefficient of column c in row r.
double coef_in(const BnbState* s, int32_t r, int32_t c) {
  const LMatrix* rm = s->lp.row_matrix;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == c) return rm->value[e];
  return 0.0;
}

void sort_candidates(std::vector<Candidate>* list) {
  std::sort(list->begin(), list->end(), [](const Candidate& p, const Candidate& q) {
    // Ties go to the lower row number, since std::sort keeps no order among equal elements and the
    // order decides what gets fixed.
    if (p.value != q.value) return p.value > q.value;
    return p.row < q.row;
  });
}

// Fixes the candidate's column on its side and propagates; false when
// propagation met a conflict (the fixing is undone then).
bool fix_candidate(BnbState* s, const Candidate& cd, double sa, const int32_t* ol,
                   const int32_t* ou, BnbheuWork work, int32_t* added) {
  const int32_t k = s->ip.col_to_int[cd.column];
  bnbheu_fix_column(s, cd.column, sa > 0.0 ? s->ip.int_upper[k] : s->ip.int_lower[k]);
  const int32_t r = bnbheu_propagate_fixing(s, cd.column, ol, ou, work);
  if (r < 0) {
    bnbheu_undo_fixing(s, cd.column, ol, ou);
    return false;
  }
  *added = r;
  return true;
}

// Fixes the candidate and counts it, with the fixings it implied, in
// *count and *fixed; false when the fixing failed.
bool fix_and_count(BnbState* s, const Candidate& cd, double sa, const int32_t* ol,
                   const int32_t* ou, BnbheuWork work, int32_t* fixed, int32_t* count) {
  *fixed = *count + 1;
  // With *count at 10 and 3 implied fixings, both counters end at 14.
  int32_t added = 0;
  if (!fix_candidate(s, cd, sa, ol, ou, work, &added)) return false;
  *count = *fixed + added;
  *fixed = *count;
  return true;
}

}  // namespace

// Returns 0 without a row matrix or candidates, 2 when a candidate misses the stricter 0.9 mark,
// and 1 otherwise, even if nothing was fixed.
int32_t bnbheu_round_gub_rows(BnbState* s, const double* x, const BnbheuRowSections& sec,
                              int32_t* fixed, const int32_t* ol, const int32_t* ou,
                              int32_t limit, BnbheuWork work) {
  const LMatrix* rm = s->lp.row_matrix;
  if (rm == nullptr) return 0;
  const int32_t m = s->lp.nrows, nint = s->ip.nint;
  int32_t scan = sec.n_gub_eq + sec.n_gub;
  const bool all_gub = scan == m;
  // Inequality GUB rows join only when GUB rows make up nine tenths of the LP: of 100 rows 90
  // suffice, while 89 leave just the equality rows.
  if (!all_gub && int64_t{10} * scan < int64_t{9} * m) scan = sec.n_gub_eq;
  std::vector<Candidate> list;
  for (int32_t p = sec.gub_begin(); p < sec.gub_begin() + scan; ++p) {
    const int32_t r = sec.rows[p];
    if (r < 0 || r >= rm->nvec || rm->start[r + 1] - rm->start[r] <= 2) continue;
    const double sg = s->lp.row_type[r] == RC_GUB_REV ? -1.0 : 1.0;
    double best = 0.0;
    int32_t chosen = -1;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      if (s->ip.col_to_int[c] < 0) continue;
      const double v = oriented(x, c, sg * rm->value[e]);
      // The row x1 + x2 - x3 at (0.3, 0.5, 0.1) leans 0.3, 0.5 and 0.9, so x3 is chosen and later
      // fixed at its lower bound. A tie keeps the earlier entry.
      if (v > best) {
        best = v;
        chosen = c;
      }
    }
    if (chosen >= 0) list.push_back({r, static_cast<float>(best), chosen, sg});
  }
  if (list.empty()) return 0;
  sort_candidates(&list);
  // Fixings the caller already counted use up the shares and the limit below.
  int32_t count = *fixed;
  for (const Candidate& cd : list) {
    const double sa = cd.sign * coef_in(s, cd.row, cd.column);
    const double v = oriented(x, cd.column, sa);
    // The list descends, so the first miss ends the pass. With 100 integer columns the mark is 0.5
    // until the count passes 25, then 0.9; if all rows are GUB, 0.9 applies from 11 on.
    if (nint / 4 < count) {
      if (v < 0.9) return 2;
    } else if (all_gub && nint / 10 < count) {
      if (v < 0.9) return 2;
    } else if (v < 0.5) {
      return 1;
    }
    // Propagation from an earlier candidate, or another row sharing the column, may have fixed it
    // already.
    if (fixed_col(s, cd.column)) continue;
    if (!fix_and_count(s, cd, sa, ol, ou, work, fixed, &count)) return 1;
    // The tests on v matter when a single fixing, through its implied ones, carries the count past
    // a share that a column this undecided could not have entered.
    if ((nint / 3 < count && nint < 2000 && v < 0.8) || nint < 2 * count ||
        (all_gub && nint / 10 < count && v < 0.9) || limit <= count)
      return 1;
  }
  return 1;
}

int32_t bnbheu_round_plant_rows(BnbState* s, const double* x, const BnbheuRowSections& sec,
                                int32_t* fixed, const int32_t* ol, const int32_t* ou,
                                int32_t limit, BnbheuWork work) {
  const LMatrix* rm = s->lp.row_matrix;
  if (rm == nullptr) return 0;
  const int32_t nint = s->ip.nint;
  std::vector<Candidate> list;
  for (int32_t p = sec.plant_begin(); p < sec.plant_begin() + sec.n_plant; ++p) {
    const int32_t r = sec.rows[p];
    if (r < 0 || r >= rm->nvec || rm->start[r + 1] - rm->start[r] <= 2) continue;
    const double sg =
        s->lp.row_sense[r] < 0 || s->lp.row_type[r] == RC_PLANTLOC_REV ? -1.0 : 1.0;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      // The first unfixed integer column with a large coefficient stands for the row. In x1 + x2 -
      // 3y with y = 0.1, y leans 0.9 towards its lower bound.
      if (s->ip.col_to_int[c] < 0 || fixed_col(s, c) || !(std::fabs(rm->value[e]) > kPlantCoef))
        continue;
      list.push_back({r, static_cast<float>(oriented(x, c, sg * rm->value[e])), c, sg});
      break;
    }
  }
  if (list.empty()) return 0;
  sort_candidates(&list);
  int32_t count = *fixed;
  for (const Candidate& cd : list) {
    const double sa = cd.sign * coef_in(s, cd.row, cd.column);
    const double v = oriented(x, cd.column, sa);
    // Plant columns need 0.8 from the start, against 0.5 in GUB rows.
    if (nint / 4 < count) {
      if (v < 0.9) return 2;
    } else if (v < 0.8) {
      return 1;
    }
    if (fixed_col(s, cd.column)) continue;
    if (!fix_and_count(s, cd, sa, ol, ou, work, fixed, &count)) return 1;
    if (nint < 2 * count || limit <= count) return 1;
  }
  return 1;
}
