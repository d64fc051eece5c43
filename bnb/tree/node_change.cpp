// Change records and change entries: applying and undoing the bound and row
// changes that separate a node from its parent, keeping the integer bounds,
// the row activity sums, the fixed-column count and the working model in
// step. Working-model bound writes may be deferred into two queues that
// node_push_bounds_to_lp empties with one call per direction.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "bnb/cuts/cutpool_mip.h"
#include "bnb/search/search_lp.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// Integer index of a column whose integer bounds the search tracks, else -1.
int32_t tracked_index(const BnbState* s, int32_t c) {
  // With -1 the callers leave the integer bounds, the activity sums and the fixed count alone. An
  // apply still checks the new bound against the column's own bounds.
  const int32_t p = s->ip.col_to_int[c];
  if (p < 0) return -1;
  if (s->ip.int_flags != nullptr && (s->ip.int_flags[p] & IP_FLAG_FIXED_FOR_GOOD)) return -1;
  return p;
}

// The value must fit in 32 bits, since converting a larger double is undefined. Callers therefore
// test for the infinite range first, and some also clip at 2147483647.
inline int32_t trunc_i32(double v) { return static_cast<int32_t>(std::trunc(v)); }

// The extreme integers stand for infinity and must not reach the working model as ordinary
// numbers.
double lower_value(int32_t b) { return b == BB_INT_MINUS_INF ? -BB_INF : static_cast<double>(b); }
double upper_value(int32_t b) { return b == BB_INT_PLUS_INF ? BB_INF : static_cast<double>(b); }

// Writes or queues one bound of column c (integer index p).
int write_or_queue(BnbState* s, int32_t c, int32_t p, double value, int defer, bool upper) {
  // The flag has three states: 0 means not queued, 1 queued and due, -1 queued but overtaken by a
  // direct write. The queues can hold no column twice while its flag is nonzero.
  int32_t* flag = upper ? s->pending_upper_flag : s->pending_lower_flag;
  if (!defer) {
    // The column cannot be taken out of the queue cheaply, so its entry is marked stale and the
    // later push skips it.
    if (flag[p] != 0) flag[p] = -1;
    const int rc = upper ? bnb_modify_upper_bounds(s, 1, &c, &value)
                         : bnb_modify_lower_bounds(s, 1, &c, &value);
    return rc != 0 ? QVERR_INTERNAL : 0;
  }
  if (flag[p] == 0) {
    if (upper)
      s->pending_upper_cols[s->pending_upper_count++] = c;
    else
      s->pending_lower_cols[s->pending_lower_count++] = c;
  }
  // The value itself is not stored. The push reads the integer bound in force at that time, so
  // several deferred changes of one column end in one write of the last bound. A stale entry
  // becomes due again here.
  flag[p] = 1;
  return 0;
}

// Must run before a bound of p is overwritten, with fixed_after following the write. Going from
// [0,1] to [1,1] adds one to the count afterwards; going back takes one off beforehand.
void fixed_before(BnbState* s, int32_t p) {
  if (s->ip.int_upper[p] == s->ip.int_lower[p]) --s->fixed_int_count;
}
void fixed_after(BnbState* s, int32_t p) {
  if (s->ip.int_upper[p] == s->ip.int_lower[p]) ++s->fixed_int_count;
}

// Tells whether a row may be switched to equality and back: one with sense 0 or with the
// make-equal flag is left as it is.
bool row_guard(const BnbState* s, int32_t r) {
  return s->lp.row_sense[r] != 0 && (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) == 0;
}

// Decodes an entry code into a record and its type (1, 2 or 7).
int decode_entry(const BnbState* s, int32_t code, ChangeRecord* rec) {
  // With 100 columns, code -8 is ~7 and lowers the upper bound of column 7 from 1 to 0. Code 7
  // raises its lower bound from 0 to 1, and code 103 means row 3. Column entries can thus describe
  // nothing but 0/1 changes.
  if (code < 0) {
    *rec = {1, 0, ~code};
    return 1;
  }
  if (code < s->lp.ncols) {
    *rec = {0, 1, code};
    return 2;
  }
  *rec = {0, 1, code - s->lp.ncols};
  return 7;
}

}  // namespace

// Raises an integer lower bound to the record's new bound. With merge, the record is first joined
// with the bound in force, so that a later undo returns to that bound and not to an older, looser
// one.
int node_apply_lower_change(ChangeRecord* record, BnbState* state, int defer, int merge,
                            int* infeasible) {
  *infeasible = 0;
  const int32_t c = record->column;
  const int32_t p = tracked_index(state, c);
  if (p < 0) {
    // An untracked column gets no write; the change is only checked, and a new bound more than 0.1
    // above the upper bound is reported as infeasible.
    if (state->col_upper[c] + 0.1 < static_cast<double>(record->new_bound)) *infeasible = 1;
    return 0;
  }
  if (state->col_lower[c] > BB_INT_LO_INFINITE) {
    const int32_t L = trunc_i32(state->col_lower[c]);
    // The column's own lower bound may be tighter than the record, so both ends are lifted to it,
    // with or without merge.
    record->new_bound = std::max(record->new_bound, L);
    record->old_bound = std::max(record->old_bound, L);
  }
  if (merge) {
    // With 3 in force and a record from 0 to 2, both ends become 3: the change does nothing here,
    // and a change entry in that state is dropped from its list.
    record->old_bound = std::max(state->ip.int_lower[p], record->old_bound);
    record->new_bound = std::max(record->new_bound, state->ip.int_lower[p]);
  }
  const int32_t nb = record->new_bound;
  // Needs the old and the new bound, so it has to come before int_lower is overwritten.
  bblpdata_change_int_lower(&state->lp, c, state->ip.int_lower[p], nb);
  fixed_before(state, p);
  state->ip.int_lower[p] = nb;
  fixed_after(state, p);
  return write_or_queue(state, c, p, lower_value(nb), defer, false);
}

// Mirror of the lower change, with one difference: clipping to the column's own bound works on
// local copies, which reach the record only under merge.
int node_apply_upper_change(ChangeRecord* record, BnbState* state, int defer, int merge,
                            int* infeasible) {
  *infeasible = 0;
  const int32_t c = record->column;
  const int32_t p = tracked_index(state, c);
  if (p < 0) {
    if (static_cast<double>(record->new_bound) < state->col_lower[c] - 0.1) {
      *infeasible = 1;
    } else if (merge) {
      // An untracked column's record is still tightened to the column's bound, so an entry whose
      // two ends then agree can be dropped.
      const int32_t U = trunc_i32(std::min(state->col_upper[c], 2147483647.0));
      record->old_bound = std::min(record->old_bound, U);
      record->new_bound = std::min(record->new_bound, U);
    }
    return 0;
  }
  fixed_before(state, p);
  int32_t old_bound = record->old_bound;
  int32_t new_bound = record->new_bound;
  if (state->col_upper[c] < BB_INT_UP_INFINITE) {
    const int32_t U = trunc_i32(std::min(state->col_upper[c], 2147483647.0));
    new_bound = std::min(new_bound, U);
    old_bound = std::min(old_bound, U);
  }
  if (merge) {
    record->old_bound = std::min(state->ip.int_upper[p], old_bound);
    new_bound = std::min(new_bound, state->ip.int_upper[p]);
    record->new_bound = new_bound;
  }
  bblpdata_change_int_upper(&state->lp, c, state->ip.int_upper[p], new_bound);
  state->ip.int_upper[p] = new_bound;
  fixed_after(state, p);
  return write_or_queue(state, c, p, upper_value(new_bound), defer, true);
}

// Puts the old upper bound back, clipped to the column's own bound in case that one is tighter
// than the record.
int node_undo_upper_change(ChangeRecord* record, BnbState* state, int defer, int merge) {
  const int32_t c = record->column;
  const int32_t p = tracked_index(state, c);
  if (p < 0) return 0;
  fixed_before(state, p);
  int32_t old_bound = record->old_bound;
  int32_t new_bound = record->new_bound;
  if (state->col_upper[c] < BB_INT_UP_INFINITE) {
    const int32_t U = trunc_i32(state->col_upper[c]);
    new_bound = std::min(new_bound, U);
    old_bound = std::min(old_bound, U);
  }
  // Saves the bound in force before it is overwritten, so tightening done since the apply is kept
  // in the record. A record from 5 to 3 with 2 in force becomes 5 to 2, and the next apply starts
  // from 2.
  if (merge) record->new_bound = std::min(state->ip.int_upper[p], new_bound);
  bblpdata_change_int_upper(&state->lp, c, state->ip.int_upper[p], old_bound);
  state->ip.int_upper[p] = old_bound;
  fixed_after(state, p);
  return write_or_queue(state, c, p, upper_value(old_bound), defer, true);
}

// Mirror of the upper undo: the bound in force is saved under merge before the old one, lifted to
// the column's own lower bound, replaces it.
int node_undo_lower_change(ChangeRecord* record, BnbState* state, int defer, int merge) {
  const int32_t c = record->column;
  const int32_t p = tracked_index(state, c);
  if (p < 0) return 0;
  fixed_before(state, p);
  int32_t old_bound = record->old_bound;
  int32_t new_bound = record->new_bound;
  if (state->col_lower[c] > BB_INT_LO_INFINITE) {
    const int32_t L = trunc_i32(state->col_lower[c]);
    new_bound = std::max(new_bound, L);
    old_bound = std::max(old_bound, L);
  }
  if (merge) record->new_bound = std::max(state->ip.int_lower[p], new_bound);
  bblpdata_change_int_lower(&state->lp, c, state->ip.int_lower[p], old_bound);
  state->ip.int_lower[p] = old_bound;
  fixed_after(state, p);
  return write_or_queue(state, c, p, lower_value(old_bound), defer, false);
}

// The record's column field holds a row here. Numbers from nrows upwards mean pool rows, so nrows
// + 4 activates pool row 4; this is how a child carrying a "BRANCH" row brings it into force.
int node_apply_row_change(ChangeRecord* record, BnbState* state, int, int) {
  const int32_t r = record->column;
  if (r < state->lp.nrows) {
    const char type = 'E';
    SearchLp(state->model).set_row_types(1, &r, &type);
  } else {
    const int32_t k = r - state->lp.nrows;
    cutpool_activate_cuts(state->model, 1, &k);
  }
  return 0;
}

int node_undo_row_change(ChangeRecord* record, BnbState* state, int, int) {
  const int32_t r = record->column;
  if (r < state->lp.nrows) {
    // A row excluded by the guard must not be loosened, so its type is left alone. Otherwise the
    // original sense is restored.
    if (row_guard(state, r)) {
      const char type = state->lp.row_sense[r] < 0 ? 'G' : 'L';
      SearchLp(state->model).set_row_types(1, &r, &type);
    }
  } else {
    const int32_t k = r - state->lp.nrows;
    cutpool_deactivate_cuts(state->model, 1, &k);
  }
  return 0;
}

namespace {
// These writes go to the working model at once, clipped to the column's own bound. They bypass the
// queues and leave the integer bounds and the fixed count untouched.
int write_lp_upper(BnbState* s, int32_t c, int32_t b) {
  double v = std::min(upper_value(b), s->col_upper[c]);
  return bnb_modify_upper_bounds(s, 1, &c, &v) != 0 ? QVERR_INTERNAL : 0;
}
int write_lp_lower(BnbState* s, int32_t c, int32_t b) {
  double v = std::max(s->col_lower[c], lower_value(b));
  return bnb_modify_lower_bounds(s, 1, &c, &v) != 0 ? QVERR_INTERNAL : 0;
}
}  // namespace

int node_apply_lp_upper(const ChangeRecord* r, BnbState* s) {
  return write_lp_upper(s, r->column, r->new_bound);
}
int node_undo_lp_upper(const ChangeRecord* r, BnbState* s) {
  return write_lp_upper(s, r->column, r->old_bound);
}
int node_apply_lp_lower(const ChangeRecord* r, BnbState* s) {
  return write_lp_lower(s, r->column, r->new_bound);
}
int node_undo_lp_lower(const ChangeRecord* r, BnbState* s) {
  return write_lp_lower(s, r->column, r->old_bound);
}

// Returns 1 when, under merge, the entry turned out to change nothing and may be removed from its
// list. The count receives 1 if the change was infeasible, otherwise 0.
int node_apply_change_entry(int32_t entry, BnbState* state, int defer, int merge, int32_t* count) {
  if (count != nullptr) *count = 0;
  ChangeRecord rec{};
  const int type = decode_entry(state, state->pool.entries[entry].code, &rec);
  if (type == 7) {
    if (row_guard(state, rec.column)) node_apply_row_change(&rec, state, defer, merge);
    return 0;
  }
  const int32_t c = rec.column;
  // A column fixed by its own bounds needs no change, but its entry stays in the list.
  if (state->col_lower[c] == state->col_upper[c]) return 0;
  int infeasible = 0;
  if (type == 2)
    node_apply_lower_change(&rec, state, defer, merge, &infeasible);
  else
    node_apply_upper_change(&rec, state, defer, merge, &infeasible);
  if (count != nullptr) *count = infeasible;
  // An entry raising a lower bound from 0 to 1 that finds 1 already in force is merged to 1 and 1,
  // so it is reported as droppable.
  return (merge && rec.old_bound == rec.new_bound) ? 1 : 0;
}

// Applies a node's entry list and returns how many entries were infeasible. An infeasible entry
// does not stop the walk, so the later ones are applied too.
int32_t node_apply_changes(int32_t node, BnbState* state, int defer, int merge) {
  NodePool* pool = &state->pool;
  BnbNode* rec = node_at(pool, node);
  if (rec == nullptr) return 0;
  int32_t reports = 0;
  int32_t prev = -1;
  int32_t e = rec->entries;
  while (e != -1) {
    // Read before the entry is handled, because dropping it reuses its next field for the free
    // list.
    const int32_t next = pool->entries[e].next;
    int32_t count = 0;
    const int dropped = node_apply_change_entry(e, state, defer, merge, &count);
    reports += count;
    if (dropped) {
      if (prev == -1)
        rec->entries = next;
      else
        pool->entries[prev].next = next;
      pool->entries[e].next = pool->entry_free_head;
      pool->entry_free_head = e;
      ++pool->entry_free_count;
    } else {
      // Only an entry that stays becomes the predecessor; after a drop, prev must keep pointing to
      // the last one still linked.
      prev = e;
    }
    e = next;
  }
  return reports;
}

// Undoes the entries in list order and unlinks none. An entry stores just its code, so whatever
// merge writes into the local record is lost after the step.
void node_undo_changes(int32_t node, BnbState* state, int defer, int merge) {
  NodePool* pool = &state->pool;
  BnbNode* rec = node_at(pool, node);
  if (rec == nullptr) return;
  for (int32_t e = rec->entries; e != -1; e = pool->entries[e].next) {
    ChangeRecord cr{};
    const int type = decode_entry(state, pool->entries[e].code, &cr);
    if (type == 1)
      node_undo_upper_change(&cr, state, defer, merge);
    else if (type == 2)
      node_undo_lower_change(&cr, state, defer, merge);
    else if (row_guard(state, cr.column))
      node_undo_row_change(&cr, state, defer, merge);
  }
}

namespace {
ChangeRecord own_change(const BnbNode* n) { return {n->old_bound, n->new_bound, n->column}; }
// The handlers may rewrite the bounds they are given, so the copy has to be stored back for the
// next apply or undo to see them.
void store_own_change(BnbNode* n, const ChangeRecord& r) {
  n->old_bound = r.old_bound;
  n->new_bound = r.new_bound;
  n->column = r.column;
}
}  // namespace

// The own change goes first and the entries second, the reverse of node_apply_node_changes. If
// both touch one column, the own record's old bound can be the one an entry set, and restoring it
// last would leave the entry's bound in force.
void node_undo_node_changes(int32_t node, BnbState* state, int defer, int merge,
                            int with_entries) {
  BnbNode* rec = node_at(&state->pool, node);
  if (rec == nullptr) return;
  ChangeRecord cr = own_change(rec);
  switch (rec->type) {
    case 1: node_undo_upper_change(&cr, state, defer, merge); break;
    case 2: node_undo_lower_change(&cr, state, defer, merge); break;
    case 7: node_undo_row_change(&cr, state, defer, merge); break;
    case 8: node_undo_lp_upper(&cr, state); break;
    case 9: node_undo_lp_lower(&cr, state); break;
    default: break;
  }
  // The record may have been merged with the current bounds.
  rec = node_at(&state->pool, node);
  store_own_change(rec, cr);
  if (with_entries) node_undo_changes(node, state, defer, merge);
}

// Applies the entries first, then the node's own change, and returns the number of infeasible
// changes among them.
int32_t node_apply_node_changes(int32_t node, BnbState* state, int defer, int merge,
                                int with_entries) {
  int32_t reports = 0;
  if (with_entries) reports += node_apply_changes(node, state, defer, merge);
  BnbNode* rec = node_at(&state->pool, node);
  // A node without a parent is separated from nothing, so its own change fields are not applied.
  if (rec == nullptr || rec->parent == -1) return reports;
  ChangeRecord cr = own_change(rec);
  int infeasible = 0;
  switch (rec->type) {
    case 1: node_apply_upper_change(&cr, state, defer, merge, &infeasible); break;
    case 2: node_apply_lower_change(&cr, state, defer, merge, &infeasible); break;
    case 7: node_apply_row_change(&cr, state, defer, merge); break;
    case 8: node_apply_lp_upper(&cr, state); break;
    case 9: node_apply_lp_lower(&cr, state); break;
    default: break;
  }
  store_own_change(rec, cr);
  return reports + infeasible;
}

// Writes the queued bounds to the working model and empties both queues. The caller's values
// buffer is used for both directions in turn, so it needs room for the longer queue.
int node_push_bounds_to_lp(BnbState* state, double* values) {
  QuorvModel* model = state->model;
  const double* cur_lower = model->lower;
  const double* cur_upper = model->upper;
  int32_t kept = 0;
  for (int32_t q = 0; q < state->pending_lower_count; ++q) {
    const int32_t c = state->pending_lower_cols[q];
    const int32_t p = state->ip.col_to_int[c];
    double v = state->col_lower[c];
    if (p >= 0) {
      const int32_t flag = state->pending_lower_flag[p];
      // Cleared even for a stale entry, so that the column can be queued again later.
      state->pending_lower_flag[p] = 0;
      if (flag <= 0) continue;
      const int32_t b = state->ip.int_lower[p];
      // The tighter of the column's own bound and the integer bound is written; an integer bound
      // in the infinite range imposes nothing.
      v = std::max(v, b <= BB_INT_LO_INFINITE ? -BB_INF : static_cast<double>(b));
    }
    // A column that left the integer list after its write was queued is
    // fixed for good: its own bounds are the ones to write.
    if (cur_lower == nullptr || v != cur_lower[c]) {
      // The queue is compacted in place, which is possible because kept never runs ahead of q.
      // Bounds the model already has are left out, so a change that was undone before the push
      // costs no write.
      state->pending_lower_cols[kept] = c;
      values[kept] = v;
      ++kept;
    }
  }
  if (kept > 0 && bnb_modify_lower_bounds(state, kept, state->pending_lower_cols, values) != 0)
    return QVERR_INTERNAL;
  kept = 0;
  for (int32_t q = 0; q < state->pending_upper_count; ++q) {
    const int32_t c = state->pending_upper_cols[q];
    const int32_t p = state->ip.col_to_int[c];
    double v = state->col_upper[c];
    if (p >= 0) {
      const int32_t flag = state->pending_upper_flag[p];
      state->pending_upper_flag[p] = 0;
      if (flag <= 0) continue;
      const int32_t b = state->ip.int_upper[p];
      v = std::min(v, b >= BB_INT_UP_INFINITE ? BB_INF : static_cast<double>(b));
    }
    if (cur_upper == nullptr || v != cur_upper[c]) {
      state->pending_upper_cols[kept] = c;
      values[kept] = v;
      ++kept;
    }
  }
  if (kept > 0 && bnb_modify_upper_bounds(state, kept, state->pending_upper_cols, values) != 0)
    return QVERR_INTERNAL;
  state->pending_lower_count = 0;
  state->pending_upper_count = 0;
  return 0;
}
