// One round of probing: the fractional integer columns of the LP snapshot,
// most fractional first, are handed to the probing pass with the strictness
// of its dual test taken from the gap to the cutoff; the first round of a
// caller's loop then tests the fractional set-packing rows for slack and,
// when the level asks for it, rewrites the rows the probes found slack.
// At the root what probing finds holds for the whole search. Below the root
// (in a single-tree search) the round probes the node's bounds and what it
// finds holds for the node's subtree only: the changes go into the node's
// change records, so that leaving the subtree undoes them; no edge is learnt
// and no row is rewritten there, since both would outlive the subtree.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/branching.h"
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

// The probing pass treats the state's column bounds as the bounds it works
// under and writes its permanent changes there. Below the root those are the
// root's bounds, so for the length of the pass the integer columns' entries
// hold the node's bounds instead; afterwards the root's come back, the
// integer bounds are as the node had them, and each change the pass made is
// recorded for the node's subtree (applied through the change records, so
// that the undo on leaving the subtree restores it).
class NodeProbeScope {
 public:
  explicit NodeProbeScope(BnbState* s)
      : s_(s),
        lower0_(s->ip.int_lower, s->ip.int_lower + s->ip.nint),
        upper0_(s->ip.int_upper, s->ip.int_upper + s->ip.nint),
        col_lower_(s->col_lower, s->col_lower + s->lp.ncols),
        col_upper_(s->col_upper, s->col_upper + s->lp.ncols),
        fixed_(s->fixed_int_count),
        fixed_recent_(s->fixed_int_count_recent) {
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      s->col_lower[j] = std::max(s->col_lower[j], bb_int_lower_value(lower0_[k]));
      s->col_upper[j] = std::min(s->col_upper[j], bb_int_upper_value(upper0_[k]));
    }
  }

  // Gives the node's bounds back and, unless the node was found to admit
  // no point, records the pass's changes for its subtree; 0, or 2001 when a
  // record cannot be had (the changes not yet recorded are left out).
  int finish(int32_t node, bool infeasible) {
    BnbState* s = s_;
    int32_t* il = s->ip.int_lower;
    int32_t* iu = s->ip.int_upper;
    std::vector<NodeBoundChange> changes;
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (il[k] > lower0_[k]) changes.push_back({NODE_TYPE_UP, j, lower0_[k], il[k]});
      if (iu[k] < upper0_[k]) changes.push_back({NODE_TYPE_DOWN, j, upper0_[k], iu[k]});
      if (il[k] != lower0_[k] || iu[k] != upper0_[k]) {
        if (il[k] != lower0_[k]) bblpdata_change_int_lower(&s->lp, j, il[k], lower0_[k]);
        if (iu[k] != upper0_[k]) bblpdata_change_int_upper(&s->lp, j, iu[k], upper0_[k]);
        il[k] = lower0_[k];
        iu[k] = upper0_[k];
        // The working model keeps what the pass wrote when the changes are
        // recorded (their application writes the same values); a node
        // that admits no point gets its own bounds back.
        if (infeasible) {
          const double lo = bb_int_lower_value(lower0_[k]), up = bb_int_upper_value(upper0_[k]);
          bnb_modify_lower_bounds(s, 1, &j, &lo);
          bnb_modify_upper_bounds(s, 1, &j, &up);
        }
      }
    }
    std::copy(col_lower_.begin(), col_lower_.end(), s->col_lower);
    std::copy(col_upper_.begin(), col_upper_.end(), s->col_upper);
    s->fixed_int_count = fixed_;
    s->fixed_int_count_recent = fixed_recent_;
    if (infeasible) return 0;
    for (const NodeBoundChange& c : changes) {
      const int32_t j = c.column;
      const int32_t k = s->ip.col_to_int[j];
      if (s->ip.int_flags != nullptr) s->ip.int_flags[k] |= IP_FLAG_BRANCHED;
      // A change entry stands for a [0, 1] column: undoing it restores 0
      // or 1, the bound before the node only for a column binary for the
      // whole search.
      const bool fixing = c.type == NODE_TYPE_UP ? c.new_bound == iu[k] : c.new_bound == il[k];
      if (bandb_record_in_own(s, node, c, true)) continue;
      if (fixing && s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0) {
        if (bandb_record_entry(s, node, j, c.type == NODE_TYPE_UP) != 0) return QVERR_NO_MEMORY;
      } else if (bandb_record_inserted(s, node, c, nullptr, true) != 0) {
        return QVERR_NO_MEMORY;
      }
    }
    return 0;
  }

 private:
  BnbState* s_;
  std::vector<int32_t> lower0_, upper0_;
  std::vector<double> col_lower_, col_upper_;
  int32_t fixed_, fixed_recent_;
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
  const bool at_root = bandb_probe_at_root(s);
  if (do_probe == 0 || !(s->prelevel_tree & MIPPRE_LEVEL_PROBING) || nint <= 0 ||
      (!at_root && s->tree.ntrees != 0))
    return 0;

  // Candidates: the fractional columns, barely fractional ones only when
  // the clear ones do not fill the round. Below the root a column counts as
  // fixed when the node fixes it.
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
      const int32_t kj = s->ip.col_to_int[j];
      if (!at_root && kj >= 0 && s->ip.int_lower[kj] == s->ip.int_upper[kj]) continue;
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
  if (!at_root && lim <= 0) return 0;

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
                  merge_pairs.data(),
                  at_root};
  if (!at_root) {
    NodeProbeScope scope(s);
    count = bandb_probe_pass(s, lim, columns.data(), g, w, pass, d, f, t, sl);
    // A change whose record cannot be had is left out: the node keeps the
    // bound it had, which loses no point.
    scope.finish(s->tree.current_node, count < 0);
    if (changes != nullptr) *changes = count < 0 ? -1 : count;
    if (count < 0) return -1;  // the node's bounds admit no point
    return count != 0 ? 1 : 0;
  }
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
