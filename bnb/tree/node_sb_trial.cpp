// One strong-branching trial: a side of a candidate imposed at the current
// node as a temporary record, propagated, its LP solved under an allowance,
// the outcome classified and reported, and then everything put back as it
// was: integer bounds with their activity sums, the working model's bounds,
// the temporary records and their entries. At a root a binary candidate's
// trial also learns: reduced-cost fixings from the trial LP and the
// implications they show, kept in the conflict graph.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bnbgraph.h"
#include "quorv.h"

namespace {

// Edges the conflict graph is made with when the trial learns the first one.
constexpr int32_t kGraphEdges = 1024;
// Probe fixings followed by a re-solve before the trial stops asking.
constexpr int32_t kProbeRounds = 100;
// LP iterations up to which violated pool cuts are looked for.
constexpr int32_t kReactivateIterations = 1001;

bool solved_status(int st) { return st == 1 || st == 2 || st == BNB_RELAX_DOUBTFUL; }

// Everything a trial may touch, taken before its first change, and the
// trial's bound scratch: one block of integers and one of doubles, so that
// a trial (tens of thousands per search) allocates twice instead of seven
// times.
struct EntryCopy {
  std::vector<int32_t> ints;
  std::vector<double> reals;
  const int32_t* lo = nullptr;  // integer bounds
  const int32_t* up = nullptr;
  const double* mlo = nullptr;  // working model bounds
  const double* mup = nullptr;
  const double* clo = nullptr;  // working bounds of the search
  const double* cup = nullptr;
  double* values = nullptr;     // scratch of max(n, nint) + 1 for the bound pushes
  uint8_t flags = 0;            // the candidate's integer flags
};

// Sizes the blocks; the scratch is zero, as a fresh vector would be.
void size_entry_copy(const BnbState* s, EntryCopy* e) {
  const size_t nint = static_cast<size_t>(s->ip.nint), n = static_cast<size_t>(s->lp.ncols);
  e->ints.assign(2 * nint, 0);
  e->reals.assign(4 * n + std::max(n, nint) + 1, 0.0);
  e->values = e->reals.data() + 4 * n;
}

void take_entry_copy(BnbState* s, int32_t k, EntryCopy* e) {
  const int32_t nint = s->ip.nint, n = s->lp.ncols;
  int32_t* ints = e->ints.data();
  double* reals = e->reals.data();
  std::copy(s->ip.int_lower, s->ip.int_lower + nint, ints);
  std::copy(s->ip.int_upper, s->ip.int_upper + nint, ints + nint);
  std::copy(s->model->lower, s->model->lower + n, reals);
  std::copy(s->model->upper, s->model->upper + n, reals + n);
  std::copy(s->col_lower, s->col_lower + n, reals + 2 * n);
  std::copy(s->col_upper, s->col_upper + n, reals + 3 * n);
  e->lo = ints;
  e->up = ints + nint;
  e->mlo = reals;
  e->mup = reals + n;
  e->clo = reals + 2 * n;
  e->cup = reals + 3 * n;
  if (s->ip.int_flags != nullptr) e->flags = s->ip.int_flags[k];
}

// Puts back whatever the undo of the records and the buffer restore left
// different from the entry copy.
void restore_entry_copy(BnbState* s, int32_t k, const EntryCopy& e) {
  bandb_restore_int_bounds(s, e.lo, e.up, 1);
  const int32_t n = s->lp.ncols;
  for (int32_t j = 0; j < n; ++j) {
    int32_t c = j;
    if (s->model->lower[j] != e.mlo[j]) bnb_modify_lower_bounds(s, 1, &c, &e.mlo[j]);
    if (s->model->upper[j] != e.mup[j]) bnb_modify_upper_bounds(s, 1, &c, &e.mup[j]);
  }
  std::copy(e.clo, e.clo + n, s->col_lower);
  std::copy(e.cup, e.cup + n, s->col_upper);
  if (s->ip.int_flags != nullptr) s->ip.int_flags[k] = e.flags;
}

bool in_current_tree(const BnbState* s, int32_t j) {
  return s->ntrees == 0 || s->current_tree < 0 || s->col_tree == nullptr ||
         s->col_tree[j] == s->current_tree + 1;
}

// The deadline of a trial below the root, with *own set when it is the
// trial's own rather than the search's limit.
int32_t trial_deadline(const BnbState* s, int32_t* own) {
  const int32_t t = timer_hundredths(s->root_lp_time);
  int32_t allowance;
  if (s->lp.has_nonlinear == 0) {
    allowance = (2 * t + 100) / 100;
    const int32_t m = s->lp.nrows;
    const int32_t cuts = bandb_cut_count(s);
    if (s->root_lp_time.seconds < 5 && m != 0 && cuts > m) {
      if (allowance < 11) {
        const int64_t f = std::min<int64_t>(int64_t{m} * (int64_t{m} + cuts), 4);
        allowance = static_cast<int32_t>(allowance * f);
      } else {
        allowance *= 2;
      }
    }
  } else {
    allowance = (3 * t + 100) / 100;
  }
  const int32_t d = bandb_deadline(s, s->time_limit, allowance);
  *own = s->time_limit < 0 || d < s->time_limit;
  return *own ? d : s->time_limit;
}

// Distance from a candidate's value before the trial to the integer x'
// reached, from its integer part p and signed fractional part f.
double distance_to(double xp, int32_t p, double f) {
  if (f > 0) return xp <= p ? f : 1.0 - f;
  return xp >= p ? std::fabs(f) : 1.0 - std::fabs(f);
}

// Row marks of the candidate for the learning step: +-1 for the rows that
// forbid a second member, +-2 for plant-location rows where the candidate's
// coefficient is small.
void mark_candidate_rows(const BnbState* s, int32_t column, std::vector<int8_t>* marks) {
  const LMatrix* C = s->lp.col_matrix;
  if (C == nullptr || column >= C->nvec) return;
  for (int32_t q = C->start[column]; q < C->start[column + 1]; ++q) {
    const int32_t r = C->index[q] < 0 ? ~C->index[q] : C->index[q];
    if (r < 0 || r >= s->lp.nrows) continue;
    const uint8_t cls = s->lp.row_type[r];
    const double a = C->value[q];
    const double dir =
        (cls == RC_GUB_REV || cls == RC_PLANTLOC_REV || s->lp.row_sense[r] < 0) ? -1.0 : 1.0;
    const int8_t sign = a * dir > 0 ? 1 : -1;
    if (cls == RC_GUB || cls == RC_GUB_REV) {
      (*marks)[r] = sign;
    } else if (cls == RC_PLANTLOC || cls == RC_PLANTLOC_REV) {
      (*marks)[r] = static_cast<int8_t>(std::fabs(a) > 1.5 ? sign : 2 * sign);
    } else if (cls == RC_KNAP_ONE && std::fabs(a) > 1.5) {
      (*marks)[r] = sign;
    }
  }
}

// Whether a row of column i argues against learning the implication on
// this side (up: the candidate raised).
bool rows_conflict(const BnbState* s, int32_t i, bool up, const std::vector<int8_t>& marks) {
  const LMatrix* C = s->lp.col_matrix;
  if (C == nullptr || i >= C->nvec) return false;
  const int8_t one = up ? 1 : -1;
  for (int32_t q = C->start[i]; q < C->start[i + 1]; ++q) {
    const int32_t r = C->index[q] < 0 ? ~C->index[q] : C->index[q];
    if (r < 0 || r >= s->lp.nrows) continue;
    if (marks[r] == one || (marks[r] == 2 * one && std::fabs(C->value[q]) > 1.5)) return true;
  }
  return false;
}

// Fixes integer index k at value v (activity sums follow).
void fix_int(BnbState* s, int32_t k, int32_t v) {
  const int32_t j = s->ip.int_list[k];
  if (s->ip.int_lower[k] != v) {
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], v);
    s->ip.int_lower[k] = v;
  }
  if (s->ip.int_upper[k] != v) {
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], v);
    s->ip.int_upper[k] = v;
  }
}

}  // namespace

int32_t node_sb_probe_binary(BnbState* state, int32_t column, int32_t status,
                             int32_t* list_area, int32_t* int_area, int32_t side,
                             int32_t* probe_out) {
  (void)status;
  (void)list_area;
  BnbState* s = state;
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
  const int32_t kc = s->ip.col_to_int[column];
  if (kc < 0 || int_area == nullptr) return 0;
  const int32_t* before_lo = int_area;
  const int32_t* before_up = int_area + nint;
  const double sm = s->lp.sense_mult;
  // The side the candidate took: up when its lower bound was raised.
  const bool up = s->ip.int_lower[kc] > before_lo[kc];

  // 1. The fixing fraction.
  double phi = 0.0, g = 0.0;
  const bool target = s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj != 0;
  const bool usable_model = s->lp.has_nonlinear == 0 || s->lp.nlp_convex != 0;
  if (target && usable_model && (side == 1 || side == 2) && s->lp_pinfeas <= 10 * s->feas_tol &&
      s->lp_dinfeas <= 10 * s->feas_tol) {
    double T;
    if (s->status == BNB_HAS_INCUMBENT)
      T = sm * (s->use_cutoff_obj != 0 ? std::min(s->cutoff, s->cutoff_obj * sm) : s->cutoff);
    else
      T = s->cutoff_obj;
    double obj = 0.0;
    if (SearchLp(s->model).objective(&obj) == QVERR_OK) {
      g = std::fabs(T - obj);
      phi = bandb_gap_fraction(g / (std::fabs(T) + 1.0));
      if (s->lp.has_nonlinear != 0) phi -= 0.2;
      phi = std::min(phi, s->redcostfix_cutoff);
      if (!(phi > 0)) phi = 0.0;
    }
  }
  const double tau = std::min(std::sqrt(std::max(s->obj_norm / (n + 1), 1.0)) * 1e-5, 0.1);
  const double allowance = g + tau * std::max(g, 1.0);

  // 2. The candidate's rows.
  std::vector<int8_t> marks(static_cast<size_t>(std::max(m, 0)), 0);
  mark_candidate_rows(s, column, &marks);
  std::vector<uint8_t> col_marked(static_cast<size_t>(n), 0);
  {
    const LMatrix* R = s->lp.row_matrix;
    if (R != nullptr)
      for (int32_t r = 0; r < m && r < R->nvec; ++r) {
        if (marks[r] == 0) continue;
        for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
          const int32_t j = R->index[q] < 0 ? ~R->index[q] : R->index[q];
          if (j >= 0 && j < n) col_marked[j] = 1;
        }
      }
  }

  // 3. Reduced-cost fixing from the trial LP.
  int32_t fixed = 0;
  std::vector<uint8_t> by_rc(static_cast<size_t>(nint), 0);
  if (phi > 0) {
    std::vector<double> d(n), x(n);
    if (SearchLp(s->model).reduced_costs(d.data()) == QVERR_OK &&
        SearchLp(s->model).primal(x.data()) == QVERR_OK) {
      const SemicontList& sc = s->semicont;
      for (int32_t e = 0; e < sc.count; ++e) {
        const SemicontPair& pr = sc.pairs[e];
        const int32_t ky = s->ip.col_to_int[pr.binary];
        const int32_t xc = pr.column;
        if (ky < 0 || pr.binary == column || xc == column) continue;
        if (s->col_lower[pr.binary] != 0.0 || s->col_upper[pr.binary] != 1.0) continue;
        if (s->col_lower[xc] != 0.0 || s->col_lower[xc] == s->col_upper[xc]) continue;
        if (s->ip.int_lower[ky] == s->ip.int_upper[ky]) continue;
        if (col_marked[pr.binary] || col_marked[xc] || !in_current_tree(s, pr.binary)) continue;
        const double dx = d[xc];
        if (sm * dx < 0 && s->col_upper[xc] < BB_INF &&
            std::fabs(dx) * s->col_upper[xc] * phi > allowance) {
          fix_int(s, ky, 1);
          by_rc[ky] = 1;
          ++fixed;
        } else if (sm * dx > 0 && std::fabs(dx) * pr.ratio * phi > allowance) {
          fix_int(s, ky, 0);
          by_rc[ky] = 1;
          ++fixed;
        }
      }
      const double near = 10 * s->feas_tol;
      for (int32_t k = 0; k < nint; ++k) {
        const int32_t j = s->ip.int_list[k];
        if (j == column || col_marked[j] || !in_current_tree(s, j)) continue;
        if (s->col_lower[j] == s->col_upper[j]) continue;
        if (s->ip.int_lower[k] == s->ip.int_upper[k]) continue;
        if (!(std::fabs(d[j]) * phi > allowance)) continue;
        const int32_t lo = s->ip.int_lower[k], hi = s->ip.int_upper[k];
        if (hi < BB_INT_UP_INFINITE && std::fabs(x[j] - hi) <= near) {
          fix_int(s, k, hi);
        } else if (lo >= BB_INT_LO_FINITE && std::fabs(x[j] - lo) <= near) {
          fix_int(s, k, lo);
        } else {
          continue;
        }
        by_rc[k] = 1;
        ++fixed;
      }
    }
  }

  // 4. Implications learnt: the candidate's literal of this side against the
  // literal of the value each newly fixed binary did not take. Only binary
  // columns have literals; a general integer fixed at a bound says nothing
  // the graph could hold.
  // The trial's fixings hold inside the node's subtree only; the graph is
  // read everywhere (clique cuts, graph fixings), so only the root learns.
  const int32_t lit_c = up ? column : column + n;
  // The candidate needs literals of its own too: a general integer's side
  // is no literal the graph could hold.
  const bool learn = s->current_node == s->root_node && before_lo[kc] == 0 && before_up[kc] == 1;
  for (int32_t k = 0; k < nint && learn; ++k) {
    if (k == kc) continue;
    if (before_lo[k] != 0 || before_up[k] != 1) continue;
    if (s->ip.int_lower[k] != s->ip.int_upper[k]) continue;
    const int32_t j = s->ip.int_list[k];
    if (rows_conflict(s, j, up, marks)) continue;
    if (s->conflict_graph == nullptr) {
      s->conflict_graph = bnbgraph_create(n, kGraphEdges);
      if (s->conflict_graph == nullptr) break;
    }
    const int32_t v = s->ip.int_lower[k];
    const int32_t lit_other = v == 1 ? j + n : j;
    bnbgraph_add_edge(s->conflict_graph, lit_c, lit_other, 1, 0);
  }
  (void)by_rc;

  // 5. Rows open through one term are not tightened. Their slack on the
  // closed side says nothing about the open term: moving the slack into the
  // candidate's coefficient and the right-hand side (x_c + 2t + y <= 5 with
  // y >= 0 unbounded, slack 3 when x_c = 0, becoming -2x_c + 2t + y <= 2)
  // cuts off feasible points (x_c = t = 0, y = 5). Nothing changes and
  // probe_out stays 0.
  if (probe_out != nullptr) *probe_out = 0;
  return fixed;
}

int node_sb_trial(BnbState* state, int32_t column, int32_t value, int32_t side,
                  double* objective_out, int32_t* bounds_buffer, int32_t* nfrac_out,
                  int32_t* solved_out, int* error_out, int32_t* list_area, int32_t* int_area,
                  int32_t* propagated_out, int32_t at_root, int32_t* probe_out,
                  int32_t* implied_count, int32_t* implied_index, int32_t* implied_pairs,
                  int32_t* cand_marks, int32_t* fixed_out, int32_t* integral_out,
                  double* distance_out, const int32_t* floors, const double* fracs,
                  int32_t first_side) {
  BnbState* s = state;
  BbIpData& ip = s->ip;
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = ip.nint;

  // 1. Outputs, pending bounds, the candidate.
  *objective_out = 0.0;
  *nfrac_out = 0;
  *solved_out = 0;
  *error_out = 0;
  *propagated_out = 0;
  if (probe_out != nullptr) *probe_out = 0;
  if (fixed_out != nullptr) *fixed_out = 0;
  if (integral_out != nullptr) *integral_out = 0;
  if (distance_out != nullptr) *distance_out = 0.0;
  EntryCopy entry;
  size_entry_copy(s, &entry);
  double* values = entry.values;
  node_push_bounds_to_lp(s, values);
  const int32_t k = column >= 0 && column < n ? ip.col_to_int[column] : -1;
  if (k < 0) {
    if (implied_pairs != nullptr && implied_count != nullptr) *implied_count = 0;
    return -2;
  }
  take_entry_copy(s, k, &entry);

  // 2. Temporary records and the linking-row bound.
  std::vector<int32_t> records;
  int status = 0;
  bool failed = false;
  for (int32_t pass = 0; pass < 2 && !failed; ++pass) {
    const bool lower_side = pass == 0;
    if (lower_side && side == 1) continue;
    if (!lower_side && side == 0) continue;
    const int32_t current = lower_side ? ip.int_lower[k] : ip.int_upper[k];
    if (value == current) continue;
    int32_t r = -1;
    if (node_add_bound_child(-1, lower_side ? 0 : 1, column, value, s, &r, 0, 0, 1, 0) != 0) {
      failed = true;
      break;
    }
    records.push_back(r);
  }
  int32_t linked = -1, linked_upper = 0;
  if (!failed && (side == 0 || side == 1))
    node_bound_linked_column(s, column, side == 0 ? 1 : 0, &linked, &linked_upper);

  auto restore_all = [&]() {
    if (linked >= 0) node_unbound_column(s, linked, linked_upper);
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      node_undo_node_changes(*it, s, 0, 0, 1);
      node_release(&s->pool, node_at(&s->pool, *it));
    }
    records.clear();
    restore_entry_copy(s, k, entry);
  };

  if (failed) {
    restore_all();
    if (implied_pairs != nullptr && implied_count != nullptr) *implied_count = 0;
    *error_out = QVERR_NO_MEMORY;
    return -3;
  }

  // 3. Propagation of the rows; crossing bounds of the candidate itself
  // (a candidate at one of its bounds) close the side at once.
  bool infeasible = ip.int_lower[k] > ip.int_upper[k];
  if (!infeasible &&
      bandb_propagate_rows(s, &s->lp, s->feas_tol, s->zero_tol, 0, s->col_lower, s->col_upper) <
          0)
    infeasible = true;

  // 4. The allowance.
  int32_t own = 0;
  const int32_t deadline = at_root != 0 ? s->time_limit : trial_deadline(s, &own);

  // 5. Fixing propagation and reduced-cost tightening.
  std::copy(ip.int_lower, ip.int_lower + nint, bounds_buffer);
  std::copy(ip.int_upper, ip.int_upper + nint, bounds_buffer + nint);
  bool changed = !records.empty();
  const int32_t list_cap = list_area != nullptr ? 2 * n + nint : 0;
  if (!infeasible) *propagated_out = 1;
  if (!infeasible) {
    int32_t count = 0;
    const int r = bandb_fix_and_propagate(s, &count, list_area, list_cap, column, bounds_buffer,
                                          bounds_buffer + nint, s->col_lower, s->col_upper);
    if (r < 0) infeasible = true;
    if (r > 0 || count > 0) changed = true;
    // The kept root reduced costs do not tighten a trial: the bound they give
    // with the kept offset closed sides that held the optimum of seeded
    // models, and a wrongly closed side fixes its column for the subtree.
    if (!infeasible && changed &&
        bandb_propagate_rows(s, &s->lp, s->feas_tol, s->zero_tol, 0, s->col_lower,
                             s->col_upper) < 0)
      infeasible = true;
  }

  // 6. The solve, with the cut reactivation and, at a root, the probe.
  LpSnapshot snap{};
  bool have_snap = false;
  if (infeasible) {
    status = BNB_RELAX_INFEASIBLE;
  } else {
    const bool binary = s->col_lower[column] == 0.0 && s->col_upper[column] == 1.0;
    for (int32_t round = 0; round <= kProbeRounds; ++round) {
      if (changed)
        tklsknap_restore_integer_bounds(s, entry.lo, entry.up, ip.int_lower,
                                        ip.int_upper);
      const int32_t sim_before = s->sim_iter, bar_before = s->bar_iter;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &status, deadline, 12, values, 1, &doubtful, 1);
      if (list_area != nullptr && s->bar_iter == bar_before &&
          (s->is_sub_mip == 0 || s->inner_search == 0) &&
          s->sim_iter - sim_before < kReactivateIterations && s->lp.has_nonlinear == 0 &&
          solved_status(status)) {
        std::vector<double> x(n);
        if (SearchLp(s->model).primal(x.data()) == QVERR_OK) {
          int rc = 0;
          int32_t pool = 0;
          cutpool_get_count(s->model, &pool, nullptr);
          std::vector<int32_t> listed(static_cast<size_t>(pool) + 1);
          if (divbandb_reactivate_violated_cuts(s, x.data(), &rc, listed.data(), pool) > 0 &&
              rc == 0)
            bandb_solve_relaxation(s, &status, deadline, 12, values, 1, &doubtful, 1);
        }
      }
      *solved_out = 1;
      if (at_root == 0 || !binary || list_area == nullptr || int_area == nullptr) break;
      if (!(solved_status(status) || changed)) break;
      std::copy(entry.lo, entry.lo + nint, int_area);
      std::copy(entry.up, entry.up + nint, int_area + nint);
      const int32_t fixed =
          node_sb_probe_binary(s, column, status, list_area, int_area, side, probe_out);
      if (fixed <= 0) break;
      int32_t count = 0;
      if (bandb_fix_and_propagate(s, &count, list_area, list_cap, -1, bounds_buffer,
                                  bounds_buffer + nint, s->col_lower, s->col_upper) < 0) {
        status = BNB_RELAX_INFEASIBLE;
        break;
      }
      changed = true;
    }
    if (solved_status(status)) {
      const int32_t sn = s->snapshot.x != nullptr ? s->snapshot.n : n;
      const int32_t sm_rows = s->snapshot.x != nullptr ? s->snapshot.m : m;
      if (lp_snapshot_alloc(&snap, sn, sm_rows, 0, 0) == QVERR_OK &&
          lp_snapshot_take(&snap, s->model, 0, nullptr) == QVERR_OK)
        have_snap = true;
    }
  }

  // 7. The implied bounds of this side.
  if (implied_pairs != nullptr && implied_count != nullptr) {
    const bool closed = status == BNB_RELAX_INFEASIBLE || status == BNB_RELAX_CUTOFF;
    if (linked >= 0 || !changed) {
      *implied_count = 0;
    } else if (first_side != 0) {
      int32_t c = 0;
      if (!closed)
        for (int32_t q = 0; q < nint; ++q) {
          if (q == k) continue;
          if (ip.int_lower[q] > entry.lo[q] || ip.int_upper[q] < entry.up[q]) {
            implied_index[c] = q;
            implied_pairs[2 * c] = ip.int_lower[q];
            implied_pairs[2 * c + 1] = ip.int_upper[q];
            ++c;
          }
        }
      *implied_count = c;
    } else if (!closed) {
      // A closed second side leaves the first side's bounds as they are:
      // they are all the node has left.
      int32_t c = 0;
      for (int32_t i = 0; i < *implied_count; ++i) {
        const int32_t q = implied_index[i];
        const int32_t lo = std::min(implied_pairs[2 * i], ip.int_lower[q]);
        const int32_t hi = std::max(implied_pairs[2 * i + 1], ip.int_upper[q]);
        if (lo > entry.lo[q] || hi < entry.up[q]) {
          implied_index[c] = q;
          implied_pairs[2 * c] = lo;
          implied_pairs[2 * c + 1] = hi;
          ++c;
        }
      }
      *implied_count = c;
    }
  }

  // 8. Other candidates the solved child fixed.
  if (solved_status(status) && cand_marks != nullptr && fixed_out != nullptr)
    for (int32_t q = 0; q < nint; ++q)
      if (q != k && cand_marks[q] != 0 && entry.lo[q] != entry.up[q] &&
          ip.int_lower[q] == ip.int_upper[q])
        ++*fixed_out;

  // 9. Everything back.
  bandb_restore_int_bounds(s, bounds_buffer, bounds_buffer + nint, 1);
  restore_all();

  // 10. The outcome.
  if (status == QVERR_ITER_LIMIT || status == QVERR_INTERRUPT) {
    lp_snapshot_free(&snap);
    *error_out = status;
    return 0;
  }
  if (status == QVERR_NO_MEMORY) {
    lp_snapshot_free(&snap);
    *error_out = QVERR_NO_MEMORY;
    return -3;
  }
  if (status == QVERR_TIME_LIMIT) {
    lp_snapshot_free(&snap);
    return own != 0 ? -4 : -3;
  }
  if (status == BNB_RELAX_INFEASIBLE || status == BNB_RELAX_CUTOFF) {
    lp_snapshot_free(&snap);
    // A bound that only the trial gave a linked column is no proof.
    return linked >= 0 ? -2 : -1;
  }
  if (!solved_status(status) || !have_snap) {
    lp_snapshot_free(&snap);
    return -2;
  }
  int err = 0;
  if (snap.pinfeas <= s->feas_tol) bandb_offer_solution(s, snap.x, 3, &err, s->time_limit, 1);
  *objective_out = snap.objective;
  *nfrac_out = bbipdata_count_fractional(&ip, snap.x, s->int_tol, s->rel_int_tol);
  if (*nfrac_out > 0 || snap.pinfeas > s->feas_tol) {
    if (cand_marks != nullptr && floors != nullptr && fracs != nullptr)
      for (int32_t q = 0; q < nint; ++q) {
        if (cand_marks[q] == 0 || ip.int_lower[q] == ip.int_upper[q]) continue;
        const double xp = snap.x[ip.int_list[q]];
        const double fp = std::fabs(xp - std::trunc(xp));
        if (!(std::min(fp, 1.0 - fp) < s->int_tol)) continue;
        const int32_t pos = cand_marks[q] - 1;
        if (integral_out != nullptr) ++*integral_out;
        if (distance_out != nullptr) *distance_out += distance_to(xp, floors[pos], fracs[pos]);
      }
    if (list_area != nullptr && int_area != nullptr) {
      const int32_t q = bbipdata_collect_fractional(&ip, snap.x, list_area, nullptr, nullptr,
                                                    s->int_tol, s->rel_int_tol);
      if (q > 0) {
        std::vector<double> work(
            static_cast<size_t>(2 * (n + std::max(m, s->model->numRows) + bandb_cut_count(s))) +
            1);
        std::vector<ScorePair> pairs(static_cast<size_t>(q) + 1);
        int found = 0;
        // The slacks are measured again: the model may hold more rows than
        // the snapshot's.
        bandb_check_candidate(s, snap.x, nullptr, snap.objective, q, 0, list_area, &found,
                              pairs.data(), work.data());
      }
    }
    lp_snapshot_free(&snap);
    return status == BNB_RELAX_DOUBTFUL ? 2 : 0;
  }
  // An integral feasible child: its point becomes the search's snapshot.
  s->snapshot.objective = snap.objective;
  if (s->snapshot.x != nullptr) std::copy(snap.x, snap.x + snap.n, s->snapshot.x);
  if (s->snapshot.slacks != nullptr && snap.slacks != nullptr)
    std::copy(snap.slacks, snap.slacks + snap.m, s->snapshot.slacks);
  s->snapshot.pinfeas = snap.pinfeas;
  s->snapshot.dinfeas = snap.dinfeas;
  lp_snapshot_free(&snap);
  return 1;
}
