// What a probe leaves behind beyond its own bounds: the fixings a binary
// probe implied become conflict-graph edges (unless the probe literal's
// neighbours or a set-packing row shared with the probed column explain
// them), and a column fixed for good fixes the other members of its
// set-packing rows for good, each followed through the conflict graph.
#include <cmath>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"

namespace {

// Calls f(row, coefficient) for column j's entries of the working model
// that are rows of the search's copy.
template <class F>
void for_column_rows(const BnbState* s, int32_t j, F f) {
  const QuorvModel* m = s->model;
  const int32_t begin = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - begin;
  for (int32_t q = begin; q < begin + len; ++q) {
    const int32_t i = m->rowIndex[q];
    if (i >= 0 && i < s->lp.nrows) f(i, m->aValues[q]);
  }
}

// The orientation of a set-packing row: -1 when its negation is the packing.
int32_t packing_sign(const BnbState* s, int32_t i) {
  return (s->lp.row_sense[i] == BB_SENSE_G || s->lp.row_type[i] == RC_GUB_REV) ? -1 : 1;
}

}  // namespace

void bandb_mark_probe_rows(BnbState* state, int32_t* row_marks, int32_t* col_marks,
                           const int32_t* literals, int32_t j, int32_t count) {
  BnbState* s = state;
  const int32_t n = s->lp.ncols;
  for (int32_t t = 0; t < count; ++t) {
    const int32_t L = literals[t];
    col_marks[L >= n ? L - n : L] = 1;
  }
  for_column_rows(s, j, [&](int32_t i, double aj) {
    const uint8_t code = s->lp.row_type[i];
    const bool big = std::fabs(aj) > 1.5;
    if (code == RC_GUB || code == RC_GUB_REV ||
        ((code == RC_PLANTLOC || code == RC_KNAP_ONE || code == RC_PLANTLOC_REV) && big)) {
      row_marks[i] = packing_sign(s, i) * aj > 0 ? 1 : -1;
    } else if (code == RC_PLANTLOC || code == RC_PLANTLOC_REV) {
      const int32_t v = s->lp.row_sense[i] == BB_SENSE_G ? -1 : 1;
      row_marks[i] = v * aj > 0 ? 2 : -2;
    }
  });
}

void bandb_learn_probe_implications(BnbState* state, int32_t j, const int32_t* col_marks,
                                    const int32_t* row_marks) {
  BnbState* s = state;
  const int32_t n = s->lp.ncols;
  const int32_t kj = s->ip.col_to_int[j];
  if (kj < 0) return;
  // Only a binary's literals say "at one" and "at zero". A general integer's
  // probe side (x >= k for some k above its lower bound) has no literal: an
  // edge on it would be read by the clique cuts as "the other literal pushes
  // x to its lower bound", which x >= k does not give.
  if (s->col_lower[j] != 0.0 || s->col_upper[j] != 1.0) return;
  const bool up = s->ip.int_lower[kj] != 0;
  // Literals are numbered over the search's columns; a graph over another
  // numbering cannot take them.
  if (s->conflict_graph != nullptr && s->conflict_graph->n != n) return;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t c = s->ip.int_list[k];
    if (c == j || c >= n || col_marks[c] != 0) continue;
    if (s->col_lower[c] != 0.0 || s->col_upper[c] != 1.0) continue;
    if (s->ip.int_lower[k] != s->ip.int_upper[k]) continue;
    const int32_t e = s->ip.int_lower[k];
    bool covered = false;
    for_column_rows(s, c, [&](int32_t i, double ac) {
      const int32_t mk = row_marks[i];
      const bool big = std::fabs(ac) > 1.5;
      if ((mk == 1 && up) || (mk == -1 && !up) || (mk == 2 && up && big) ||
          (mk == -2 && !up && big))
        covered = true;
    });
    if (covered) continue;
    if (s->conflict_graph == nullptr) {
      s->conflict_graph = bnbgraph_create(n, n + 1000);
      if (s->conflict_graph == nullptr) return;
    }
    const int32_t u = up ? j : j + n;
    const int32_t v = e == 0 ? c : c + n;
    bnbgraph_add_edge(s->conflict_graph, u, v, 0, 0);
  }
}

int bandb_probe_graph_follow(BnbState* state, int32_t j, int32_t* saved_lower,
                             int32_t* saved_upper) {
  BnbState* s = state;
  int32_t count = 0;
  const int rc = bandb_propagate_graph_fixing(s, j, -1, &count);
  // The fixings are for good: the saved copies take every bound that moved.
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    if (s->ip.int_lower[k] != saved_lower[k]) saved_lower[k] = s->ip.int_lower[k];
    if (s->ip.int_upper[k] != saved_upper[k]) saved_upper[k] = s->ip.int_upper[k];
  }
  if (count < 0) return -1;
  if (rc != 0) return 0;
  return count;
}

int bandb_fix_gub_members(int32_t j, BnbState* state, int32_t* /*queue*/, int32_t* saved_lower,
                          int32_t* saved_upper) {
  BnbState* s = state;
  const int32_t kj = s->ip.col_to_int[j];
  if (kj < 0) return 0;
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  const LMatrix* R = s->lp.row_matrix;
  if (R == nullptr) return 0;
  int32_t count = 0;
  bool contradiction = false;
  for_column_rows(s, j, [&](int32_t i, double aj) {
    if (contradiction || il[kj] != iu[kj] || i >= R->nvec) return;
    const uint8_t code = s->lp.row_type[i];
    if (code != RC_GUB && code != RC_PLANTLOC && code != RC_GUB_REV) return;
    const int32_t lv = il[kj];
    const int32_t v = packing_sign(s, i);
    const bool w = code == RC_PLANTLOC && std::fabs(aj) < 1.5;
    if (!((lv == 1 && v * aj > 0) || (lv == 0 && v * aj < 0))) return;
    for (int32_t q = R->start[i]; q < R->start[i + 1] && !contradiction; ++q) {
      const int32_t c = bb_entry_column(R->index[q]);
      const double ac = R->value[q];
      const int32_t kc = s->ip.col_to_int[c];
      if (c == j || kc < 0) continue;
      const bool small = w && std::fabs(ac) <= 1.5;
      const int32_t lc = il[kc], uc = iu[kc];
      if (lc != uc) {
        // Members of a packing row are 0-1 columns; anything else is left.
        if (small || lc != 0 || uc != 1) continue;
        const int32_t target = v * ac >= 0 ? lc : uc;
        const double d = target;
        ++count;
        if (lc != target) {
          bblpdata_change_int_lower(&s->lp, c, lc, target);
          il[kc] = target;
          saved_lower[kc] = target;
          s->col_lower[c] = d;
          bnb_modify_lower_bounds(s, 1, &c, &d);
        }
        if (uc != target) {
          bblpdata_change_int_upper(&s->lp, c, uc, target);
          iu[kc] = target;
          saved_upper[kc] = target;
          s->col_upper[c] = d;
          bnb_modify_upper_bounds(s, 1, &c, &d);
        }
        ++s->fixed_int_count;
        ++s->fixed_int_count_recent;
        const int32_t g = bandb_probe_graph_follow(s, c, saved_lower, saved_upper);
        if (g < 0)
          contradiction = true;
        else
          count += g;
      } else {
        if (s->col_lower[c] == s->col_upper[c] || small) continue;
        if ((lc == 0 && v * ac < 0) || (lc == 1 && v * ac > 0)) contradiction = true;
      }
    }
  });
  return contradiction ? -1 : count;
}
