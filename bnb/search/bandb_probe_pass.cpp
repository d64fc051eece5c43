// The probing pass: each candidate column is restricted to one side of its
// LP value, then to the other; the consequences are propagated in the
// working bounds and undone from the saved copies. A side that cannot hold
// fixes the column to the other side for good, bounds that both sides imply
// become the node's, a binary's implied fixings are learnt, slack rows give
// coefficient records (and, with a large enough dual, close the side), and
// permanent fixings of binaries are followed through the conflict graph and
// their set-packing rows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Continuous tightening rounds per probe.
constexpr int32_t kContinuousRounds = 4;
// Column flag: taken up by probing.
constexpr int16_t kProbed = 0x4;
// Probed columns between two looks at the clock.
constexpr int32_t kProbesPerTimeCheck = 8;

struct Pass {
  BnbState* s;
  const ProbePassWork& w;
  double gap;
  int32_t pass;
  int32_t dual_test;
  double fraction;
  double dual_tol;
  double slack_tol;
  double* lo;
  double* up;
  int32_t* il;
  int32_t* iu;
  int32_t result = 0;
  int32_t merge_count = 0;
  bool merged = false;
  std::vector<int32_t> literals;

  void set_ilo(int32_t c, int32_t k, int32_t v) {
    bblpdata_change_int_lower(&s->lp, c, il[k], v);
    il[k] = v;
  }
  void set_iup(int32_t c, int32_t k, int32_t v) {
    bblpdata_change_int_upper(&s->lp, c, iu[k], v);
    iu[k] = v;
  }

  // Working integer bounds back to the saved copies, column j last.
  void undo_ints(int32_t j) {
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t c = s->ip.int_list[k];
      if (c == j) continue;
      if (il[k] != w.saved_lower[k]) set_ilo(c, k, w.saved_lower[k]);
      if (iu[k] != w.saved_upper[k]) set_iup(c, k, w.saved_upper[k]);
    }
    undo_column(j);
  }
  void undo_column(int32_t j) {
    const int32_t k = s->ip.col_to_int[j];
    if (il[k] != w.saved_lower[k]) set_ilo(j, k, w.saved_lower[k]);
    if (iu[k] != w.saved_upper[k]) set_iup(j, k, w.saved_upper[k]);
  }

  void merge(int32_t j, int32_t record) {
    bandb_probe_merge(s, &merge_count, w.merge_list, w.merge_pairs, w.lo_copy, w.up_copy,
                      w.saved_lower, w.saved_upper, &result, j, record);
    if (record == 0) merged = true;
  }

  // A general integer's side that cannot hold: the other side for good.
  // `bound` is the probe's own bound (its lower bound for the up side).
  void close_general_side(int32_t j, int32_t k, bool up_side, int32_t bound) {
    if (up_side) {
      const int32_t v = bound - 1;
      w.saved_upper[k] = v;
      s->col_upper[j] = v;
      const double d = v;
      bnb_modify_upper_bounds(s, 1, &j, &d);
    } else {
      const int32_t v = bound + 1;
      w.saved_lower[k] = v;
      s->col_lower[j] = v;
      const double d = v;
      bnb_modify_lower_bounds(s, 1, &j, &d);
    }
    if (w.saved_lower[k] == w.saved_upper[k]) {
      ++s->fixed_int_count;
      ++s->fixed_int_count_recent;
    }
    ++result;
    *w.changed = 1;
  }

  // Implied-integer continuous columns rounded inward in the copies.
  void round_implied_integers() {
    const double itol = std::max(s->int_tol, 1e-6);
    const double ztol = std::max(s->feas_tol, 1e-8);
    for (int32_t c = 0; c < s->lp.ncols; ++c) {
      if (s->ip.col_to_int[c] >= 0 || !(s->lp.col_flags[c] & BB_COL_IMPLIED_INTEGRAL)) continue;
      if (w.lo_copy[c] == w.up_copy[c]) continue;
      const double l = w.lo_copy[c];
      if (l != s->col_lower[c] && l > BB_INT_LO_INFINITE) {
        const double r0 = l >= 0 ? std::floor(l) : std::floor(l + itol);
        const double nl = l >= r0 + ztol ? r0 + 1 : r0;
        if (nl > l) {
          bblpdata_change_lower(&s->lp, c, l, nl);
          w.lo_copy[c] = nl;
        }
      }
      const double u = w.up_copy[c];
      if (u != s->col_upper[c] && u < BB_INT_UP_INFINITE) {
        const double nu = bandb_implied_integer_upper(u, ztol);
        if (nu < u) {
          bblpdata_change_upper(&s->lp, c, u, nu);
          w.up_copy[c] = nu;
        }
      }
    }
  }

  // Steps after the probe's first consequences: fix-point propagation,
  // continuous rounds, reduced costs and the row check. Negative when the
  // probe cannot hold.
  int consequences(int32_t j, bool binary) {
    int32_t fixed = 0;
    int c = bandb_fix_and_propagate(s, &fixed, w.queue, w.queue_cap, j, w.saved_lower,
                                    w.saved_upper, lo, up);
    if (c < 0) return -1;
    if (w.lo_copy != nullptr) {
      bool any = false;
      for (int32_t r = 0; r < kContinuousRounds; ++r) {
        const int rc = bblpdata_tighten_column_bounds(
            &s->lp, w.lo_copy, w.up_copy, s->model->rhs, 0, 0.0, s->ip.col_to_int, il, iu, 0, 0,
            s->feas_tol, s->zero_tol, nullptr);
        if (rc < 0) return -1;
        if (rc == 0) break;
        c += rc;
        any = true;
        round_implied_integers();
      }
      if (binary || any) {
        const int r2 = bandb_fix_and_propagate(s, &fixed, w.queue, w.queue_cap, -1,
                                               w.saved_lower, w.saved_upper, lo, up);
        if (r2 < 0) return -1;
        c += r2;
      }
    }
    if (binary && s->root_rc_saved != 0 && s->root_rc_value != nullptr) {
      const int32_t r3 = bandb_node_redcost_tightening(s, s->root_rc_value, il,
                                                       s->root_rc_offset, iu, lo, up);
      if (r3 < 0) return -1;
      c += r3;
    }
    if (c > 0 && bandb_check_rows(s, &s->lp, binary ? w.row_marks : nullptr, s->feas_tol,
                                  s->zero_tol, lo, up) < 0)
      return -1;
    return 0;
  }

  // Rows the probe made slack: coefficient records, or with a large dual
  // the side closed (true).
  bool record_scan(int32_t j, bool up_side) {
    BbLpData& L = s->lp;
    const int32_t m = L.nrows;
    for (int32_t i = 0; i < m; ++i) {
      if (w.row_marks[i] == 0) continue;
      w.row_marks[i] = 0;
      if (L.row_flags[i] & BB_ROW_MAKE_EQUAL) continue;
      const int32_t sense = L.row_sense[i];
      if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
      if (L.row_type[i] == RC_REDUNDANT || *w.record_count >= BB_PROBE_RECORD_CAP) continue;
      auto redundant = [&](double* d) {
        if (sense == BB_SENSE_L && L.rhs_minus_max[i] > slack_tol &&
            L.max_finite[i] == L.row_nnz[i] - 1) {
          *d = L.rhs_minus_max[i];
          return true;
        }
        if (sense == BB_SENSE_G && L.rhs_minus_min[i] < -slack_tol &&
            L.min_finite[i] == L.row_nnz[i] - 1) {
          *d = L.rhs_minus_min[i];
          return true;
        }
        return false;
      };
      double d = 0;
      if ((L.row_flags[i] & BB_ROW_STALE) ||
          (!(L.row_flags[i] & BB_ROW_INTEGRAL) && redundant(&d)))
        bblpdata_recompute_row_from_model(s->model, &L, lo, up, s->ip.col_to_int, il, iu, i);
      if (!redundant(&d)) continue;
      if (dual_test != 0 && s->root_row_dual != nullptr) {
        // A slack of at least |d| costs |dual| times it against the root
        // LP; the side is closed only when that exceeds the gap.
        const double y = std::fabs(static_cast<double>(s->root_row_dual[i]));
        if (gap + std::max(gap, 1.0) * dual_tol < y * std::min(std::fabs(d), 1.0) * fraction) {
          bandb_fix_probed_column(s, j, up_side ? 1 : 0, w.saved_lower, w.saved_upper);
          ++result;
          *w.changed = 1;
          std::fill(w.row_marks, w.row_marks + m, 0);
          return true;
        }
      }
      const double da = up_side ? d : -d;
      const double db = up_side ? 0.0 : -d;
      if (da != 0.0 && w.record_index[i] == 0) {
        w.records[*w.record_count] = CoefChange{j, i, da, db};
        ++*w.record_count;
        w.record_index[i] = *w.record_count;
      }
    }
    return false;
  }

  void learn(int32_t j, int32_t nlit) {
    bandb_mark_probe_rows(s, w.row_marks, w.col_marks, literals.data(), j, nlit);
    bandb_learn_probe_implications(s, j, w.col_marks, w.row_marks);
    const int32_t n = s->lp.ncols;
    for (int32_t t = 0; t < nlit; ++t) {
      const int32_t L = literals[t];
      w.col_marks[L >= n ? L - n : L] = 0;
    }
    const QuorvModel* m = s->model;
    const int32_t begin = m->colStart[j];
    const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - begin;
    for (int32_t q = begin; q < begin + len; ++q) {
      const int32_t i = m->rowIndex[q];
      if (i >= 0 && i < s->lp.nrows) w.row_marks[i] = 0;
    }
  }

  // One probe of column j (integer index k); `v` is a general column's
  // branching value. Returns after the undo.
  void probe(int32_t j, int32_t k, bool binary, bool up_side, int32_t v) {
    const int32_t n = s->lp.ncols;
    int32_t bound = 0;
    if (binary) {
      if (up_side)
        set_ilo(j, k, iu[k]);
      else
        set_iup(j, k, il[k]);
    } else if (up_side) {
      bound = std::min(iu[k], v + 1);
      set_ilo(j, k, bound);
    } else {
      bound = std::max(il[k], v);
      set_iup(j, k, bound);
    }
    int32_t nlit = 0;
    if (binary && s->conflict_graph != nullptr && s->conflict_graph->n == n) {
      const int32_t literal = up_side ? j : j + n;
      int32_t cnt = 0;
      bnbgraph_list_neighbours(s->conflict_graph, literal, &cnt, nullptr);
      literals.resize(static_cast<size_t>(std::max(cnt, 1)));
      bnbgraph_list_neighbours(s->conflict_graph, literal, &cnt, literals.data());
      nlit = cnt;
    }
    const int r = bandb_probe_propagate(j, s, w.queue, w.lo_copy, w.up_copy, lo, up);
    bool early = r < 0;
    if (!early &&
        bandb_check_rows(s, &s->lp, w.row_marks, s->feas_tol, s->zero_tol, lo, up) < 0)
      early = true;
    if (early) {
      if (binary) {
        bandb_fix_probed_column(s, j, up_side ? 1 : 0, w.saved_lower, w.saved_upper);
        ++result;
        *w.changed = 1;
        if (r == 0) {
          undo_column(j);
        } else {
          undo_ints(j);
          int32_t none = 0;
          bandb_probe_merge(s, &none, nullptr, nullptr, w.lo_copy, w.up_copy, w.saved_lower,
                            w.saved_upper, &result, j, 0);
        }
        return;
      }
      close_general_side(j, k, up_side, bound);
      merge(j, up_side ? 1 : 0);
      undo_ints(j);
      return;
    }
    if (r == 0) {
      undo_column(j);
      return;
    }
    if (consequences(j, binary) < 0) {
      if (binary) {
        bandb_fix_probed_column(s, j, up_side ? 1 : 0, w.saved_lower, w.saved_upper);
        ++result;
        *w.changed = 1;
      } else {
        close_general_side(j, k, up_side, bound);
      }
    } else if (binary) {
      bool closed = false;
      if (pass == 0)
        closed = record_scan(j, up_side);
      else
        std::fill(w.row_marks, w.row_marks + s->lp.nrows, 0);
      if (!closed) learn(j, nlit);
    }
    merge(j, up_side ? 1 : 0);
    undo_ints(j);
  }

  // Permanent fixing of binary j followed through the graph and its rows.
  int follow(int32_t j) {
    const int32_t k = s->ip.col_to_int[j];
    if (k < 0 || il[k] != iu[k]) return 0;
    if (s->prelevel_tree & MIPPRE_LEVEL_GUB) {
      const int32_t g = bandb_probe_graph_follow(s, j, w.saved_lower, w.saved_upper);
      if (g < 0) return -1;
      result += g;
    }
    if (s->prelevel_tree & MIPPRE_LEVEL_INT_ROWS) {
      const int32_t g = bandb_fix_gub_members(j, s, w.queue, w.saved_lower, w.saved_upper);
      if (g < 0) return -1;
      result += g;
    }
    return 0;
  }
};

}  // namespace

double bandb_implied_integer_upper(double up, double ztol) {
  // An integer within the tolerance above the bound is kept.
  return std::floor(up + ztol);
}

void bandb_fix_probed_column(BnbState* state, int32_t j, int32_t up_side, int32_t* saved_lower,
                             int32_t* saved_upper) {
  BnbState* s = state;
  const int32_t k = s->ip.col_to_int[j];
  const int32_t v = up_side ? saved_lower[k] : saved_upper[k];
  if (s->ip.int_lower[k] != v) {
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], v);
    s->ip.int_lower[k] = v;
  }
  if (s->ip.int_upper[k] != v) {
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], v);
    s->ip.int_upper[k] = v;
  }
  saved_lower[k] = saved_upper[k] = v;
  const double d = v;
  if (up_side) {
    s->col_upper[j] = d;
    bnb_modify_upper_bounds(s, 1, &j, &d);
  } else {
    s->col_lower[j] = d;
    bnb_modify_lower_bounds(s, 1, &j, &d);
  }
  ++s->fixed_int_count;
  ++s->fixed_int_count_recent;
}

int bandb_probe_pass(BnbState* state, int32_t lim, const int32_t* candidates, double gap,
                     const ProbePassWork& w, int32_t pass, int32_t dual_test, double fraction,
                     double dual_tol, double slack_tol) {
  if (lim <= 0) return 0;
  BnbState* s = state;
  Pass p{s, w, gap, pass, dual_test, fraction, dual_tol, slack_tol,
         w.lo_copy != nullptr ? w.lo_copy : s->col_lower,
         w.up_copy != nullptr ? w.up_copy : s->col_upper, s->ip.int_lower, s->ip.int_upper,
         0, 0, false, {}};
  const double* x = s->snapshot.x;
  for (int32_t i = 0; i < lim; ++i) {
    // Past the time limit the pass ends with what its probes have shown.
    if (i % kProbesPerTimeCheck == kProbesPerTimeCheck - 1 && bandb_time_is_up(s)) break;
    const int32_t j = candidates[i];
    const int32_t k = s->ip.col_to_int[j];
    if (k < 0) continue;
    s->lp.col_flags[j] |= kProbed;
    p.merge_count = 0;
    p.merged = false;
    const int16_t cls = s->lp.col_class != nullptr ? s->lp.col_class[j] : 0;
    const double xj = x != nullptr ? x[j] : 0.5;
    if (p.il[k] == 0 && p.iu[k] == 1) {
      if (cls != CC_UP_FREE && xj != 1.0) {
        p.probe(j, k, true, true, 0);
        if (p.follow(j) < 0) return -1;
      }
      if (cls != CC_DOWN_FREE && xj != 0.0) {
        p.probe(j, k, true, false, 0);
        if (p.follow(j) < 0) return -1;
        if (p.merged && p.merge_count > 0 && (s->prelevel_tree & MIPPRE_LEVEL_GUB)) {
          for (int32_t t = 0; t < p.merge_count; ++t) {
            const int32_t g =
                bandb_probe_graph_follow(s, w.merge_list[t], w.saved_lower, w.saved_upper);
            if (g < 0) return -1;
            p.result += g;
          }
          for (int32_t t = 0; t < p.merge_count; ++t) {
            const int32_t g =
                bandb_fix_gub_members(w.merge_list[t], s, w.queue, w.saved_lower, w.saved_upper);
            if (g < 0) return -1;
            p.result += g;
          }
        }
      }
    } else if (p.il[k] < p.iu[k]) {
      // The branching value, clamped into the working bounds in doubles so
      // that an infinite side or a huge point cannot overflow.
      double vd = std::trunc(xj + s->int_tol);
      vd = std::max(vd, static_cast<double>(p.il[k]));
      vd = std::min(vd, static_cast<double>(p.iu[k]));
      const int32_t v = static_cast<int32_t>(vd);
      // A point beyond the finite integer range gives no side to try.
      if (v < BB_INT_LO_FINITE || v >= BB_INT_UP_INFINITE - 1) continue;
      if (cls != CC_UP_FREE) p.probe(j, k, false, true, v);
      if (cls != CC_DOWN_FREE) p.probe(j, k, false, false, v);
      // Both sides closed: no value of the column is left.
      if (w.saved_lower[k] > w.saved_upper[k]) return -1;
    }
  }
  return p.result;
}
