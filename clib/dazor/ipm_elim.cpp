// Sparse elimination for basis identification and dependent equations.
#include "clib/dazor/ipm_elim.h"

#include <algorithm>
#include <cmath>

namespace {

// Among the remaining entries the pivot is the first (lowest coordinate) of
// those at least this share of the largest.
constexpr double kPivotThreshold = 0.1;

}  // namespace

IpmElimination::IpmElimination(int32_t size, int32_t pivotable, double share)
    : pivotable_(pivotable), share_(share), pivotOf_(size, -1), work_(size, 0.0), mark_(size, 0) {}

// The mark keeps each coordinate in nz_ once, however often it is named or filled in.
void IpmElimination::touch(int32_t r) {
  if (mark_[r] == 0) {
    mark_[r] = 1;
    nz_.push_back(r);
  }
}

double IpmElimination::remainder(int32_t coord) const {
  for (const auto& [c, v] : last_)
    if (c == coord) return v;
  return 0.0;
}

// Relies on work_ and mark_ being all zero on entry and leaves them so, whether or not the vector
// joins.
bool IpmElimination::offer(const std::vector<int32_t>& coords, const std::vector<double>& vals) {
  nz_.clear();
  last_.clear();
  double biggest = 0.0;
  for (size_t k = 0; k < coords.size(); ++k) {
    if (vals[k] == 0.0) continue;
    touch(coords[k]);
    work_[coords[k]] += vals[k];
    if (coords[k] < pivotable_) biggest = std::max(biggest, std::fabs(vals[k]));
  }
  // Apply the earlier pivots in their order: each one only adds entries in
  // coordinates of later pivots or without one.
  std::vector<int32_t> heap;
  // The reversed comparison turns the standard max-heap into one that yields the earliest pivot
  // first.
  auto cmp = [](int32_t a, int32_t b) { return a > b; };
  for (int32_t r : nz_)
    if (pivotOf_[r] >= 0) heap.push_back(pivotOf_[r]);
  std::make_heap(heap.begin(), heap.end(), cmp);
  int32_t done = -1;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), cmp);
    const int32_t p = heap.back();
    heap.pop_back();
    if (p == done) continue;
    done = p;
    const double t = work_[pivotAt_[p]];
    if (t == 0.0) continue;
    // With (2, 4) stored and its pivot 2 in coordinate 0, offering (1, 2) gives f = 0.5 and leaves
    // 2 - 0.5 * 4 = 0, so it does not join.
    const double f = t / pivotVal_[p];
    applied_ += vecStart_[p + 1] - vecStart_[p];
    for (int64_t e = vecStart_[p]; e < vecStart_[p + 1]; ++e) {
      const int32_t r = elimAt_[e];
      if (r == pivotAt_[p]) {
        // Set rather than subtracted, so rounding leaves no residue in a coordinate that already
        // has a pivot.
        work_[r] = 0.0;
        continue;
      }
      const bool fresh = mark_[r] == 0;
      touch(r);
      work_[r] -= f * elimVal_[e];
      // A stored form holds only coordinates that had no pivot before it, so what is pushed here
      // comes later than p.
      if (fresh && pivotOf_[r] >= 0) {
        heap.push_back(pivotOf_[r]);
        std::push_heap(heap.begin(), heap.end(), cmp);
      }
    }
  }
  double best = 0.0;
  for (int32_t r : nz_)
    if (pivotOf_[r] < 0 && r < pivotable_) best = std::max(best, std::fabs(work_[r]));
  int32_t at = -1;
  // Without the first test an empty or zero vector would pass as 0 >= 0.
  if (biggest > 0.0 && best >= share_ * biggest) {
    for (int32_t r : nz_) {
      if (pivotOf_[r] >= 0 || r >= pivotable_ || std::fabs(work_[r]) < kPivotThreshold * best)
        continue;
      if (at < 0 || r < at) at = r;
    }
  }
  if (at >= 0) {
    const int32_t p = static_cast<int32_t>(pivotAt_.size());
    pivotAt_.push_back(at);
    pivotVal_.push_back(work_[at]);
    for (int32_t r : nz_) {
      // Coordinates that may not take a pivot are stored too, so later offers update their
      // remainder there.
      if (work_[r] == 0.0 || pivotOf_[r] >= 0) continue;
      elimAt_.push_back(r);
      elimVal_.push_back(work_[r]);
    }
    vecStart_.push_back(static_cast<int64_t>(elimAt_.size()));
    // Set after the loop above, which would otherwise skip the pivot's own entry.
    pivotOf_[at] = p;
  }
  for (int32_t r : nz_) {
    // Kept for a refused vector as well, since callers read its remainder to judge consistency.
    if (work_[r] != 0.0) last_.emplace_back(r, work_[r]);
    work_[r] = 0.0;
    mark_[r] = 0;
  }
  return at >= 0;
}
