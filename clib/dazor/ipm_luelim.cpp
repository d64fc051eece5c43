// The sparse elimination's test over the simplex's LU factor.
#include "clib/dazor/ipm_luelim.h"

#include <algorithm>
#include <cmath>

#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_matrix.h"

namespace {

// Among the remainders of fair size the vector takes the first (lowest)
// place of those at least this share of the largest, as the elimination
// does.
constexpr double kPivotThreshold = 0.1;
// B is refactored once its updates hold more than kRefactorShare times the
// entries of the factor and the coordinates together, or after this many.
constexpr size_t kUpdateLimit = 1000;
constexpr int64_t kRefactorShare = 3;
// Once the rows of B⁻¹ at the standing units' places fit in this many times
// the entries of the factor, its updates and the coordinates, they are kept
// instead.
constexpr int64_t kRowsShare = 4;
// The LU file's first size, in the simplex's own terms (its default).
constexpr int32_t kFileAllocation = 5;
// The place of a unit vector that joined where it stood.
constexpr int32_t kJoinedInPlace = -2;

}  // namespace

IpmLuElimination::IpmLuElimination(int32_t size, int32_t pivotable, double share, int32_t count,
                                   const int64_t* begin, const int32_t* coords,
                                   const double* vals)
    : size_(size),
      pivotable_(pivotable),
      share_(share),
      count_(count),
      begin_(begin),
      coords_(coords),
      vals_(vals) {}

IpmLuElimination::~IpmLuElimination() {
  lu_free(&lu_);
  spx_matrix_free(&cols_);
  spx_vector_release(&in_);
  spx_vector_release(&out_);
}

int64_t IpmLuElimination::entries() const {
  if (byRows_) return static_cast<int64_t>(rowsB_.size());
  return factorEntries_ + static_cast<int64_t>(etaIdx_.size());
}

// The column store of the vectors and the units, the unit matrix and its
// factor, on the first offer.
bool IpmLuElimination::ready() {
  if (lu_ != nullptr) return true;
  if (failed_) return false;
  failed_ = true;
  std::vector<int32_t> starts(static_cast<size_t>(count_) + 1);
  for (int32_t v = 0; v <= count_; ++v) {
    if (begin_[v] > INT32_MAX) return false;
    starts[v] = static_cast<int32_t>(begin_[v]);
  }
  if (spx_cols_build(&cols_, size_, count_, starts.data(), coords_, vals_) != 0) return false;
  int code = 0;
  lu_ = lu_new(cols_, size_, count_, cols_->nnz, kFileAllocation, 1, &code);
  if (lu_ == nullptr || code != 0 || spx_vector_init(&in_, size_) != 0 ||
      spx_vector_init(&out_, size_) != 0) {
    lu_free(&lu_);
    return false;
  }
  head_.resize(size_);
  placeOf_.assign(static_cast<size_t>(count_) + size_, -1);
  for (int32_t p = 0; p < size_; ++p) {
    head_[p] = count_ + p;
    placeOf_[count_ + p] = p;
  }
  x_.assign(size_, 0.0);
  mark_.assign(size_, 0);
  if (!refactor()) {
    lu_free(&lu_);
    return false;
  }
  failed_ = false;
  return true;
}

bool IpmLuElimination::refactor() {
  if (lu_factor(lu_, cols_, head_.data()) != 0) return false;
  factorEntries_ = static_cast<int64_t>(lu_mult_nnz(lu_)) + lu_piv_nnz(lu_);
  etaPlace_.clear();
  etaPivot_.clear();
  etaBegin_.assign(1, 0);
  etaIdx_.clear();
  etaVal_.clear();
  return true;
}

// Whether the unit of place p still stands there, not taken as a vector.
bool IpmLuElimination::open(int32_t p) const {
  return head_[p] == count_ + p && placeOf_[count_ + p] == p;
}

// x_ = B⁻¹ a_v, with the places it may be nonzero in nz_.
bool IpmLuElimination::solve(int32_t v) {
  for (int32_t p : nz_) {
    x_[p] = 0.0;
    mark_[p] = 0;
  }
  nz_.clear();
  const SpxMatVec& a = cols_->vec[v];
  in_.count = a.count;
  std::copy(a.index, a.index + a.count, in_.index);
  std::copy(a.value, a.value + a.count, in_.value);
  if (lu_ftran(lu_, &in_, &out_) != 0) return false;
  auto touch = [this](int32_t p) {
    if (mark_[p] == 0) {
      mark_[p] = 1;
      nz_.push_back(p);
    }
  };
  if (out_.count == SPX_VECTOR_DENSE) {
    for (int32_t p = 0; p < size_; ++p)
      if (out_.value[p] != 0.0) {
        x_[p] = out_.value[p];
        touch(p);
      }
  } else {
    for (int32_t k = 0; k < out_.count; ++k) {
      x_[out_.index[k]] = out_.value[k];
      touch(out_.index[k]);
    }
  }
  // The updates in their order: B_new = B_old E with E the unit matrix
  // whose column at the update's place is the solved vector then.
  for (size_t e = 0; e < etaPlace_.size(); ++e) {
    const int32_t p = etaPlace_[e];
    if (x_[p] == 0.0) continue;
    const double t = x_[p] / etaPivot_[e];
    x_[p] = t;
    for (int64_t s = etaBegin_[e]; s < etaBegin_[e + 1]; ++s) {
      const int32_t i = etaIdx_[s];
      touch(i);
      x_[i] -= etaVal_[s] * t;
    }
  }
  return true;
}

// The rows of B⁻¹ at the standing units' places, from a fresh factor.
bool IpmLuElimination::keep_rows() {
  if (!refactor()) return false;
  openRows_.clear();
  for (int32_t p = 0; p < size_; ++p)
    if (open(p)) openRows_.push_back(p);
  rowsB_.assign(openRows_.size() * static_cast<size_t>(size_), 0.0);
  for (size_t k = 0; k < openRows_.size(); ++k) {
    in_.count = 1;
    in_.index[0] = openRows_[k];
    in_.value[0] = 1.0;
    if (lu_btran(lu_, &in_, &out_) != 0) return false;
    double* row = rowsB_.data() + k * size_;
    if (out_.count == SPX_VECTOR_DENSE) {
      std::copy(out_.value, out_.value + size_, row);
    } else {
      for (int32_t e = 0; e < out_.count; ++e) row[out_.index[e]] = out_.value[e];
    }
  }
  byRows_ = true;
  lu_free(&lu_);
  return true;
}

void IpmLuElimination::drop_open_row(size_t k) {
  // The places stay in increasing order: the later rows move up.
  std::copy(rowsB_.begin() + (k + 1) * size_, rowsB_.end(), rowsB_.begin() + k * size_);
  openRows_.erase(openRows_.begin() + k);
  rowsB_.resize(openRows_.size() * static_cast<size_t>(size_));
}

// The offer of a vector once the rows are kept: its entries at the
// standing places are its products with those rows.
int IpmLuElimination::offer_by_rows(const SpxMatVec& a, double biggest, int32_t v) {
  const size_t open = openRows_.size();
  x_.assign(open, 0.0);
  double best = 0.0;
  for (size_t k = 0; k < open; ++k) {
    const double* row = rowsB_.data() + k * size_;
    double t = 0.0;
    for (int32_t e = 0; e < a.count; ++e) t += row[a.index[e]] * a.value[e];
    x_[k] = t;
    if (openRows_[k] < pivotable_) {
      best = std::max(best, std::fabs(t));
    } else if (t != 0.0) {
      last_.emplace_back(openRows_[k], t);
    }
  }
  if (best == 0.0 || !(best >= share_ * biggest)) return 0;
  size_t q = open;
  for (size_t k = 0; k < open && openRows_[k] < pivotable_; ++k)
    if (std::fabs(x_[k]) >= kPivotThreshold * best) {
      q = k;
      break;
    }
  // B⁻¹ after the exchange at place q: each other row less x_k / x_q times
  // row q.
  const double* rq = rowsB_.data() + q * size_;
  for (size_t k = 0; k < open; ++k) {
    if (k == q || x_[k] == 0.0) continue;
    const double f = x_[k] / x_[q];
    double* rk = rowsB_.data() + k * size_;
    for (int32_t i = 0; i < size_; ++i) rk[i] -= f * rq[i];
  }
  const int32_t place = openRows_[q];
  drop_open_row(q);
  placeOf_[head_[place]] = -1;
  head_[place] = v;
  placeOf_[v] = place;
  ++pivots_;
  return 1;
}

void IpmLuElimination::note_remainders_of(const SpxMatVec& a) {
  for (int32_t k = 0; k < a.count; ++k)
    if (a.index[k] >= pivotable_ && a.value[k] != 0.0) last_.emplace_back(a.index[k], a.value[k]);
}

double IpmLuElimination::remainder(int32_t coord) const {
  for (const auto& [c, v] : last_)
    if (c == coord) return v;
  return 0.0;
}

int IpmLuElimination::offer(int32_t v) {
  last_.clear();
  if (!byRows_ && !ready()) return -1;
  const int32_t at = placeOf_[v];
  if (at >= 0) {
    // A unit still standing in its place is independent of the vectors
    // taken: it joins where it stands.
    if (v < count_ || at != v - count_ || head_[at] != v) return -1;
    if (at >= pivotable_) return 0;
    placeOf_[v] = kJoinedInPlace;
    ++pivots_;
    if (byRows_) {
      const auto k = static_cast<size_t>(
          std::lower_bound(openRows_.begin(), openRows_.end(), at) - openRows_.begin());
      if (k == openRows_.size() || openRows_[k] != at) return -1;
      drop_open_row(k);
    }
    return 1;
  }
  if (at == kJoinedInPlace) return 0;
  const SpxMatVec& a = cols_->vec[v];
  double biggest = 0.0;
  for (int32_t k = 0; k < a.count; ++k)
    if (a.index[k] < pivotable_) biggest = std::max(biggest, std::fabs(a.value[k]));
  if (biggest == 0.0) {
    // No pivot can reach it: it is its own remainder.
    note_remainders_of(a);
    return 0;
  }
  const int64_t standing = size_ - pivots_;
  if (!byRows_ && standing * size_ <= kRowsShare * (entries() + size_) && !keep_rows()) return -1;
  if (byRows_) return offer_by_rows(a, biggest, v);
  if (!solve(v)) return -1;
  double best = 0.0;
  for (int32_t p : nz_) {
    if (!open(p)) continue;
    if (p < pivotable_) {
      best = std::max(best, std::fabs(x_[p]));
    } else if (x_[p] != 0.0) {
      last_.emplace_back(p, x_[p]);
    }
  }
  if (best == 0.0 || !(best >= share_ * biggest)) return 0;
  int32_t place = -1;
  for (int32_t p : nz_)
    if (p < pivotable_ && open(p) && std::fabs(x_[p]) >= kPivotThreshold * best &&
        (place < 0 || p < place))
      place = p;
  // The update, then the vector takes the place.
  etaPlace_.push_back(place);
  etaPivot_.push_back(x_[place]);
  for (int32_t p : nz_) {
    if (p == place || x_[p] == 0.0) continue;
    etaIdx_.push_back(p);
    etaVal_.push_back(x_[p]);
  }
  etaBegin_.push_back(static_cast<int64_t>(etaIdx_.size()));
  placeOf_[head_[place]] = -1;
  head_[place] = v;
  placeOf_[v] = place;
  ++pivots_;
  if ((etaPlace_.size() >= kUpdateLimit ||
       static_cast<int64_t>(etaIdx_.size()) > kRefactorShare * (factorEntries_ + size_)) &&
      !refactor())
    return -1;
  return 1;
}

void ipm_variable_entries(const KitLp& lp, int32_t v, std::vector<int32_t>* rows,
                          std::vector<double>* vals) {
  rows->clear();
  vals->clear();
  if (v >= lp.numCols) {
    rows->push_back(v - lp.numCols);
    vals->push_back(1.0);
    return;
  }
  for (int64_t e = lp.colBegin[v]; e < lp.colBegin[v + 1]; ++e) {
    rows->push_back(lp.rowIdx[e]);
    vals->push_back(lp.val[e]);
  }
}
