// Sparse elimination that keeps the accepted vectors' eliminated forms: a
// vector joins when what is left of it after the earlier pivots has an entry
// of fair size in a coordinate without a pivot. Basis identification offers
// columns (coordinates are rows); the interior-point form offers its
// equations to find the dependent ones (coordinates are columns, with the
// right-hand side as a last coordinate that never takes a pivot).
#pragma once

#include <cstdint>
#include <vector>

class IpmElimination {
 public:
  // `size` coordinates, of which the first `pivotable` may take pivots; a
  // vector joins when its largest pivotable remainder is at least `share`
  // of its largest original entry.
  IpmElimination(int32_t size, int32_t pivotable, double share);

  // Offers the vector with entries (coords, vals); true when it joins.
  bool offer(const std::vector<int32_t>& coords, const std::vector<double>& vals);
  // What was left of the last vector offered in the given coordinate.
  double remainder(int32_t coord) const;
  int32_t pivots() const { return static_cast<int32_t>(pivotAt_.size()); }
  // Entries held by the eliminated forms.
  int64_t entries() const { return static_cast<int64_t>(elimAt_.size()); }
  // Entries of the eliminated forms applied to the vectors offered so far.
  int64_t applied() const { return applied_; }

 private:
  void touch(int32_t r);

  int32_t pivotable_;
  double share_;
  std::vector<int32_t> pivotOf_;  // per coordinate: the pivot in it, -1 none
  std::vector<int32_t> pivotAt_;
  std::vector<double> pivotVal_;
  std::vector<int64_t> vecStart_{0};
  std::vector<int32_t> elimAt_;
  std::vector<double> elimVal_;
  std::vector<double> work_;
  std::vector<char> mark_;
  std::vector<int32_t> nz_;
  std::vector<std::pair<int32_t, double>> last_;  // remainder of the last offer
  int64_t applied_ = 0;
};
