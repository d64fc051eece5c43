// The normal equations (A·Θ·Aᵀ + δI) v = r of the interior-point method.
//
// The sparse columns of A go through CHOLMOD: one symbolic analysis with a
// fixed fill-reducing ordering when the task is set up (AMD's, or COLAMD's
// or METIS's where that factor costs far fewer flops), one numeric
// factorization per iteration. A factor with few flops per entry is
// CHOLMOD's simplicial one of A Θ Aᵀ straight from the columns; a denser
// one forms A Θ Aᵀ on its fixed pattern and factors it supernodally
// (ipm_ldl), dense column blocks through one product kernel, with CHOLMOD's
// ordering and pattern. Dense columns stay out of the factor (they
// would fill it completely) and come back through a small dense system (the
// Sherman-Morrison-Woodbury form). The solves run a preconditioned conjugate
// gradient on the whole system with that as preconditioner, which is also
// the iterative refinement of each solve. Where the sparse part is near
// singular without the dense columns (rows that only they reach, near the
// end), that system cancels away a solve's digits: the dense columns then
// join the factor for the rest of the task, if it stays affordable.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/dazor/ipm_form.h"
#include "clib/dazor/ipm_ldl.h"

// Outcomes of the factorization.
constexpr int IPM_NORMAL_OK = 0;
constexpr int IPM_NORMAL_NO_MEMORY = 1;
constexpr int IPM_NORMAL_FAILED = 2;

class IpmNormal {
 public:
  IpmNormal() = default;
  ~IpmNormal();
  IpmNormal(const IpmNormal&) = delete;
  IpmNormal& operator=(const IpmNormal&) = delete;

  // Picks the dense columns and analyses the pattern of the sparse part.
  int setup(const IpmForm& form);
  // Factorizes with the scaling Θ (one entry per column of A).
  int factor(const std::vector<double>& theta);
  // Solves the system for r into v; returns the final relative residual.
  // A solve that the dense columns' small system leaves inaccurate takes
  // them into the factor (tried once per task) and is made again.
  double solve(const std::vector<double>& r, std::vector<double>& v);

  int64_t factorNonzeros() const { return factorNnz_; }
  int32_t denseColumns() const { return static_cast<int32_t>(dense_.size()); }
  // Whether the factor is the supernodal one of the formed A Θ Aᵀ.
  bool supernodal() const { return formed_ != nullptr; }

 private:
  void multiply(const std::vector<double>& v, std::vector<double>& out) const;
  bool precondition(const std::vector<double>& r, std::vector<double>& out);
  double solve_iterative(const std::vector<double>& r, std::vector<double>& v);
  int analyse();
  void pick_ordering(double* lnz, double* fl);
  bool fold();
  double dense_work() const;
  double folded_work(double limit) const;
  // F⁻¹ on k columns of m in place, F the factor made last.
  bool factor_solve(double* x, size_t k);
  int setup_formed();
  void form_normal();
  int factorize(double delta);
  void release();

  const IpmForm* form_ = nullptr;
  std::vector<int32_t> dense_;        // dense columns of A
  std::vector<int32_t> sparseCols_;   // the others, in order
  std::vector<int64_t> sortedEntry_;  // the form's entry at each place of sparse_
  bool factor_dense();
  int factor_with(double first, double limit);
  std::vector<double> theta_;         // Θ of the current factor
  std::vector<double> denseSolved_;   // S⁻¹V by columns (m × dense)
  std::vector<double> denseSchur_;    // Cholesky factor of I + VᵀS⁻¹V (lower, by rows)
  std::vector<double> rowScale_;      // row scaling of the factor (1 unless relative_)
  std::vector<double> regOp_;         // per-row regularisation of the system solved
  double deltaFactor_ = 0.0;          // regularisation inside the factor
  double epsFactor_ = 0.0;            // the last relative one
  bool relative_ = false;             // regularisation relative to the rows' diagonals
  int64_t factorNnz_ = 0;
  double flops_ = 0.0;                // of the factor under AMD
  std::vector<SuiteSparse_long> order_;  // another ordering taken, or empty for AMD's
  bool folded_ = false;               // the dense columns are in the factor
  bool foldTried_ = false;
  cholmod_common* common_ = nullptr;
  cholmod_sparse* sparse_ = nullptr;  // sparse columns, values scaled by √Θ
  cholmod_factor* factor_ = nullptr;  // the simplicial factor, or null
  // The formed A Θ Aᵀ (upper triangle by columns) and its supernodal factor.
  cholmod_sparse* formed_ = nullptr;
  QuasiDefiniteLdl ldl_;
  std::vector<int64_t> rowBegin_;     // the sparse columns by rows: per row,
  std::vector<int64_t> rowEntry_;     // the positions of its entries in sparse_
  std::vector<int64_t> rowCol_;       // and their columns there
  std::vector<int64_t> diagAt_;       // position of each diagonal in formed_
  std::vector<double> diagFormed_;    // the diagonal before regularisation
  std::vector<double> accum_;         // one column of the product
};
