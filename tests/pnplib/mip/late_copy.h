// A MIP presolve copy of a small model for the driver's late steps: room
// for appended columns and integer slots, row classes set by hand, and the
// record's own-column count, so that a step can be called directly.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "column_lp.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "quorv.h"

namespace presolvetest {

constexpr double kLateInf = 1e30;

// A copy of a small model with room for `spare` appended columns and as many
// integer slots. `own` columns are the model's own (record->orig_cols); the
// columns past them stand for slacks the presolve appended earlier.
class LateCopy {
 public:
  // `extra` loads more into the model (cones, quadratic terms) before the
  // copy is built.
  template <typename Extra = void (*)(QuorvModel*)>
  LateCopy(int sense, const char* types, std::vector<double> b, std::vector<Col> cols,
           std::vector<int32_t> ints, int32_t own, int32_t spare, std::vector<uint8_t> classes,
           Extra extra = [](QuorvModel*) {})
      : n_(static_cast<int32_t>(cols.size())), m_(static_cast<int32_t>(b.size())) {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    model_ = QVcreateModel(env_, &code);
    EXPECT_EQ(load_columns(model_, sense, types, b, cols), 0);
    extra(model_);
    EXPECT_EQ(bblpdata_build(model_, 0, 1, &lp_, 0, spare, 16, 1e-12, 0, 0), 0);
    capacity = n_ + spare;
    const size_t N = static_cast<size_t>(capacity) + 1;
    lower_.assign(N, 0.0);
    upper_.assign(N, 0.0);
    cost_.assign(N, 0.0);
    nrows_.assign(N, 0);
    rhs_.assign(m_ + 1, 0.0);
    mark_.assign(N, 0);
    flag_.assign(N, 0);
    QVgetLPData(model_, nullptr, nullptr, cost_.data(), rhs_.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, lower_.data(), upper_.data());
    for (int32_t j = 0; j < n_; ++j)
      nrows_[j] = lp_.col_matrix->start[j + 1] - lp_.col_matrix->start[j];
    map_.assign(N + m_, -1);
    const size_t slots = ints.size() + spare + 1;
    ilo_.assign(slots, 0);
    iup_.assign(slots, 0);
    list_.assign(slots, -1);
    aux_.assign(slots, 0);
    for (size_t q = 0; q < ints.size(); ++q) {
      const int32_t j = ints[q];
      map_[j] = static_cast<int32_t>(q);
      list_[q] = j;
      ilo_[q] = lower_[j] <= -kLateInf ? INT_MIN : static_cast<int32_t>(lower_[j]);
      iup_[q] = upper_[j] >= kLateInf ? INT_MAX : static_cast<int32_t>(upper_[j]);
      mark_[j] = 1;
    }
    ip_.col_to_int = map_.data();
    ip_.int_lower = ilo_.data();
    ip_.int_upper = iup_.data();
    ip_.int_list = list_.data();
    ip_.int_aux = aux_.data();
    ip_.nint = static_cast<int32_t>(ints.size());
    ip_.int_spare = spare;
    ip_.map_cap = static_cast<int32_t>(map_.size()) - 1;
    std::vector<double> scratch(4 * (N + m_) + 8, 0.0);
    EXPECT_EQ(bblpdata_init_activities(&lp_, model_, scratch.data(), 0, map_.data(), ilo_.data(),
                                       iup_.data()),
              1);
    for (int32_t i = 0; i < m_ && i < static_cast<int32_t>(classes.size()); ++i)
      lp_.row_type[i] = classes[i];
    record_.orig_cols = own;
    w.col_flag = flag_.data();
    w.col_lower = lower_.data();
    w.col_upper = upper_.data();
    w.row_rhs = rhs_.data();
    w.cost = cost_.data();
    w.col_nrows = nrows_.data();
    w.lp = &lp_;
    w.intdata = &ip_;
    w.record = &record_;
    w.col_mark = mark_.data();
    params.zeroTol = 1e-10;
    params.feasTol = 1e-7;
    params.intTol = 1e-6;
    stats = PresolveCounts{m_, n_, ip_.nint, 0, lp_.nnz};
    iscratch.assign(3 * N + 2 * m_ + 8, 0);
  }
  ~LateCopy() {
    mippresl_free_record(&record_);
    bblpdata_free(&lp_);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }
  LateCopy(const LateCopy&) = delete;
  LateCopy& operator=(const LateCopy&) = delete;

  // The live coefficient of column j in row i (row-wise copy).
  double coef(int32_t i, int32_t j) const {
    const LMatrix* rm = lp_.row_matrix;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
      if (rm->index[k] == j) return rm->value[k];
    return 0.0;
  }

  QuorvModel* model() const { return model_; }
  // Marks column j removed at value v (both bounds, integer bounds too).
  void fix_removed(int32_t j, double v) {
    lower_[j] = upper_[j] = v;
    if (map_[j] >= 0) ilo_[map_[j]] = iup_[map_[j]] = static_cast<int32_t>(v);
    nrows_[j] = -1;
  }

  BbLpData lp_{};
  BbIpData ip_{};
  PresolveRecord record_{};
  MipPresolveWork w{};
  MipParamBlock params{};
  PresolveCounts stats{};
  int32_t capacity = 0;
  std::vector<double> lower_, upper_, cost_, rhs_;
  std::vector<int32_t> nrows_, map_, ilo_, iup_, list_, aux_, iscratch;
  std::vector<uint8_t> mark_, flag_;

 private:
  int32_t n_, m_;
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

}  // namespace presolvetest
