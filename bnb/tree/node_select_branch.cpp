// The pseudo-cost selection of a branching column when the node is not
// strong-branched: the most fractional candidate under branching rule 2, or
// the dual-bound penalty pick when the pseudo-costs promise a real bound
// change. Candidates whose pseudo-costs are still unknown are strong-branched
// to learn them: such a call answers no choice (the caller selects again or
// falls back to its last-resort pick), and what the trials prove is kept:
// closed sides fix their column, interpolation toward the target tightens
// bounds, bounds both sides imply are recorded, integral children become
// incumbents.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// Candidates visited and strong-branched before the learning may stop.
constexpr int32_t kVisitFloor = 12;
constexpr int32_t kTriedFloor = 5;
// Candidates removed after which the learning stops.
constexpr int32_t kRemovedMax = 10;
// Candidates nearer than this to an integer are not strong-branched.
constexpr double kMinFraction = 0.3;

void remove_candidate(int32_t* cols, int32_t i) {
  if (cols[i] >= 0) cols[i] = -1 - cols[i];
}

// Strong branching over the last `unknown` candidates of the class, to learn
// their pseudo-costs (the node value z, the node's LP objective L).
void learn_by_strong_branching(BnbState* s, int32_t n, int32_t* cols, double* fracs,
                               int32_t* floors, int32_t unknown, int32_t* node, int* error,
                               int32_t* permission, int32_t* stop, double z, double L,
                               bool penalty_stop) {
  BbIpData& ip = s->ip;
  const BbLpData& lp = s->lp;
  const int32_t ncols = lp.ncols, m = lp.nrows, nint = ip.nint;
  const double sm = lp.sense_mult;
  const bool at_root = *node == -1;
  const bool target = s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj != 0;
  const bool usable = lp.has_nonlinear == 0 || lp.nlp_convex != 0;
  const float one_pct = static_cast<float>(std::fabs(s->best_bound) * 0.01);
  const int32_t base = n - unknown;

  // 5.1 The order of the unknown candidates.
  std::vector<ScorePair> order_store;
  std::vector<int32_t> colstat, rowstat;
  try {
    order_store.resize(static_cast<size_t>(unknown));
    colstat.resize(static_cast<size_t>(ncols));
    rowstat.resize(static_cast<size_t>(m + bandb_cut_count(s)) + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  node_rank_candidates_gap(unknown, fracs + base, cols + base, L, floors + base, s,
                           order_store.data(), 0, 0);
  std::vector<int32_t> order(unknown);
  {
    const int32_t* words = reinterpret_cast<const int32_t*>(order_store.data());
    for (int32_t p = 0; p < unknown; ++p) order[p] = base + words[p];
  }
  const int32_t K = std::min(unknown, kVisitFloor);
  const bool basis_ok = s->no_basis == 0 && SearchLp(s->model).get_basis(colstat.data(),
                                                       rowstat.data()) == QVERR_OK;
  auto reload_basis = [&]() {
    if (basis_ok) SearchLp(s->model).load_basis(colstat.data(), rowstat.data());
  };
  bool lp_changed = false;

  // 5.4 The trials' work areas, made by the first tried candidate.
  std::vector<int32_t> bounds_buffer, list_area, int_area, cand_marks, implied_index,
      implied_pairs, graph_work;
  bool areas = false;

  const int32_t incumbents_before = s->incumbent_count;
  int32_t visited = 0, tried = 0, removed = 0;
  // Closes the open candidates whose bounds a recorded change settled.
  auto close_settled = [&]() {
    for (int32_t i = 0; i < n; ++i) {
      if (cols[i] < 0) continue;
      const int32_t q = ip.col_to_int[cols[i]];
      const bool gone =
          at_root ? s->col_lower[cols[i]] == s->col_upper[cols[i]]
                  : (ip.int_lower[q] == ip.int_upper[q] || floors[i] < ip.int_lower[q] ||
                     floors[i] >= ip.int_upper[q]);
      if (gone) {
        remove_candidate(cols, i);
        ++removed;
      }
    }
  };
  // A proof that the node has no point: every candidate goes, so the caller
  // solves the node again and finds it.
  auto node_is_empty = [&]() {
    for (int32_t i = 0; i < n; ++i)
      if (cols[i] >= 0) {
        remove_candidate(cols, i);
        ++removed;
      }
  };
  const bool graph_fixings = (s->prelevel_tree & MIPPRE_LEVEL_GUB) != 0;

  bool end = false;
  for (int32_t pos = 0; pos < unknown && !end; ++pos) {
    // 5.2
    if (tried > kTriedFloor && visited >= K) break;
    if (lp_changed) {
      reload_basis();
      lp_changed = false;
    }
    const int32_t i = order[pos];
    ++visited;
    // 5.3
    if (cols[i] < 0) continue;
    const int32_t j = cols[i];
    const int32_t q = ip.col_to_int[j];
    const uint8_t fl = ip.int_flags != nullptr ? ip.int_flags[q] : 0;
    if ((fl & IP_FLAG_PC_UP_SEEN) && (fl & IP_FLAG_PC_DOWN_SEEN)) continue;
    const double f = fracs[i];
    const double af = std::fabs(f);
    if (!(std::min(af, 1.0 - af) > kMinFraction)) continue;
    if (!(std::min(ip.pc_down[q] * static_cast<float>(af),
                   ip.pc_up[q] * static_cast<float>(1.0 - af)) > 0.1f * one_pct))
      continue;
    ++tried;
    if (!areas) {
      try {
        bounds_buffer.resize(static_cast<size_t>(2 * nint));
        list_area.resize(static_cast<size_t>(2 * ncols + nint));
        int_area.resize(static_cast<size_t>(2 * nint));
        cand_marks.assign(static_cast<size_t>(nint), 0);
        implied_index.resize(static_cast<size_t>(nint));
        implied_pairs.resize(static_cast<size_t>(2 * nint));
        graph_work.resize(static_cast<size_t>(2 * ncols + nint));
      } catch (const std::bad_alloc&) {
        break;
      }
      for (int32_t c = 0; c < n; ++c)
        if (cols[c] >= 0) cand_marks[ip.col_to_int[cols[c]]] = 1 + c;
      areas = true;
    }
    // 5.5 The order of the two children.
    const int32_t p = floors[i];
    const bool plain = f > 0 || p == ip.int_lower[q];
    const int32_t down_value = plain ? p : p - 1;
    const int32_t up_value = plain ? p + 1 : p;
    int32_t implied_count = 0;
    bool closed = false, end_after = false;
    int32_t sides_done = 0;
    // A closed first side whose fixing waits for the other side: a column
    // open on the remaining side could be walked one unit per re-solve.
    bool held = false;
    for (int32_t pass = 0; pass < 2 && !closed && !end; ++pass) {
      const bool is_down = plain ? pass == 0 : pass == 1;
      const int32_t value = is_down ? down_value : up_value;
      // 5.6 The trial.
      double obj = 0.0, dist = 0.0;
      int32_t nfrac = 0, solved = 0, propagated = 0, probe = 0, fixed = 0, integral = 0;
      int err = 0;
      const int result = node_sb_trial(
          s, j, value, is_down ? 1 : 0, &obj, bounds_buffer.data(), &nfrac, &solved, &err,
          list_area.data(), int_area.data(), &propagated, at_root ? 1 : 0, &probe,
          &implied_count, implied_index.data(), implied_pairs.data(), cand_marks.data(), &fixed,
          &integral, &dist, floors, fracs, pass == 0);
      lp_changed = true;
      if (err != 0) {
        *error = err;
        *stop = 1;
        end = true;
        break;
      }
      if (result == -3 || result == -4) {
        end = true;
        break;
      }
      if (result == -2 || result == 2) continue;
      ++sides_done;
      bool side_closed = result == -1;
      if (result == 1) {
        int ierr = 0;
        // The point is a child's, not the node's: no node is fathomed with it.
        bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, -1, 1, 0, 0, s->time_limit,
                            &ierr, 8);
        if (ierr != 0) {
          *error = ierr;
          end = true;
          break;
        }
        if (s->incumbent_count > incumbents_before) end_after = true;
        // Closed only when the cutoff now covers the child: a point that was
        // not taken leaves its side open.
        side_closed = sm * obj >= s->cutoff;
      }
      if (result == 0) {
        if (target && sm * obj > s->cutoff) {
          side_closed = true;
        } else {
          // 5.7 Interpolation toward the target.
          if (target && *permission != 0 && usable && f > 0 &&
              s->rel_opt_tol * 100 * std::fabs(L) + sm * L < sm * obj) {
            const double X = s->status == BNB_HAS_INCUMBENT ? s->cutoff * sm : s->cutoff_obj;
            const double ratio = (X - L) / (obj - L);
            if (std::isfinite(ratio) && ratio >= 0.0 && ratio < 1.0) {
              int32_t nb = 0;
              const int32_t lower_side =
                  node_sb_interpolated_bound(s, is_down, p, f, ratio, q, &nb);
              if (lower_side >= 0) {
                const int rc = node_sb_record_change(s, *node, j, lower_side, nb,
                                                     graph_work.data(), graph_fixings);
                if (rc == QVERR_NO_MEMORY) {
                  *error = rc;
                  end = true;
                  break;
                }
                if (rc < 0) {
                  node_is_empty();
                  end = true;
                  break;
                }
                if (ip.int_lower[q] > p || ip.int_upper[q] <= p ||
                    ip.int_lower[q] == ip.int_upper[q]) {
                  remove_candidate(cols, i);
                  ++removed;
                  closed = true;
                }
              }
            }
          }
          // 5.8 The side's pseudo-cost: the bound rise per unit of the
          // fraction its child would keep, the unit the tree learns in.
          const double Z = std::max(sm * obj - z, 0.0);
          const double d = node_child_fraction(f, p, ip.int_lower[q], is_down ? 0 : 1);
          float* pc = is_down ? ip.pc_down : ip.pc_up;
          pc[q] = static_cast<float>(std::min(Z / std::max(d, 1e-5), BNB_PC_CAP));
          if (ip.int_flags != nullptr)
            ip.int_flags[q] |= is_down ? IP_FLAG_PC_DOWN_SEEN : IP_FLAG_PC_UP_SEEN;
          if (lp.has_nonlinear == 0) {
            reload_basis();
            lp_changed = false;
          }
        }
      }
      if (closed) break;
      // 5.9 A closed child fixes the column to the other side.
      const bool open_ray = is_down ? ip.int_upper[q] >= BB_INT_UP_INFINITE
                                    : ip.int_lower[q] < BB_INT_LO_FINITE;
      if (side_closed && open_ray && !held) {
        if (pass == 0) held = true;
        side_closed = false;
      }
      if (held && pass == 1 && !side_closed) held = false;
      if (!side_closed) continue;
      *permission = 0;
      int rc = 0;
      if (held) {
        // Both sides closed: the bounds cross and the caller's re-solve ends
        // the node.
        rc = node_sb_record_change(s, *node, j, 1, up_value, graph_work.data(), graph_fixings);
        if (rc == 0)
          rc = node_sb_record_change(s, *node, j, 0, down_value, graph_work.data(),
                                     graph_fixings);
      } else {
        rc = is_down ? node_sb_record_change(s, *node, j, 1, up_value, graph_work.data(),
                                             graph_fixings)
                     : node_sb_record_change(s, *node, j, 0, down_value, graph_work.data(),
                                             graph_fixings);
      }
      lp_changed = true;
      remove_candidate(cols, i);
      ++removed;
      closed = true;
      if (rc == QVERR_NO_MEMORY) {
        *error = rc;
        end = true;
      } else if (rc < 0 || held) {
        node_is_empty();
        end = true;
      } else {
        close_settled();
      }
    }
    // 5.10 Bounds both sides imply.
    if (!end && !closed && sides_done == 2 && implied_count > 0) {
      int err = 0;
      const int32_t r =
          node_tighten_int_bounds(s, implied_count, implied_index.data(), implied_pairs.data(),
                                  *node, graph_work.data(), &err);
      lp_changed = true;
      if (err != 0) {
        *error = err;
        end = true;
      } else if (r < 0) {
        node_is_empty();
        end = true;
      } else if (r > 0) {
        close_settled();
      }
    }
    // 5.11
    if (end_after || penalty_stop || *stop != 0 || removed > kRemovedMax) end = true;
  }
  // 6. The node's basis back.
  if (lp_changed) reload_basis();
}

// Squeezes the removed candidates out of the three arrays; the survivors
// keep their order.
int32_t squeeze(int32_t n, int32_t* cols, double* fracs, int32_t* floors) {
  int32_t w = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (cols[i] < 0) continue;
    cols[w] = cols[i];
    fracs[w] = fracs[i];
    floors[w] = floors[i];
    ++w;
  }
  return w;
}

}  // namespace

int32_t node_select_branch_candidate(BnbState* state, int32_t* count, int32_t* cols,
                                     double* fracs, int32_t* floors, int32_t* int_work,
                                     double* f64_work, int32_t* node, int* error,
                                     int32_t* permission, int32_t int_work_len,
                                     int32_t f64_work_len, int32_t* stop) {
  const int32_t n = *count;
  const double sm = state->lp.sense_mult;
  const double L = state->snapshot.objective;
  const double V = std::fabs(sm * L - state->cutoff);
  const double T1 = std::min(0.99 * V, 0.01 * (std::fabs(L) + 1.0));
  const double T2 = std::min(V, std::fabs(L) + 1.0);

  // The value of the node the gap is measured from.
  double z = state->best_bound;
  const BnbNode* rec = node != nullptr ? node_at(&state->pool, *node) : nullptr;
  if (rec != nullptr) {
    z = rec->bound;
    if (state->ntrees > 0)
      z += bnb_multitree_bound_sum(state, state->current_tree);
  }

  // 1. Candidates without both pseudo-costs go to the end of the class.
  int32_t unknown = 0;
  node_score_candidates_gap(n, cols, &unknown, z, fracs, floors, state);

  // 2. Everything known under rule 2: the most fractional candidate.
  if (unknown == 0 && state->branch_rule == 2) {
    int32_t a, b;
    return node_pick_candidate_by_rule(n, cols, fracs, floors, L, state, &a, &b,
                                       rec != nullptr ? rec->depth : 0);
  }

  // 3. The penalty pick, kept when the pseudo-costs promise a change.
  bool penalty_stop = false;
  if (state->nonlinear == 0 && state->branch_rule <= 2 && state->ip.pc_up != nullptr) {
    const int32_t c =
        node_select_by_penalties(state, n, cols, T1, floors, fracs, state->ip.pc_down,
                                 state->ip.pc_up, int_work, f64_work, int_work_len, f64_work_len);
    penalty_stop = c == -3;
    if (c >= 0) {
      const int32_t k = state->ip.col_to_int[cols[c]];
      const float a = std::fabs(static_cast<float>(fracs[c]));
      const double D = static_cast<double>(state->ip.pc_down[k] * a);
      const double U = static_cast<double>(state->ip.pc_up[k] * (1.0f - a));
      const bool target = state->status == BNB_HAS_INCUMBENT || state->use_cutoff_obj > 0;
      if (T1 < std::min(D, U) || (target && T2 < std::max(D, U))) return c;
    }
  }

  // 4. Nothing to learn, or no node to learn at.
  if (node == nullptr || unknown == 0 || n < 2) return -1;

  // 5. Learning the unknown pseudo-costs by strong branching.
  if (state->ip.pc_up == nullptr || state->ip.pc_down == nullptr) return -1;
  learn_by_strong_branching(state, n, cols, fracs, floors, unknown, node, error, permission,
                            stop, z, L, penalty_stop);
  // 6. The removed candidates leave the class.
  *count = squeeze(n, cols, fracs, floors);
  return -1;
}
