// The "drp" step: rows that are parallel apart from their column singletons.
// Two such rows i and i2 (front parts proportional with factor r) differ,
// after subtracting r times one from the other, only in their singletons:
// a duplicate equality goes, a singleton the pair determines is fixed, a row
// keeps only its singletons, or the pair becomes a doubleton row between the
// two singletons.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_column_pairs.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {


bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

// Rows the step compares: live linear equalities (every inequality has its
// slack column by now; one left without is not compared).
bool row_compared(const BbLpData* lp, int32_t i) {
  return !(lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) &&
         lp->row_sense[i] == BB_SENSE_E;
}

// One object serves all groups of a pass, so combinations carries over from group to group. The
// methods rely on the layout set up by genpre_find_duplicate_rows: in each compared row the
// proportional front entries come first and the singletons, counted in singles_, fill the tail.
class DuplicateRows {
 public:
  DuplicateRows(LpPresolveWork* w, PresolveRecord* record, PresolveCounts* counts,
                const int32_t* singles)
      : w_(w), lp_(w->lp), rec_(record), counts_(counts), singles_(singles) {
    tol_raw_ = w->params->aijZeroTol;
    feastol_ = w->params->feasTol;
  }

  // One group: 0 or 1, -(1 + row) when the pair has no point, 3 out of memory.
  int group(int32_t size, const int32_t* list, int32_t* second);

 private:
  // How the pair walk goes on after a change: kNextP gives up row i, kSameQ drops row i2 and looks
  // at the row moved into its slot. A pair that changed nothing steps q forward whatever value is
  // set.
  enum class Next { kAdvance, kNextP, kSameQ };

  const LMatrix* rm() const { return lp_->row_matrix; }
  // Used as a divisor, so the first stored entry must be nonzero; the compaction before the search
  // drops dead entries for this.
  double front_coef(int32_t i) const { return rm()->value[rm()->start[i]]; }
  // The last entry is a singleton only when singles_ of the row is at least 1, and it is the whole
  // tail only when that count is exactly 1.
  int32_t last_col(int32_t i) const { return rm()->index[rm()->start[i + 1] - 1]; }
  double last_coef(int32_t i) const { return rm()->value[rm()->start[i + 1] - 1]; }
  int32_t stored(int32_t i) const { return rm()->start[i + 1] - rm()->start[i]; }
  bool row_basic(int32_t i) const { return *genpre_row_status(w_, i) >= 0; }
  // Reads start_basis unchecked, so callers test the pointer for null first.
  bool col_basic(int32_t c) const { return w_->start_basis[c] >= 0; }

  int fix_singleton(int32_t s, double v, int32_t removed, int32_t kept, double f,
                    double replacement, bool* done);
  int subtract(int32_t changed, int32_t kept, double r, double f, bool changed_is_first,
               bool* done);
  int combine(int32_t i, int32_t i2, double r, double d, bool* done);
  void clear_front(int32_t row);

  LpPresolveWork* w_;
  BbLpData* lp_;
  PresolveRecord* rec_;
  PresolveCounts* counts_;
  const int32_t* singles_;
  double tol_raw_ = 0, feastol_ = 0;

 public:
  // Rows rewritten and still present. While it is nonzero, fix_singleton declines every pair and
  // combine no longer fixes its two columns.
  int32_t combinations = 0;
};

// Front entries of the row leave it: value 0, counts down.
void DuplicateRows::clear_front(int32_t row) {
  // Only the row copy is edited: entries keep their slots with value 0, and the column copy still
  // shows the old coefficients until it is rebuilt at the end of the step.
  LMatrix* m = lp_->row_matrix;
  const int32_t end = m->start[row + 1] - singles_[row];
  for (int32_t e = m->start[row]; e < end; ++e) {
    const int32_t c = m->index[e];
    if (m->value[e] == 0.0 || w_->col_nrows[c] < 0) continue;
    m->value[e] = 0.0;
    --w_->col_nrows[c];
    if (counts_ != nullptr) --counts_->nonzeros;
    --lp_->row_nnz[row];
  }
}

// Fixes s at v, the value the pair forces on it, and drops the row that held it. The combination
// behind it is kept minus f times removed, in which the front parts cancel and s is left with the
// coefficient `replacement`.
int DuplicateRows::fix_singleton(int32_t s, double v, int32_t removed, int32_t kept,
                                 double f, double replacement, bool* done) {
  *done = false;
  const double l = w_->col_lower[s], u = w_->col_upper[s];
  // The tolerance grows with the size of v. A value beyond it means the two rows and the bounds of
  // s have no common point, which is reported even when the fixing below would be declined.
  if (v < l - (std::fabs(v) + 1) * feastol_ || v > u + (std::fabs(v) + 1) * feastol_)
    return -(1 + removed);
  if (combinations != 0) return 0;
  // With a start basis, one row and one column leave together, so the pair must include a basic
  // member; if both are nonbasic the rows stay as they are.
  if (w_->start_basis != nullptr && !col_basic(s) && !row_basic(removed)) return 0;
  if (genpre_record_duplicate_rows(w_, rec_, kept, removed, s, f, 0, nullptr) == 0)
    return PASS_OUT_OF_MEMORY;
  // A v outside the bounds by less than the tolerance is pulled back onto the bound. The old l and
  // u are kept in locals because the removal call below still needs them.
  const double vc = std::min(std::max(v, l), u);
  genpre_set_col_lower(w_, s, vc);
  genpre_set_col_upper(w_, s, vc);
  LMatrix* cm = lp_->col_matrix;
  int32_t at = -1;
  for (int32_t e = cm->start[s]; e < cm->start[s + 1]; ++e) {
    if (cm->index[e] == removed && cm->value[e] != 0.0) {
      at = e;
      break;
    }
  }
  const double saved = at >= 0 ? cm->value[at] : 0.0;
  // During the removal call the column shows its coefficient in the combined row instead of the
  // one in `removed`; the saved value is put back right after, before the row itself is removed.
  if (at >= 0) cm->value[at] = replacement;
  const int ok = genpre_remove_fixed_column_from_matrix(w_, rec_, s, counts_, removed, removed,
                                                        l, u, 1, -1);
  if (at >= 0) cm->value[at] = saved;
  if (ok == 0) return PASS_OUT_OF_MEMORY;
  if (genpre_remove_row(removed, w_, rec_, counts_, 1) == 0) return PASS_OUT_OF_MEMORY;
  *done = true;
  return 1;
}

// Row `changed` (the one with the singletons) becomes a combination of the
// pair that keeps only its singletons.
int DuplicateRows::subtract(int32_t changed, int32_t kept, double r, double f,
                            bool changed_is_first, bool* done) {
  *done = false;
  LMatrix* m = lp_->row_matrix;
  const int32_t sBegin = m->start[changed + 1] - singles_[changed];
  // A nonbasic row is rewritten only if at least one of its singletons is basic.
  if (w_->start_basis != nullptr && !row_basic(changed)) {
    bool allNonbasic = true;
    for (int32_t e = sBegin; e < m->start[changed + 1]; ++e)
      if (col_basic(m->index[e])) allNonbasic = false;
    if (allNonbasic) return 0;
  }
  if (genpre_record_duplicate_rows(w_, rec_, kept, changed, -1, f, 0, nullptr) == 0)
    return PASS_OUT_OF_MEMORY;
  ++combinations;
  clear_front(changed);
  // The row's stored sums still include the cleared front terms and the unscaled singletons, so
  // they must be recomputed.
  lp_->row_flags[changed] |= BB_ROW_STALE;
  // Both forms cancel the front part. With 2x + 4y + 3s + t = 16 as the changed first row and x +
  // 2y = 5 kept, r is 2 and the scale -0.5, giving -1.5s - 0.5t = 5 - 8 = -3.
  const double scale = changed_is_first ? -1.0 / r : -r;
  for (int32_t e = sBegin; e < m->start[changed + 1]; ++e) m->value[e] *= scale;
  const double* b = w_->row_rhs;
  w_->row_rhs[changed] = changed_is_first ? b[kept] - b[changed] / r : b[kept] - r * b[changed];
  *done = true;
  return 1;
}

// Row i2 becomes row i minus r times row i2, a row in the two singletons alone, while row i stays.
// From 2x + 4y + s1 = 10 and x + 2y + 3s2 = 4, r is 2 and d is 2, so row i2 turns into s1 - 6s2 =
// 2.
int DuplicateRows::combine(int32_t i, int32_t i2, double r, double d, bool* done) {
  *done = false;
  LMatrix* m = lp_->row_matrix;
  const int32_t s1 = last_col(i), s2 = last_col(i2);
  const double a1 = last_coef(i), a2 = last_coef(i2);
  const double c2 = -r * a2;
  double z0 = 0, z1 = 0;
  const int an = genpre_analyse_doubleton(w_, w_->params, s2, s1, c2, a1, d, &z0, &z1);
  if (an == -1) return -(1 + i2);
  if (genpre_record_duplicate_rows(w_, rec_, i, i2, -1, r, 1, &s1) == 0)
    return PASS_OUT_OF_MEMORY;
  lp_->row_flags[i2] |= BB_ROW_STALE;
  w_->row_rhs[i2] = d;
  ++combinations;
  clear_front(i2);
  m->value[m->start[i2 + 1] - 1] = c2;
  // The first front slot, just cleared, takes s1, so the row needs no extra storage. s1 now lies
  // in both rows and is no longer a singleton, hence the higher column count.
  m->index[m->start[i2]] = s1;
  m->value[m->start[i2]] = a1;
  ++w_->col_nrows[s1];
  if (counts_ != nullptr) ++counts_->nonzeros;
  ++lp_->row_nnz[i2];
  *done = true;
  if (an != 2 || combinations != 1) return 1;

  // Both values determined: fixed when each sits at one of its bounds.
  double vals[2] = {z0, z1};
  const int32_t cols[2] = {s2, s1};
  for (int t = 0; t < 2; ++t) {
    const double l = w_->col_lower[cols[t]], u = w_->col_upper[cols[t]];
    double& v = vals[t];
    // A value close to a bound is set exactly to it. If either value lies strictly between its
    // bounds, nothing is fixed and the two-column row stays.
    if (l > -BB_INF_SUMS && std::fabs(l - v) < (std::fabs(l) + 1) * tol_raw_) v = l;
    else if (u < BB_INF_SUMS && std::fabs(u - v) < (std::fabs(u) + 1) * tol_raw_) v = u;
    else return 1;
  }
  if (w_->start_basis != nullptr && col_basic(s2) && col_basic(s1)) return 1;
  // The rewritten row is about to leave, so it no longer counts as a combination and later pairs
  // may fix singletons again.
  --combinations;
  const double coefs[2] = {c2, a1};
  if (genpre_record_row_entries(w_, rec_, i2, 2, cols, coefs) == 0) return PASS_OUT_OF_MEMORY;
  for (int t = 0; t < 2; ++t) {
    const int32_t c = cols[t];
    const double v = vals[t], l = w_->col_lower[c], u = w_->col_upper[c];
    // Only a bound that really moves is charged to row i2; the other side gets -1.
    const bool lowerMoved = l < v, upperMoved = u > v;
    if (lowerMoved) genpre_set_col_lower(w_, c, v);
    if (upperMoved) genpre_set_col_upper(w_, c, v);
    if (genpre_remove_fixed_column_keep_row(w_, rec_, c, counts_, lowerMoved ? i2 : -1,
                                            upperMoved ? i2 : -1, l, u, 0, i2, i2,
                                            coefs[t]) == 0)
      return PASS_OUT_OF_MEMORY;
  }
  if (genpre_remove_row(i2, w_, rec_, counts_, 0) == 0) return PASS_OUT_OF_MEMORY;
  return 1;
}

int DuplicateRows::group(int32_t size, const int32_t* list, int32_t* second) {
  int32_t count = size;
  std::copy(list, list + size, second);
  int changed = 0;
  // An alias of the live right-hand sides: d is computed afresh for each pair, so it sees what
  // subtract and combine wrote.
  const double* b = w_->row_rhs;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t i = second[p];
    int32_t q = p + 1;
    while (q < count) {
      const int32_t i2 = second[q];
      const double r = front_coef(i) / front_coef(i2);
      const double d = b[i] - r * b[i2];
      const int32_t e = singles_[i], e2 = singles_[i2];
      Next next = Next::kAdvance;
      bool done = false;
      int res = 0;
      if (e == 0 && e2 == 0) {
        // Without singletons the rows say the same thing only if the right-hand sides agree in the
        // ratio r too; otherwise the pair contradicts itself.
        if (std::fabs(d) > (std::fabs(b[i2]) + 1) * feastol_) return -(1 + i2);
        if (genpre_remove_row(i2, w_, rec_, counts_, 1) == 0) return PASS_OUT_OF_MEMORY;
        res = 1;
        done = true;
        next = Next::kSameQ;
      } else if (e == 1 && e2 == 0) {
        const double a = last_coef(i);
        res = fix_singleton(last_col(i), d / a, i, i2, 1.0 / r, -a / r, &done);
        next = Next::kNextP;
      } else if (e == 0 && e2 == 1) {
        const double a = last_coef(i2);
        // Row i minus r times row i2 leaves -r * a * s = d. With r = 2, a = 3 and d = -12, s is 2.
        res = fix_singleton(last_col(i2), (-d / r) / a, i2, i, r, -a * r, &done);
        next = Next::kSameQ;
      } else if (e >= 2 && e2 == 0) {
        res = subtract(i, i2, r, 1.0 / r, true, &done);
        next = Next::kNextP;
      } else if (e == 0 && e2 >= 2) {
        res = subtract(i2, i, r, r, false, &done);
        next = Next::kSameQ;
      } else if (e == 1 && e2 == 1) {
        const LMatrix* cm = lp_->col_matrix;
        if (stored(i) > 2 && stored(i2) > 2 && cm->start[cm->nvec] < cm->nnz_cap) {
          res = combine(i, i2, r, d, &done);
          next = Next::kNextP;
          if (done) {
            // kNextP breaks out before the common swap below, so the rewritten i2 has to leave the
            // list here, or it would be compared again without its front part.
            second[q] = second[count - 1];
            --count;
          }
        }
      }
      if (res < 0 || res > 2) return res;
      if (!done) {
        ++q;
        continue;
      }
      changed = 1;
      if (next == Next::kNextP) break;
      second[q] = second[count - 1];
      --count;
    }
  }
  return changed;
}

}  // namespace

// For c0 * x0 + c1 * x1 = d within the column bounds, returns 2 with the point in z0 and z1 when
// it is unique, -1 when that point misses the bounds of x0, and 0 when nothing is concluded.
int genpre_analyse_doubleton(LpPresolveWork* w, const LpParamBlock* params, int32_t x0,
                             int32_t x1, double c0, double c1, double d, double* z0, double* z1) {
  const double tol = params->aijZeroTol, feastol = params->feasTol;
  const double l0 = w->col_lower[x0], u0 = w->col_upper[x0];
  const double l1 = w->col_lower[x1], u1 = w->col_upper[x1];
  // The range of one column that the other's bounds imply through the row.
  struct Range {
    bool lo_ok, up_ok;
    double lo, up;
  };
  auto implied = [](double ca, double cb, double d, double lb, double ub) {
    // x_a = (d - cb * x_b) / ca
    Range r{false, false, 0, 0};
    // Coefficients of equal sign make x_a fall as x_b grows, so the ends swap. For x_a + 2x_b = 10
    // with x_b in [1, 4], the lower bound gives the upper end 8 and the upper bound the lower end
    // 2.
    const bool falling = cb / ca > 0;
    const double fromL = (d - cb * lb) / ca, fromU = (d - cb * ub) / ca;
    const bool lOk = lb > -BB_INF_SUMS, uOk = ub < BB_INF_SUMS;
    if (falling) {
      r.up_ok = lOk;
      r.up = fromL;
      r.lo_ok = uOk;
      r.lo = fromU;
    } else {
      r.lo_ok = lOk;
      r.lo = fromL;
      r.up_ok = uOk;
      r.up = fromU;
    }
    return r;
  };
  const Range r0 = implied(c0, c1, d, l1, u1);
  const Range r1 = implied(c1, c0, d, l0, u0);
  auto both_implied = [&](const Range& r, double l, double u) {
    const bool lo = l <= -BB_INF || (r.lo_ok && r.lo >= l - tol);
    const bool up = u >= BB_INF || (r.up_ok && r.up <= u + tol);
    return lo && up;
  };
  // If the row already keeps one column within its bounds, the answer is 0 even when the other
  // column is fixed and a unique point exists.
  if (both_implied(r0, l0, u0) || both_implied(r1, l1, u1)) return 0;
  const double lo = r0.lo_ok ? std::max(l0, r0.lo) : l0;
  const double up = r0.up_ok ? std::min(u0, r0.up) : u0;
  // For x0 + x1 = 10 with x0 in [0, 4] and x1 in [0, 6], the row implies x0 >= 4, so both ends
  // meet at 4 and x1 is 6.
  if (lo > -BB_INF_SUMS && up < BB_INF_SUMS && std::fabs(up - lo) < tol) {
    *z0 = lo;
    *z1 = (d - c0 * lo) / c1;
    return lo >= l0 - feastol && lo <= u0 + feastol ? 2 : -1;
  }
  return 0;
}

int genpre_find_duplicate_rows(LpPresolveWork* w, PresolveRecord* record, PassEnv* env) {
  BbLpData* lp = w->lp;
  const int32_t m = lp->nrows, n = lp->ncols;
  if (m <= 0) return 0;
  // Dead entries go first, so that every row's first front entry is live.
  mippresl_compact_rows(lp, w->col_nrows, 0);
  LMatrix* rm = lp->row_matrix;
  std::vector<int32_t> singles(m, 0), link(m), work(2 * static_cast<size_t>(n) + 5 * static_cast<size_t>(m));
  std::vector<int32_t> idx;
  std::vector<double> val;
  bool reordered = false;
  for (int32_t i = 0; i < m; ++i) {
    if (!row_compared(lp, i)) continue;
    const int32_t b = rm->start[i], e = rm->start[i + 1];
    auto single = [&](int32_t k) {
      const int32_t c = rm->index[k];
      return rm->value[k] != 0.0 && w->col_nrows[c] == 1 && !col_nonlinear(lp, c);
    };
    int32_t count = 0;
    for (int32_t k = b; k < e; ++k)
      if (single(k)) ++count;
    if (count == 0) continue;
    idx.clear();
    val.clear();
    // The first pass collects the front entries and the second the singletons, each in stored
    // order. The row keeps its length, so it can be written back in place without moving row
    // starts.
    for (int pass = 0; pass < 2; ++pass)
      for (int32_t k = b; k < e; ++k)
        if (single(k) == (pass == 1)) {
          idx.push_back(rm->index[k]);
          val.push_back(rm->value[k]);
        }
    std::copy(idx.begin(), idx.end(), rm->index + b);
    std::copy(val.begin(), val.end(), rm->value + b);
    singles[i] = count;
    reordered = true;
  }
  int changed = 0;
  const int32_t found = lmatrix_find_duplicates(rm, n, work.data(), link.data(), singles.data(), 1,
                                                w->zero_tol);
  if (found > 0) {
    DuplicateRows dup(w, record, env->counts, singles.data());
    std::vector<int32_t> group, second;
    for (int32_t i = 0; i < m; ++i) {
      // A negative link heads a chain, and one pointing to itself is a row without partner. For
      // rows 2, 5 and 7 the links are -6, 8 and 0: -(-6) - 1 is 5, 8 - 1 is 7, and 0 - 1 ends the
      // walk.
      if (link[i] >= 0 || link[i] == -(i + 1)) continue;
      if (rm->start[i + 1] - rm->start[i] - singles[i] <= 0) continue;
      group.clear();
      if (row_compared(lp, i)) group.push_back(i);
      for (int32_t r = -link[i] - 1; r >= 0; r = link[r] - 1)
        if (row_compared(lp, r)) group.push_back(r);
      if (group.size() < 2) continue;
      second.resize(group.size());
      const int res =
          dup.group(static_cast<int32_t>(group.size()), group.data(), second.data());
      // The row number coded in the negative result is dropped here; callers only learn that there
      // is no feasible point.
      if (res < 0) return -1;
      if (res == PASS_OUT_OF_MEMORY) return res;
      if (res != 0) changed = 1;
    }
  }
  // Reordering alone is enough reason to rebuild. The compaction drops the zeroed entries first,
  // then the column copy is made anew from the row copy, which holds the combinations.
  if (reordered || changed) {
    mippresl_compact_rows(lp, w->col_nrows, 1);
    lmatrix_transpose(lp->col_matrix, lp->row_matrix);
  }
  return changed;
}
