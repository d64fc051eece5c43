// The tree's bounds for cut derivation and the view that swaps them in.
#include "bnb/cuts/divbandb_tree_bounds.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata_terms.h"

// Copies the current bounds into the record that divbandb_cut_lower, divbandb_cut_upper and
// TreeCutView read. A new record is attached to the state only after every copy has succeeded;
// until then this function owns it and deletes it when memory runs out. An existing record is
// refilled in place.
int divbandb_record_tree_cut_bounds(BnbState* s) {
  if (s == nullptr || s->col_lower == nullptr || s->col_upper == nullptr) return 0;
  const int32_t n = s->lp.ncols;
  const int32_t q = s->ip.nint;
  TreeCutBounds* rec = s->cuts.tree_bounds;
  try {
    if (rec == nullptr) rec = new TreeCutBounds();
    // The kept sums belong to the old bounds, and sums_current does not compare bounds, so this
    // flag is what forces them to be summed again.
    rec->sums.valid = false;
    rec->lower.assign(s->col_lower, s->col_lower + n);
    rec->upper.assign(s->col_upper, s->col_upper + n);
    if (q > 0 && s->ip.int_lower != nullptr && s->ip.int_upper != nullptr) {
      rec->int_lower.assign(s->ip.int_lower, s->ip.int_lower + q);
      rec->int_upper.assign(s->ip.int_upper, s->ip.int_upper + q);
    } else {
      // Leaving these empty while the state has integer columns makes the size test in TreeCutView
      // fail, and the view then does nothing.
      rec->int_lower.clear();
      rec->int_upper.clear();
    }
  } catch (const std::bad_alloc&) {
    if (rec != s->cuts.tree_bounds) delete rec;
    return QVERR_NO_MEMORY;
  }
  s->cuts.tree_bounds = rec;
  return 0;
}

void divbandb_free_tree_cut_bounds(BnbState* s) {
  if (s == nullptr) return;
  delete s->cuts.tree_bounds;
  // With the pointer cleared, the bound getters fall back to the node's own bounds.
  s->cuts.tree_bounds = nullptr;
}

// The size test rejects a record taken for another number of columns. The returned pointer refers
// to the record's storage, so recording again or freeing the record can invalidate it.
const double* divbandb_cut_lower(const BnbState* s) {
  const TreeCutBounds* r = s->cuts.tree_bounds;
  return r != nullptr && static_cast<int32_t>(r->lower.size()) == s->lp.ncols ? r->lower.data()
                                                                              : s->col_lower;
}

const double* divbandb_cut_upper(const BnbState* s) {
  const TreeCutBounds* r = s->cuts.tree_bounds;
  return r != nullptr && static_cast<int32_t>(r->upper.size()) == s->lp.ncols ? r->upper.data()
                                                                              : s->col_upper;
}

void divbandb_net_row_rhs(const BnbState* s, const double* lower, const double* upper,
                          double* row_rhs) {
  const int32_t m = s->lp.nrows;
  const LMatrix* rm = s->lp.row_matrix;
  for (int32_t i = 0; i < m; ++i) {
    // Starting from the model's value each time makes repeated calls harmless: 2x + 3y >= 12 with
    // x fixed at 4 gives 4 however often it runs. Rows without a vector in the matrix keep the
    // model's value.
    double b = s->model->rhs[i];
    if (rm != nullptr && i < rm->nvec) {
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
        const int32_t j = bb_entry_column(rm->index[e]);
        if (lower[j] == upper[j] && lower[j] != 0.0) b -= lower[j] * rm->value[e];
      }
    }
    row_rhs[i] = b;
  }
}

namespace {

template <typename T>
bool same_bits(const std::vector<T>& kept, const T* now, size_t count) {
  // A bitwise comparison can call equal numbers different, such as 0.0 and -0.0, which costs just
  // a fresh summation. A count of zero skips memcmp, so a null pointer is never handed to it.
  return kept.size() == count && (count == 0 || std::memcmp(kept.data(), now, count * sizeof(T)) == 0);
}

// Row vectors of the LP's row matrix that the sums of m rows read.
int32_t row_vectors(const LMatrix* rm, int32_t m) {
  return rm != nullptr ? std::min(rm->nvec, m) : 0;
}

// Whether the kept sums were summed from the rows and integer indices the
// state holds now (the tree's bounds are the record's own).
bool sums_current(const TreeCutSums& c, const BnbState* s) {
  const BbLpData& lp = s->lp;
  const int32_t m = lp.nrows, n = lp.ncols;
  const LMatrix* rm = lp.row_matrix;
  const int32_t k = row_vectors(rm, m);
  // The dimensions are compared before the arrays, and any mismatch rejects the kept sums.
  if (!c.valid || c.rows != m || c.row_vectors != k) return false;
  if (!same_bits(c.rhs, s->model->rhs, static_cast<size_t>(m)) ||
      !same_bits(c.sense, lp.row_sense, static_cast<size_t>(m)))
    return false;
  // A missing column map matches only an empty kept copy, so a map that appears or disappears also
  // makes the sums stale.
  if (s->ip.col_to_int != nullptr ? !same_bits(c.col_to_int, s->ip.col_to_int, static_cast<size_t>(n))
                                  : !c.col_to_int.empty())
    return false;
  if (k == 0) return true;
  // The kept index and value copies begin at start[0], which need not be zero, so the comparison
  // is offset in the same way.
  const size_t from = static_cast<size_t>(rm->start[0]);
  const size_t entries = static_cast<size_t>(rm->start[k]) - from;
  return same_bits(c.start, rm->start, static_cast<size_t>(k) + 1) &&
         same_bits(c.index, rm->index + from, entries) && same_bits(c.value, rm->value + from, entries);
}

// Sums every row that is not free over the record's bounds and keeps them
// with their inputs. False when memory runs out (the kept sums are then
// marked out of date).
bool sum_rows(TreeCutBounds* rec, const BnbState* s) {
  TreeCutSums& c = rec->sums;
  // Stays false until the last row is summed, so an allocation that fails halfway cannot leave
  // partly filled sums that look current.
  c.valid = false;
  const BbLpData& lp = s->lp;
  const int32_t m = lp.nrows, n = lp.ncols;
  const LMatrix* rm = lp.row_matrix;
  const int32_t k = row_vectors(rm, m);
  try {
    c.rhs.assign(s->model->rhs, s->model->rhs + m);
    c.sense.assign(lp.row_sense, lp.row_sense + m);
    if (s->ip.col_to_int != nullptr)
      c.col_to_int.assign(s->ip.col_to_int, s->ip.col_to_int + n);
    else
      c.col_to_int.clear();
    c.start.clear();
    c.index.clear();
    c.value.clear();
    if (k > 0) {
      c.start.assign(rm->start, rm->start + k + 1);
      c.index.assign(rm->index + rm->start[0], rm->index + rm->start[k]);
      c.value.assign(rm->value + rm->start[0], rm->value + rm->start[k]);
    }
    c.terms.assign(static_cast<size_t>(m), 0);
    c.min_finite.assign(static_cast<size_t>(m), 0);
    c.max_finite.assign(static_cast<size_t>(m), 0);
    c.minus_max.assign(static_cast<size_t>(m), 0.0);
    c.minus_min.assign(static_cast<size_t>(m), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t i = 0; i < m; ++i) {
    // Free rows keep the zeros assigned above. TreeCutView skips them as well when it copies, so
    // these zeros do not reach the LP.
    if (lp.row_sense[i] == BB_SENSE_FREE) continue;
    (void)bblpdata_row_activity_sums(&lp, s->model->rhs, rec->lower.data(), rec->upper.data(),
                                     s->ip.col_to_int,
                                     rec->int_lower.empty() ? nullptr : rec->int_lower.data(),
                                     rec->int_upper.empty() ? nullptr : rec->int_upper.data(), i, nullptr, -1, &c.terms[i],
                                     &c.max_finite[i], &c.min_finite[i], &c.minus_max[i],
                                     &c.minus_min[i], nullptr);
  }
  c.rows = m;
  c.row_vectors = k;
  c.valid = true;
  return true;
}

}  // namespace

// Prepares private copies of the bounds, activity sums and slack ranges that enter() and leave()
// exchange with the node's by pointer. rec_ is set only once the copies exist; an early return
// leaves the view inactive, and both calls then do nothing.
TreeCutView::TreeCutView(BnbState* s, CutWorkspace* ws) : s_(s), ws_(ws) {
  TreeCutBounds* rec = s->cuts.tree_bounds;
  const int32_t n = s->lp.ncols, m = s->lp.nrows, q = s->ip.nint;
  if (rec == nullptr || static_cast<int32_t>(rec->lower.size()) != n ||
      static_cast<int32_t>(rec->int_lower.size()) != q || s->col_lower == nullptr)
    return;
  BbLpData& lp = s->lp;
  // The five sum arrays are exchanged together or not at all; if one is missing, terms_ stays
  // empty and swap_all leaves the LP's arrays alone.
  const bool sums = lp.row_nnz != nullptr && lp.min_finite != nullptr && lp.max_finite != nullptr &&
                    lp.rhs_minus_max != nullptr && lp.rhs_minus_min != nullptr;
  try {
    // The recorded integer bounds and the columns' bounds agree at the
    // start; the search has only narrowed the node's since.
    lower_ = rec->lower;
    upper_ = rec->upper;
    int_lower_ = rec->int_lower;
    int_upper_ = rec->int_upper;
    if (sums) {
      // Starting from the LP's own sums gives free rows their present values, since the loops
      // below skip those rows.
      terms_.assign(lp.row_nnz, lp.row_nnz + m);
      min_finite_.assign(lp.min_finite, lp.min_finite + m);
      max_finite_.assign(lp.max_finite, lp.max_finite + m);
      minus_max_.assign(lp.rhs_minus_max, lp.rhs_minus_max + m);
      minus_min_.assign(lp.rhs_minus_min, lp.rhs_minus_min + m);
    }
    if (s->row_slack_range != nullptr)
      slack_range_.assign(s->row_slack_range, s->row_slack_range + m);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The sums over the tree's bounds change only with the rows: each pass
  // at a later node takes the kept ones while its rows are the same.
  const bool kept_sums = sums && s->model->rhs != nullptr && lp.row_matrix != nullptr &&
                         lp.row_matrix->value != nullptr &&
                         (sums_current(rec->sums, s) || sum_rows(rec, s));
  if (kept_sums) {
    const TreeCutSums& c = rec->sums;
    for (int32_t i = 0; i < m; ++i) {
      if (lp.row_sense[i] == BB_SENSE_FREE) continue;
      terms_[i] = c.terms[i];
      min_finite_[i] = c.min_finite[i];
      max_finite_[i] = c.max_finite[i];
      minus_max_[i] = c.minus_max[i];
      minus_min_[i] = c.minus_min[i];
    }
  } else if (sums && s->model->rhs != nullptr) {
    // Reached when the row matrix is missing or the kept sums could not be allocated. The rows are
    // then summed straight into the view's arrays, and nothing is kept for later passes.
    for (int32_t i = 0; i < m; ++i) {
      if (lp.row_sense[i] == BB_SENSE_FREE) continue;
      (void)bblpdata_row_activity_sums(&lp, s->model->rhs, lower_.data(), upper_.data(),
                                       s->ip.col_to_int, int_lower_.data(), int_upper_.data(), i,
                                       nullptr, -1, &terms_[i], &max_finite_[i], &min_finite_[i],
                                       &minus_max_[i], &minus_min_[i], nullptr);
    }
  }
  rec_ = rec;
  if (!slack_range_.empty()) {
    // The slack ranges follow from the bounds in force: computed inside.
    load();
    // With the copies swapped in, the call reads the tree's bounds and writes into slack_range_;
    // the second swap puts the node's arrays back. enter() is not used because it would also
    // rewrite the workspace's right-hand sides.
    swap_all();
    bbipdata_row_slack_bounds(&s->lp, &s->ip, s->model, s->col_lower, s->col_upper, s->int_tol,
                              s->row_slack_range, 0);
    swap_all();
  }
}

// Must run only while outside. Inside, these members hold the node's pointers, and overwriting
// them would lose the way back. The state and the workspace are given the same two bound arrays.
void TreeCutView::load() {
  n_lower_ = lower_.data();
  n_upper_ = upper_.data();
  n_int_lower_ = int_lower_.data();
  n_int_upper_ = int_upper_.data();
  n_slack_ = slack_range_.empty() ? nullptr : slack_range_.data();
  n_terms_ = terms_.data();
  n_min_finite_ = min_finite_.data();
  n_max_finite_ = max_finite_.data();
  n_minus_max_ = minus_max_.data();
  n_minus_min_ = minus_min_.data();
  n_ws_lower_ = lower_.data();
  n_ws_upper_ = upper_.data();
}

// Without this the state would keep pointers into vectors that are about to be destroyed.
TreeCutView::~TreeCutView() { leave(); }

// Is its own inverse: one call installs the view's arrays and the next restores the node's. Groups
// the view did not copy are skipped, so the state never receives a null in their place.
void TreeCutView::swap_all() {
  BbLpData& lp = s_->lp;
  std::swap(n_lower_, s_->col_lower);
  std::swap(n_upper_, s_->col_upper);
  std::swap(n_int_lower_, s_->ip.int_lower);
  std::swap(n_int_upper_, s_->ip.int_upper);
  if (!slack_range_.empty()) std::swap(n_slack_, s_->row_slack_range);
  if (!terms_.empty()) {
    std::swap(n_terms_, lp.row_nnz);
    std::swap(n_min_finite_, lp.min_finite);
    std::swap(n_max_finite_, lp.max_finite);
    std::swap(n_minus_max_, lp.rhs_minus_max);
    std::swap(n_minus_min_, lp.rhs_minus_min);
  }
  if (ws_ != nullptr) {
    std::swap(n_ws_lower_, ws_->lower);
    std::swap(n_ws_upper_, ws_->upper);
  }
  inside_ = !inside_;
}

void TreeCutView::enter() {
  if (rec_ == nullptr || inside_) return;
  load();
  swap_all();
  // A bound change applied at the node since the last stretch may have
  // folded a node-fixed column into the net right-hand sides.
  if (ws_ != nullptr && ws_->row_rhs != nullptr)
    divbandb_net_row_rhs(s_, s_->col_lower, s_->col_upper, ws_->row_rhs);
}

void TreeCutView::leave() {
  if (rec_ == nullptr || !inside_) return;
  // Bounds written through the state while inside went into the view's copies. The node's arrays
  // come back without them, but the next enter() shows them again.
  swap_all();
}

// The hooks let code that holds just a function and a void pointer switch the view; v must point
// to a live TreeCutView.
void TreeCutView::enter_hook(void* v) { static_cast<TreeCutView*>(v)->enter(); }
void TreeCutView::leave_hook(void* v) { static_cast<TreeCutView*>(v)->leave(); }
