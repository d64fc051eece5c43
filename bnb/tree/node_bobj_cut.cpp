// What strong branching at the root teaches about the objective: with a
// single objective column, a two-term cut "objective >= down bound + (up
// bound - down bound) x_j" on the binary j whose children were both solved;
// otherwise the global best bound rises to the chosen column's weaker child.
#include <algorithm>
#include <cmath>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// The least expected gain, per unit of the objective coefficient, worth a cut.
constexpr double kGainPerCoef = 0.0055625;
constexpr double kLargeBound = 1e8;

bool both_children(const StrongBranchRecord& r) { return r.down_done != 0 && r.up_done != 0; }

}  // namespace

double node_sb_expected_gain(const BnbState* state, const StrongBranchResult* results,
                             int32_t index, double node_obj) {
  const StrongBranchRecord& r = results->records[index];
  const double g = static_cast<double>(state->lp.obj_sense);
  const double f = static_cast<double>(r.frac);
  double gain = 0.0;
  if (r.down_done != 0) gain = (bnb_round_bound_to_grid(state, r.down_obj * g) * g - node_obj) * (1.0 - f);
  if (r.up_done != 0) gain += (bnb_round_bound_to_grid(state, r.up_obj * g) * g - node_obj) * f;
  return gain * g;
}

int32_t node_make_bobj_cut(BnbState* state, const StrongBranchResult* results, int32_t column,
                           int32_t depth, double node_obj) {
  BnbState* s = state;
  if (results == nullptr || results->count <= 0) return 0;
  const int32_t count = std::min(results->count, BNB_SB_RESULTS_MAX);
  const double sm = s->lp.sense_mult;
  const double z = sm * node_obj;

  // One pass: the chosen column's weaker child, the strongest children and
  // the largest expected gain.
  double chosen_min = z;
  int32_t chosen = -1, max_down = -1, max_up = -1, max_gain_at = -1;
  double max_down_v = 0.0, max_up_v = 0.0, max_gain = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const StrongBranchRecord& r = results->records[i];
    if (r.column == column && chosen < 0) {
      chosen = i;
      // The child bounds say something about the node only when both
      // children were solved.
      if (both_children(r)) chosen_min = std::min(r.down_obj * sm, r.up_obj * sm);
    }
    if (r.down_done != 0 && (max_down < 0 || r.down_obj * sm > max_down_v)) {
      max_down = i;
      max_down_v = r.down_obj * sm;
    }
    if (r.up_done != 0 && (max_up < 0 || r.up_obj * sm > max_up_v)) {
      max_up = i;
      max_up_v = r.up_obj * sm;
    }
    const double gain = node_sb_expected_gain(s, results, i, node_obj);
    if (max_gain_at < 0 || gain > max_gain) {
      max_gain_at = i;
      max_gain = gain;
    }
  }

  if (s->lp.obj_nnz == 1 && (max_down >= 0 || max_up >= 0)) {
    const double m = max_down < 0 ? max_up_v : max_up < 0 ? max_down_v : std::max(max_down_v, max_up_v);
    if (m > z + (std::fabs(node_obj) + 1.0) * 1e-5) {
      const double gU = max_up >= 0 ? node_sb_expected_gain(s, results, max_up, node_obj) : 0.0;
      const double gD = max_down >= 0 ? node_sb_expected_gain(s, results, max_down, node_obj) : 0.0;
      const double c = std::max(std::fabs(s->lp.obj_value[0]), 1.0);
      if (std::max({gU, gD, max_gain}) > c * kGainPerCoef) {
        int32_t pick;
        if (max_up >= 0 && gU > gD && gU > max_gain)
          pick = max_up;
        else if (max_down >= 0 && gD > gU && max_gain > gU)
          pick = max_down;
        else
          pick = chosen;
        if (pick >= 0) {
          if (depth != 0) return 0;
          const StrongBranchRecord& r = results->records[pick];
          const int32_t j = r.column;
          const int32_t k = bb_entry_column(s->lp.obj_index[0]);
          // Both children's bounds enter the cut: a child not solved has
          // no bound to give.
          if (s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0 && r.aux == 0 && r.frac > 0.0f &&
              both_children(r) && k != j) {
            const double Rd = bnb_round_bound_to_grid(s, r.down_obj * sm);
            const double Ru = bnb_round_bound_to_grid(s, r.up_obj * sm);
            const double ck = s->lp.obj_value[0] * sm;
            const double cj = -(Ru - Rd);
            int32_t index[2];
            double value[2];
            if (k < j) {
              index[0] = k, value[0] = ck, index[1] = j, value[1] = cj;
            } else {
              index[0] = j, value[0] = cj, index[1] = k, value[1] = ck;
            }
            int32_t added = 0;
            if (divbandb_add_cut(s, 1, -1, s->zero_tol, Rd - s->lp.obj_const * sm, 2, index, value,
                                 &added, 0, nullptr, 0, CUT_TAG_BOBJ) == 1)
              return 1;
          }
        }
      }
    }
  }

  // Bound raise.
  if (depth != 0) return 0;
  if (z + (std::fabs(node_obj) + 1.0) * 0.01 < chosen_min && std::fabs(chosen_min) < kLargeBound &&
      s->lp.obj_nnz > 1 && s->tree.ntrees == 0) {
    bandb_update_best_bound(s, chosen_min, nullptr, s->time_limit, 0, 0);
    // The raised bound may file the objective cut: one cut, no re-solve.
    // A filed cut grows the state's work arrays, which the caller's lists
    // live in: it is answered like a filed cut, so the caller re-solves the
    // node instead of reading the moved lists.
    int32_t budget = 1, used = 0;
    int changed = 0;
    const int rc = divbandb_add_objective_cut(s, 2, 0, 0, &budget, &used, nullptr, nullptr, 0,
                                              s->cuts.level_tree, 0, &changed);
    if (rc != 0) return rc;
    if (changed == OBJCUT_FILED) return 1;
  }
  return 0;
}
