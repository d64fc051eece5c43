// The test of the sparse elimination (ipm_elim) over the simplex's LU
// factor: the same vectors join, with the same remainders, for much less
// work on large models. Every coordinate starts with its unit vector in its
// place of a square matrix B; a vector that joins takes the place of a unit
// still standing there. The vector offered is independent of those taken
// exactly when B⁻¹a has an entry in a standing unit's pivotable place: those
// entries are the elimination's remainders, and the vector takes the place
// where the elimination would put its pivot. B is factored with the LU's
// sparsity ordering, its updates kept in product form and refactored as
// they grow, so each offer costs a sparse solve instead of a walk through
// every earlier vector's eliminated form; late in the offers, once few
// units stand, the rows of B⁻¹ at their places are kept instead, and a
// vector that fails costs a few products.
//
// Basis identification offers the LP's columns and the rows' slacks (the
// coordinates' own unit vectors); the interior-point form offers its
// equations as vectors over the columns, with the right-hand side as a last
// coordinate that never takes a pivot.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/dazor/ipm_lp.h"
#include "clib/simplex/spx_vector.h"

struct LuFactor;
struct SpxMatrix;
struct SpxMatVec;

class IpmLuElimination {
 public:
  // `size` coordinates, of which the first `pivotable` may take pivots; the
  // `count` vectors that may be offered, by columns (vector v's entries at
  // begin[v]..begin[v+1]); a vector joins when its largest pivotable
  // remainder is at least `share` of its largest pivotable entry.
  IpmLuElimination(int32_t size, int32_t pivotable, double share, int32_t count,
                   const int64_t* begin, const int32_t* coords, const double* vals);
  ~IpmLuElimination();
  IpmLuElimination(const IpmLuElimination&) = delete;
  IpmLuElimination& operator=(const IpmLuElimination&) = delete;

  // Offers vector v (below count), or for v = count + p the unit vector of
  // pivotable coordinate p: 1 when it joins, 0 when not, -1 when the factor
  // failed (out of memory, or a refactorization found B singular).
  int offer(int32_t v);
  // What was left of the last vector offered in a coordinate that takes no
  // pivot.
  double remainder(int32_t coord) const;
  int32_t pivots() const { return pivots_; }
  // Entries held by the factor and its updates (or the kept rows).
  int64_t entries() const;

 private:
  bool ready();
  bool refactor();
  bool solve(int32_t v);
  bool keep_rows();
  int offer_by_rows(const SpxMatVec& a, double biggest, int32_t v);
  void drop_open_row(size_t k);
  bool open(int32_t p) const;
  void note_remainders_of(const SpxMatVec& a);

  int32_t size_;
  int32_t pivotable_;
  double share_;
  int32_t count_;
  const int64_t* begin_;
  const int32_t* coords_;
  const double* vals_;
  int32_t pivots_ = 0;
  bool failed_ = false;
  SpxMatrix* cols_ = nullptr;
  LuFactor* lu_ = nullptr;
  std::vector<int32_t> head_;      // vector at each place of B (count + p: unit p)
  std::vector<int32_t> placeOf_;   // place of each vector in B, -1 outside
  // The product-form updates since the last factorization: place, pivot,
  // and the other entries of the solved vector.
  std::vector<int32_t> etaPlace_;
  std::vector<double> etaPivot_;
  std::vector<int64_t> etaBegin_{0};
  std::vector<int32_t> etaIdx_;
  std::vector<double> etaVal_;
  int64_t factorEntries_ = 0;
  SpxVector in_{}, out_{};
  std::vector<double> x_;          // B⁻¹a by place (by open row once rows are kept)
  std::vector<int32_t> nz_;        // places where x_ may be nonzero
  std::vector<char> mark_;
  // Late in the offers: the standing units' places in increasing order and
  // the rows of B⁻¹ there (row by row, size entries each).
  bool byRows_ = false;
  std::vector<int32_t> openRows_;
  std::vector<double> rowsB_;
  // The last offer's remainders in the coordinates without pivots.
  std::vector<std::pair<int32_t, double>> last_;
};

// The entries of variable v of an LP as basis identification offers it:
// column v, or for v = numCols + i the slack of row i.
void ipm_variable_entries(const KitLp& lp, int32_t v, std::vector<int32_t>* rows,
                          std::vector<double>* vals);
