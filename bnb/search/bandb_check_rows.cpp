// The row check: from the activity sums of the search's LP copy, whether
// the current column bounds leave a row infeasible, and which rows are
// redundant under them. Rows whose stored sums look inconsistent are
// recomputed before a verdict, so that round-off of incremental updates
// cannot decide it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

// A set of row classes as the bits of a word: the check asks it of every
// row at every node, where a walk over a list of codes was most of its time.
constexpr uint64_t class_set(std::initializer_list<int> codes) {
  uint64_t bits = 0;
  for (int k : codes) bits |= uint64_t{1} << k;
  return bits;
}

bool class_in(uint8_t c, uint64_t set) { return c < 64 && ((set >> c) & 1u) != 0; }

// Classes whose sums are not checked for round-off before a verdict, and
// the structured classes whose infeasible look is believed at once.
constexpr uint64_t kUnchecked = class_set({1, 3, 4, 6, 15, 22, 23, 26, 28});
constexpr uint64_t kStructured = class_set({1, 2, 3, 4, 6, 15, 22, 23, 25, 26, 28});

// Largest of |b_i| and |a_ij| over row i.
double row_amax(const BnbState* s, const BbLpData* lp, int32_t i) {
  double a = 0;
  if (s->model->rhs != nullptr && i < s->model->numRows) a = std::fabs(s->model->rhs[i]);
  const LMatrix* R = lp->row_matrix;
  if (R != nullptr && i < R->nvec)
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) a = std::max(a, std::fabs(R->value[q]));
  return a;
}

}  // namespace

int bandb_check_rows(BnbState* state, BbLpData* lp, int32_t* marks, double eps, double eps0,
                     const double* lower, const double* upper) {
  const int32_t m = lp->nrows;
  auto recompute = [&](int32_t i) {
    bblpdata_recompute_row_from_model(state->model, &state->lp, lower, upper,
                                      state->ip.col_to_int, state->ip.int_lower,
                                      state->ip.int_upper, i);
  };
  for (int32_t i = 0; i < m; ++i) {
    if (marks != nullptr) marks[i] = 0;
    const int32_t sense = lp->row_sense[i];
    if (sense == BB_SENSE_FREE || (lp->row_flags[i] & BB_ROW_DROPPED)) {
      lp->row_flags[i] = BB_ROW_DROPPED;
      if (marks != nullptr) marks[i] = 1;
      continue;
    }
    if (lp->row_flags[i] & BB_ROW_NONLINEAR) continue;
    const uint8_t cls = lp->row_type[i];
    const bool made_equal = (state->lp.row_flags[i] & BB_ROW_MAKE_EQUAL) != 0;
    if (lp->row_flags[i] & BB_ROW_STALE) {
      recompute(i);
    } else if (!(class_in(cls, kUnchecked) ||
                 (lp->row_flags[i] & BB_ROW_INTEGRAL))) {
      const int32_t ni = lp->row_nnz[i], fmin = lp->min_finite[i], fmax = lp->max_finite[i];
      const double Rmin = lp->rhs_minus_min[i], Rmax = lp->rhs_minus_max[i];
      bool suspicious = false, redundant_looking = false;
      if (sense == BB_SENSE_E) {
        suspicious = fmin == ni && fmax == ni && (Rmax - eps > Rmin || Rmin < -eps || Rmax > eps);
      } else if (sense == BB_SENSE_L) {
        if (fmin == ni && (Rmin < -eps || (Rmax - eps > Rmin && fmax == ni - 1)))
          suspicious = true;
        else
          redundant_looking = fmax == ni - 1 && Rmax > eps;
      } else {
        if (fmax == ni && (Rmax > eps || (Rmax - eps > Rmin && fmin == ni - 1)))
          suspicious = true;
        else
          redundant_looking = fmin == ni - 1 && Rmin < -eps;
      }
      if (suspicious || (redundant_looking && marks != nullptr)) recompute(i);
    }
    const int32_t ni = lp->row_nnz[i], fmin = lp->min_finite[i], fmax = lp->max_finite[i];
    const double Rmin = lp->rhs_minus_min[i], Rmax = lp->rhs_minus_max[i];
    const bool structured = class_in(cls, kStructured);
    if (sense == BB_SENSE_E) {
      if (fmin == ni && fmax == ni && (Rmax - eps > Rmin || Rmin < -eps || Rmax > eps)) {
        if (structured) return -1;
        const double a = row_amax(state, lp, i);
        const double t = std::min(1e-4, eps * (1 + std::sqrt(a)));
        if (Rmax - t > Rmin || Rmin < -t || Rmax > t) return -(i + 1);
      }
      continue;
    }
    if (sense == BB_SENSE_G) {
      auto cond = [&](double tol) {
        return (fmax == ni && (Rmax > tol || (Rmax - tol * (std::fabs(Rmax) + 1) > Rmin && fmin == ni - 1))) ||
               (made_equal && Rmin < -tol && fmin == ni - 1);
      };
      if (cond(eps)) {
        const double a = row_amax(state, lp, i);
        if (a < 100) return -(i + 1);
        const double t = std::min(1e-4, eps * (1 + std::sqrt(a)));
        if (cond(t)) return -(i + 1);
        continue;
      }
      if (marks != nullptr && fmin == ni - 1 &&
          ((fmax == ni && std::fabs(Rmin - Rmax) < eps0) || Rmin < -eps))
        marks[i] = 1;
      continue;
    }
    // L row.
    auto cond = [&](double tol) {
      return (fmin == ni && (Rmin < -tol || (Rmax - tol * (std::fabs(Rmin) + 1) > Rmin && fmax == ni - 1))) ||
             (made_equal && Rmax > tol && fmax == ni - 1);
    };
    if (cond(eps)) {
      if (structured) return -1;
      const double a = row_amax(state, lp, i);
      const double t = std::min(1e-4, eps * (1 + std::sqrt(a)));
      if (cond(t)) return -(i + 1);
      continue;
    }
    if (marks != nullptr && fmax == ni - 1 &&
        ((fmin == ni && std::fabs(Rmin - Rmax) < eps0) || Rmax > eps))
      marks[i] = 1;
  }
  return 0;
}
