// The LP presolve's working state built from a small model as the presolve
// entry builds it (without slack columns), so that a test can call one step
// directly and read the copy, the counts and the undo records afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "column_lp.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/genpre_passes.h"
#include "quorv.h"

namespace presolvetest {

// Turns a small model given by columns into the live arrays that a presolve step works on, and
// reads them back afterwards. The PresolveWork constructor loads a WorkLp into a model, builds the
// matrix copy from it, and then points w and env at storage the object owns. A step called with w
// therefore changes the same data that records() and expect_sums_fresh() inspect. A start basis or
// integer marks have to be set before the step runs.
struct WorkLp {
  int sense;
  // One letter per entry of b, so "EL" goes with two right-hand sides; the length of b sets the
  // row count.
  const char* types;
  std::vector<double> b;
  std::vector<Col> cols;
};

class PresolveWork {
 public:
  // extraNnz free slots in the matrix; recordCap entries on each undo stack
  // (0: enough for the model); extraRows row slots behind the model's rows.
  explicit PresolveWork(const WorkLp& lp, int extraNnz = 16, int32_t recordCap = 0,
                        int32_t extraRows = 0) {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    model_ = QVcreateModel(env_, &code);
    // A constructor cannot use the fatal ASSERT macros, so a failed step here is recorded and
    // construction carries on.
    EXPECT_EQ(load_columns(model_, lp.sense, lp.types, lp.b, lp.cols), 0);
    EXPECT_EQ(model_ensure_solution(model_), 0);
    const int32_t n = static_cast<int32_t>(lp.cols.size());
    const int32_t m = static_cast<int32_t>(lp.b.size());
    const double tol = std::max(model_->LPPam->aijZeroTol, 1e-10);
    int32_t nnz = 0;
    for (const Col& c : lp.cols) nnz += static_cast<int32_t>(c.e.size());
    // With aijZeroTol at or below 1e-10, tol is 1e-10 and the build gets 1e-12; zero_tol is then
    // set to tol itself.
    EXPECT_EQ(bblpdata_build(model_, 0, 1, &lp_, extraRows, 0, extraNnz, tol / 100, 0, 0), 0);
    lp_.zero_tol = tol;
    // The spare entry keeps data() on real storage even for a model without columns.
    lower_.assign(n + 1, 0.0);
    upper_.assign(n + 1, 0.0);
    cost_.assign(n + 1, 0.0);
    rhs_.assign(m + extraRows + 1, 0.0);
    nrows_.assign(n + 1, 0);
    scratch_.assign(5 * (n + m) + 8, 0.0);
    list_.assign(5 * (n + m) + 8, 0);
    EXPECT_EQ(QVgetLPData(model_, nullptr, nullptr, cost_.data(), rhs_.data(), nullptr, nullptr,
                          nullptr, nullptr, nullptr, lower_.data(), upper_.data()),
              0);
    EXPECT_EQ(bblpdata_init_activities(&lp_, model_, scratch_.data(), 0, nullptr, nullptr, nullptr),
              1);
    for (int32_t j = 0; j < n; ++j)
      nrows_[j] = lp_.col_matrix->start[j + 1] - lp_.col_matrix->start[j];
    // For 3 columns and 2 rows the default capacity is 3 * 5 + 8 = 23.
    EXPECT_EQ(mippresl_init_record(&record_, recordCap > 0 ? recordCap : 3 * (n + m) + 8), 1);
    record_.orig_cols = n;
    record_.orig_rows = m;
    // From here on w holds raw pointers into the vectors, so these must not be resized while w is
    // in use.
    w.col_lower = lower_.data();
    w.col_upper = upper_.data();
    w.row_rhs = rhs_.data();
    w.cost = cost_.data();
    w.col_nrows = nrows_.data();
    w.lp = &lp_;
    w.record = &record_;
    w.params = model_->LPPam;
    w.orig_cols = n;
    w.feas_tol = model_->LPPam->feasTol;
    w.zero_tol = tol;
    w.aij_tol = model_->LPPam->aijZeroTol;
    w.nl_guard = 1;
    w.model = model_;
    w.level = 126;
    counts = PresolveCounts{m, n, 0, 0, nnz};
    // env keeps the address of this counts member; a copy of counts is not seen through it.
    env = PassEnv{model_, &counts, scratch_.data(), list_.data(), 0, -1, {}};
  }
  ~PresolveWork() {
    bblpdata_free(&lp_);
    mippresl_free_record(&record_);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }
  // A copy would point into the first object's arrays and free the same model and records twice.
  PresolveWork(const PresolveWork&) = delete;
  PresolveWork& operator=(const PresolveWork&) = delete;

  // A start basis: column statuses then row statuses.
  void set_start_basis(std::vector<int32_t> statuses) {
    basis_ = std::move(statuses);
    w.start_basis = basis_.data();
  }
  void set_int_marks(std::vector<uint8_t> marks) {
    marks_ = std::move(marks);
    w.int_marks = marks_.data();
  }

  // The undo records from the bottom: integer words, real words.
  struct Rec {
    std::vector<int32_t> ints;
    std::vector<double> reals;
    // The type is the last integer word, which lets the stack be read from the top down.
    int32_t type() const { return ints.back(); }
  };
  std::vector<Rec> records() const {
    std::vector<Rec> out;
    int32_t ic = record_.int_count, rc = record_.real_count;
    while (ic > 0) {
      int32_t ni = 0, nr = 0;
      // With int_count 7 and a top record of 3 words, the type is at 6, the words are 4 to 6, and
      // the next record ends at 4.
      if (mippresl_record_lengths(&record_, ic - 1, 1, &ni, &nr) == 0) break;
      Rec r{std::vector<int32_t>(record_.int_stack + ic - ni, record_.int_stack + ic),
            std::vector<double>(record_.real_stack + rc - nr, record_.real_stack + rc)};
      // Records are met newest first, so inserting at the front restores the order they were
      // pushed in.
      out.insert(out.begin(), r);
      ic -= ni;
      rc -= nr;
    }
    return out;
  }

  // Every live row's sums agree with a fresh computation over live columns.
  void expect_sums_fresh() const {
    for (int32_t i = 0; i < lp_.nrows; ++i) {
      // Stale rows are skipped because their stored sums are not expected to be current.
      if (lp_.row_flags[i] & (BB_ROW_DROPPED | BB_ROW_STALE)) continue;
      int32_t terms = 0, maxf = 0, minf = 0;
      double rmax = 0, rmin = 0, coef = 0;
      bblpdata_row_activity_sums(&lp_, w.row_rhs, w.col_lower, w.col_upper, nullptr, nullptr,
                                 nullptr, i, w.col_nrows, -1, &terms, &maxf, &minf, &rmax, &rmin,
                                 &coef);
      EXPECT_EQ(terms, lp_.row_nnz[i]) << "row " << i;
      EXPECT_EQ(minf, lp_.min_finite[i]) << "row " << i;
      EXPECT_EQ(maxf, lp_.max_finite[i]) << "row " << i;
      // Counts must match exactly, while the real sums may differ by rounding.
      EXPECT_NEAR(rmin, lp_.rhs_minus_min[i], 1e-9) << "row " << i;
      EXPECT_NEAR(rmax, lp_.rhs_minus_max[i], 1e-9) << "row " << i;
    }
  }

  QuorvModel* model() const { return model_; }
  bool row_removed(int32_t i) const { return (lp_.row_flags[i] & BB_ROW_DROPPED) != 0; }

  LpPresolveWork w{};
  PresolveCounts counts{};
  PassEnv env{};
  BbLpData lp_{};
  PresolveRecord record_{};

 private:
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::vector<double> lower_, upper_, cost_, rhs_, scratch_;
  std::vector<int32_t> nrows_, list_, basis_;
  std::vector<uint8_t> marks_;
};

}  // namespace presolvetest
