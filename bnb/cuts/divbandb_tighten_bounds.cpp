// Bound changes proposed by the separators.
#include "bnb/cuts/divbandb_tighten_bounds.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kBigCost = 1e8;    // objective coefficients from here on block a merge
// Absolute cap on the relative merge test, which would otherwise allow wide gaps at large bounds.
constexpr double kMergeWidth = 1e-5;
constexpr double kFreeBound = 1e8;  // implied-integral columns take bounds below this into the LP

// Subtracts value times column j of the working model from row_rhs.
void fold_column(const QuorvModel* m, int32_t j, double value, double* row_rhs, int32_t nrows) {
  if (m->colStart == nullptr || value == 0.0) return;
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - m->colStart[j];
  // Entries in rows from nrows on are skipped because row_rhs covers the LP rows alone.
  for (int32_t p = m->colStart[j]; p < m->colStart[j] + len; ++p)
    if (m->rowIndex[p] < nrows) row_rhs[m->rowIndex[p]] -= value * m->aValues[p];
}

}  // namespace

int32_t divbandb_tighten_column_bounds(BnbState* s, const BestCutSlot* list, double* row_rhs) {
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  const double z = s->zero_tol;
  const double T = s->cuts.tol;
  const double tolA = std::min(z, 1e-8);
  const double tolB = std::max(T, 1e-5);
  int32_t lp_writes = 0;
  for (int32_t e = 0; e < list->bound_count; ++e) {
    const int32_t code = list->bound_code[e];
    const bool upper = code >= 0;
    // A code of 3 proposes an upper bound for column 3, and -4 a lower bound for the same column.
    const int32_t j = upper ? code : -1 - code;
    if (j < 0 || j >= n) continue;
    double v = list->bound_value[e];
    double& L = s->col_lower[j];
    double& U = s->col_upper[j];
    // Taken before any change, because L and U are references into the search's bounds and move
    // below.
    const bool was_fixed = L == U;
    const bool was_binary = L == 0.0 && U == 1.0;
    const int32_t p = s->ip.col_to_int != nullptr ? s->ip.col_to_int[j] : -1;
    const double c = model->objCoef != nullptr ? std::fabs(model->objCoef[j]) : 0.0;
    auto set_lower = [&](double value) {
      if (value == L) return;
      // The old bound is passed along, so L may be overwritten only after this call.
      bblpdata_change_lower(&s->lp, j, L, value);
      L = value;
    };
    auto set_upper = [&](double value) {
      if (value == U) return;
      bblpdata_change_upper(&s->lp, j, U, value);
      U = value;
    };
    if (p < 0) {
      // Continuous: the far bound collapses or merges with a nearly equal
      // proposal.
      const double other = upper ? L : U;
      if (v == (upper ? U : L)) continue;
      const bool collapse = upper ? L == 0.0 && v < std::min(T, 1e-7)
                                  : v == 0.0 && U < std::min(T, 1e-7);
      // With a cost of 1e9 a midpoint of 4e-8 would still add 40 to the objective, so the column
      // is fixed at zero instead.
      if (other != v && collapse && c > kBigCost) {
        set_lower(0.0);
        set_upper(0.0);
        v = 0.0;
      } else if (other != v && std::fabs(other - v) <= (std::fabs(v) + 1.0) * tolA &&
                 std::fabs(other - v) <= kMergeWidth && c < kBigCost) {
        // With tolA = 1e-8, bounds 100 and 100.0000005 merge, as their gap of 5e-7 is below 101 *
        // 1e-8. Slightly crossed bounds merge too.
        const double mid = 0.5 * (other + v);
        set_lower(mid);
        set_upper(mid);
        v = mid;
      }
      const bool implied = s->lp.col_flags != nullptr &&
                           (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0 && v < kFreeBound;
      if ((upper ? L == v : U == v) || implied) {
        if (upper) {
          set_upper(v);
          (void)bnb_modify_upper_bounds(s, 1, &j, &v);
        } else {
          set_lower(v);
          (void)bnb_modify_lower_bounds(s, 1, &j, &v);
        }
        ++lp_writes;
      } else if (upper ? U - tolB > v : L + tolB < v) {
        if (upper) {
          set_upper(v);
        } else {
          set_lower(v);
        }
      }
    } else {
      // Integer: through the node's change records.
      if (upper ? !(L <= v && v < U) : !(L < v && v <= U)) continue;
      ChangeRecord rec{upper ? s->ip.int_upper[p] : s->ip.int_lower[p],
                       static_cast<int32_t>(std::trunc(v)), j};
      const bool root = s->tree.current_node == s->tree.root_node;
      const bool tighter = upper ? rec.new_bound < s->ip.int_upper[p]
                                 : rec.new_bound > s->ip.int_lower[p];
      if (root || tighter) {
        int infeasible = 0;
        if (upper) {
          node_apply_upper_change(&rec, s, 1, 0, &infeasible);
        } else {
          node_apply_lower_change(&rec, s, 1, 0, &infeasible);
        }
      }
      // The change record moved the activity sums along the integer
      // bound; the column's own bound follows without moving them twice.
      if (upper) {
        U = v;
      } else {
        L = v;
      }
      if (L == U) {
        if (was_binary) {
          int32_t count = 0;
          // Fixing a binary can fix further columns through the conflict graph. They count as LP
          // writes, which forces the rebuild below, since the list does not name them. On -1 the
          // changes already applied stay in place.
          if (bandb_propagate_graph_fixing(s, j, -1, &count) < 0) return -1;
          if (count > 0) {
            s->cuts.fix_count += count;
            lp_writes += count;
          }
        }
        ++s->cuts.fix_count;
      }
    }
    // Testing was_fixed keeps a column listed twice from being folded twice. A column fixed at 2
    // with coefficient 3 lowers a right-hand side of 10 to 4. After an LP write folding is
    // pointless, as the rebuild overwrites the array.
    if (!was_fixed && L == U && row_rhs != nullptr && lp_writes == 0)
      fold_column(model, j, L, row_rhs, m);
  }
  if (lp_writes > 0 && row_rhs != nullptr && model->rhs != nullptr) {
    std::copy(model->rhs, model->rhs + m, row_rhs);
    for (int32_t j = 0; j < n; ++j)
      if (s->col_lower[j] == s->col_upper[j]) fold_column(model, j, s->col_lower[j], row_rhs, m);
  }
  // The slack ranges are derived from the bounds, so they are refreshed after the last change.
  if (s->row_slack_range != nullptr)
    bbipdata_row_slack_bounds(&s->lp, &s->ip, model, s->col_lower, s->col_upper, s->int_tol,
                              s->row_slack_range, 0);
  return list->bound_count + lp_writes;
}
