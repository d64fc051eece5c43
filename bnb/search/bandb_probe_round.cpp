// One round of probing: the fractional integer columns of the LP snapshot,
// most fractional first, are handed to the probing pass with the strictness
// of its dual test taken from the gap to the cutoff; the first round of a
// caller's loop then tests the fractional set-packing rows for slack and,
// when the level asks for it, rewrites the rows the probes found slack.
// What probing finds holds for the whole search: its fixings and bounds go
// into the search's own bounds, its implications into the conflict graph and
// its rewritten rows into the working model. So the round probes only where
// the working bounds are the root's: the driver's root rounds, the cut loops
// before the tree, and the root of a single-tree search (its re-solve and
// its node rounds). Below the root, and at every node of a split search,
// it leaves the node's bounds as its branches gave them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/node_tree.h"
#include "mipbase/mip_level_bits.h"

namespace {

constexpr int16_t kProbed = 0x4;

// Columns probed per round: a tenth of the columns within [50, 1000].
int32_t probe_limit(int32_t n, int32_t available) {
  return std::min(std::max(std::min(n / 10, 1000), 50), available);
}

struct Cand {
  int32_t col;
  float score;
};

}  // namespace

bool bandb_probe_at_root(const BnbState* state) {
  if (state->tree.current_node < 0) return true;
  if (state->tree.ntrees != 0) return false;
  return state->tree.current_node == state->tree.root_node;
}

int bandb_probe_round(BnbState* state, int32_t do_probe, int32_t pass, int32_t* changes) {
  BnbState* s = state;
  if (changes != nullptr) *changes = 0;
  int result = 0;
  int32_t count = 0;
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
  const bool nonlinear = s->lp.has_nonlinear != 0;
  double f = 1.0, g = 1e30, t = s->rel_opt_tol;
  const double sl = std::max(100.0 * s->feas_tol, 1e-4);
  int32_t d = 0;
  if ((s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 0 ||
       (s->lp.obj_nnz == 0 && !nonlinear)) &&
      s->root_rc_saved != 0 && s->root_row_dual != nullptr &&
      (!nonlinear || s->lp.nlp_convex != 0)) {
    d = 1;
    const double sg = s->lp.obj_sense;
    double c = 0.0;
    if (s->lp.obj_nnz == 0 && !nonlinear)
      c = s->lp.obj_const;
    else if (s->status == BNB_HAS_INCUMBENT)
      c = s->use_cutoff_obj != 0 ? sg * std::min(s->cutoff, sg * s->cutoff_obj) : sg * s->cutoff;
    else if (s->use_cutoff_obj != 0)
      c = s->cutoff_obj;
    t = std::min(1e-5 * std::sqrt(std::max(s->obj_norm / (n + 1), 1.0)), 0.1);
    // Both sides in the model's sense: the cutoff reference against the
    // root objective whose duals were saved.
    g = std::fabs(c - s->root_lp_obj);
    f = bandb_gap_fraction(g / (1.0 + std::fabs(c)));
  }
  if (do_probe == 0 || !(s->prelevel_tree & MIPPRE_LEVEL_PROBING) || nint <= 0 ||
      !bandb_probe_at_root(s))
    return 0;

  // Candidates: the fractional columns, barely fractional ones only when
  // the clear ones do not fill the round.
  std::vector<Cand> cands;
  const double* x = s->snapshot.x;
  if (x != nullptr) {
    std::vector<int32_t> list(static_cast<size_t>(nint) + 1);
    int32_t weak = 0, other = 0;
    int32_t k0 = bbipdata_collect_fractional(&s->ip, x, list.data(), &weak, &other, s->int_tol,
                                             s->rel_int_tol);
    if (probe_limit(n, k0) <= k0 - weak) k0 -= weak;
    for (int32_t i = 0; i < k0; ++i) {
      const int32_t j = list[i];
      if (s->col_lower[j] == s->col_upper[j]) continue;
      if (pass != 0 && (s->lp.col_flags[j] & kProbed)) continue;
      double q = std::fabs(x[j]) > 1e8 ? 0.0 : std::fabs(x[j] - std::trunc(x[j]));
      const double score = q > 0.5 ? 1 - q : q;
      cands.push_back(Cand{j, static_cast<float>(score)});
    }
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Cand& a, const Cand& b) { return a.score > b.score; });
  }
  std::vector<int32_t> columns(cands.size() + 1);
  for (size_t i = 0; i < cands.size(); ++i) columns[i] = cands[i].col;
  const int32_t lim = probe_limit(n, static_cast<int32_t>(cands.size()));

  // Room for the pass's coefficient records, written before they are read
  // (only the first record_count count): not cleared, as the room is many
  // times a small model's rows.
  std::unique_ptr<CoefChange[]> records(new CoefChange[BB_PROBE_RECORD_CAP]);
  int32_t record_count = 0;
  std::vector<int32_t> row_marks(m + 1, 0), record_index(m + 1, 0), col_marks(n + 1, 0);
  std::vector<int32_t> saved_lower(s->ip.int_lower, s->ip.int_lower + nint);
  std::vector<int32_t> saved_upper(s->ip.int_upper, s->ip.int_upper + nint);
  std::vector<int32_t> queue(static_cast<size_t>(nint) + n + 1);
  std::vector<int32_t> merge_list(n + 1);
  std::vector<double> merge_pairs(2 * static_cast<size_t>(n) + 2);
  std::vector<double> lo_copy, up_copy;
  if (n > nint) {
    lo_copy.assign(s->col_lower, s->col_lower + n);
    up_copy.assign(s->col_upper, s->col_upper + n);
  }
  int32_t changed = 0;

  ProbePassWork w{row_marks.data(),
                  record_index.data(),
                  col_marks.data(),
                  queue.data(),
                  static_cast<int32_t>(queue.size()),
                  nullptr,
                  0,
                  records.get(),
                  &record_count,
                  lo_copy.empty() ? nullptr : lo_copy.data(),
                  up_copy.empty() ? nullptr : up_copy.data(),
                  saved_lower.data(),
                  saved_upper.data(),
                  &changed,
                  merge_list.data(),
                  merge_pairs.data()};
  count = bandb_probe_pass(s, lim, columns.data(), g, w, pass, d, f, t, sl);
  if (count < 0) {
    // The root's bounds admit no point.
    if (changes != nullptr) *changes = -1;
    return -1;
  }
  if (pass == 0 && bandb_probe_gub_equalities(s, saved_lower.data(), saved_upper.data()) > 0)
    result = 1;

  int32_t kept = 0;
  for (int32_t r = 0; r < record_count; ++r) {
    const CoefChange& c = records[r];
    if (s->col_lower[c.column] == s->col_upper[c.column]) continue;
    if (s->lp.row_flags[c.row] & BB_ROW_MAKE_EQUAL) continue;
    records[kept++] = c;
  }
  if (kept > 0 && s->user_model != nullptr && !nonlinear && pass == 0 &&
      (s->prelevel_tree & MIPPRE_LEVEL_LIFTING)) {
    if (bandb_tighten_coefficients(s, kept, records.get(), row_marks.data(), col_marks.data()) >
        0) {
      if (changes != nullptr) *changes = count;
      return 2;
    }
  }
  if (result == 0 && count != 0) result = 1;
  if (changes != nullptr) *changes = count;
  return result;
}
