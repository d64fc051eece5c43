// A supernodal LDLᵀ factor of a symmetric quasi-definite matrix (a
// positive definite block and a negative definite one, after
// regularisation). Such a matrix has an LDLᵀ factor for every symmetric
// ordering, so the ordering is fixed once from the pattern and no pivoting
// is needed: CHOLMOD supplies the fill-reducing order and the supernodal
// pattern, the numeric factor is ours, column blocks by dense kernels. The
// pattern is analysed once; each factor only refills the values.
#pragma once

#include <suitesparse/cholmod.h>

#include <cstdint>
#include <vector>

class QuasiDefiniteLdl {
 public:
  // ZeroPivot: a pivot is zero or not finite; NotPositive: a pivot of a
  // factor asked to be positive definite is not above zero.
  enum class Factor { Ok, ZeroPivot, NotPositive, NoMemory, Failed };
  QuasiDefiniteLdl() = default;
  ~QuasiDefiniteLdl() { release(); }
  QuasiDefiniteLdl(const QuasiDefiniteLdl&) = delete;
  QuasiDefiniteLdl& operator=(const QuasiDefiniteLdl&) = delete;
  // The analysis of `k` (upper triangle by columns, stype 1) under the
  // common's ordering settings, or under the fill-reducing order `order`
  // (of k's size) where one is given; the common must outlive the factor
  // (or see release() first). A factor whose flops per entry stay below
  // CHOLMOD's supernodal switch gains nothing from dense blocks: it stays
  // CHOLMOD's simplicial LDLᵀ. 0 on success, 1 out of memory, 2 otherwise.
  int analyze(cholmod_sparse* k, cholmod_common* cm, const SuiteSparse_long* order = nullptr);
  // The numeric factor of a matrix with the analysed pattern. With
  // `positive` the matrix is taken as positive definite (the normal
  // equations): a pivot at or below zero ends the factor with NotPositive.
  Factor factor(const cholmod_sparse* k, bool positive = false);
  // x := K⁻¹ x in place (x of the matrix's order); false when the solve
  // could not be made.
  bool solve(double* x) const;
  // Entries of the unit lower factor, its diagonal included.
  int64_t nonzeros() const;
  bool supernodal() const { return simplicial_ == nullptr; }
  void release();

 private:
  cholmod_common* cm_ = nullptr;
  cholmod_factor* simplicial_ = nullptr;
  int64_t n_ = 0;
  int64_t nsuper_ = 0;
  std::vector<int64_t> perm_;      // perm_[new] = old
  std::vector<int64_t> super_;     // first column of each supernode, plus one
  std::vector<int64_t> rowBegin_;  // start of each supernode's rows in rows_
  std::vector<int64_t> rows_;      // row indices, a supernode's own columns first
  std::vector<int64_t> valBegin_;  // start of each supernode's block in lx_
  std::vector<int64_t> colSuper_;  // supernode of each column
  std::vector<int64_t> target_;    // position in lx_ of each stored entry of K
  std::vector<double> lx_;         // blocks by columns, leading dimension its rows
  std::vector<double> d_;
  // Work of the factor: descendants waiting per supernode, and buffers.
  std::vector<int64_t> head_, link_, nextRow_, map_;
  std::vector<int64_t> rowAt_, colAt_;  // an update's places in its target
  std::vector<double> t_, c_, pa_, pb_;
  mutable std::vector<double> w_, g_;  // the solve's vector and a supernode's rows below
  int64_t nonzeros_ = 0;
};
