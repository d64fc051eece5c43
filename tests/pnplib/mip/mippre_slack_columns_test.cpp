// The explicit slack step of the MIP presolve on a copy with spare columns:
// which inequality rows get a slack (by class and by a continuous column),
// the slack's sign, bounds, cost and integer status, the capacity, and the
// integral-slack marks the integer map keeps past the columns, which must not
// make a new slack column read as an integer one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "column_lp.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_passes.h"
#include "quorv.h"

namespace {

using presolvetest::Col;

constexpr double kInf = 1e30;
constexpr int32_t kN = 3, kM = 5, kSpare = 4;

// x0, x1 integer in [0, 3], x2 continuous in [0, 5]; rows (classes set by
// hand): r0 x0 + x1 <= 1 (mixed binary), r1 x0 - x2 >= 0 (disaggregation),
// r2 x0 + x1 <= 2 (switch), r3 x1 + x2 >= 1 (knapsack with a continuous
// column), r4 x0 + x1 >= 0 (knapsack, integers only).
class SlackCopy {
 public:
  SlackCopy() {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    model_ = QVcreateModel(env_, &code);
    const std::vector<Col> cols = {{0, 0, 3, {{0, 1}, {1, 1}, {2, 1}, {4, 1}}},
                                   {0, 0, 3, {{0, 1}, {2, 1}, {3, 1}, {4, 1}}},
                                   {0, 0, 5, {{1, -1}, {3, 1}}}};
    EXPECT_EQ(presolvetest::load_columns(model_, 1, "LGLGG", {1, 0, 2, 1, 0}, cols), 0);
    EXPECT_EQ(bblpdata_build(model_, 0, 1, &lp_, 0, kSpare, 16, 1e-12, 0, 0), 0);
    const size_t N = kN + kSpare + 1;
    lower_.assign(N, 0.0);
    upper_.assign(N, 0.0);
    cost_.assign(N, 0.0);
    nrows_.assign(N, 0);
    rhs_.assign(kM + 1, 0.0);
    mark_.assign(N, 0);
    flag_.assign(N, 0);
    QVgetLPData(model_, nullptr, nullptr, cost_.data(), rhs_.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, lower_.data(), upper_.data());
    for (int32_t j = 0; j < kN; ++j)
      nrows_[j] = lp_.col_matrix->start[j + 1] - lp_.col_matrix->start[j];
    // The integer map: x0, x1 integer; past the columns the row classifier
    // marks integral slacks (row i at ncols + i): rows 0, 2 and 4 here.
    map_.assign(kN + kSpare + kM + 1, -1);
    map_[0] = 0;
    map_[1] = 1;
    for (int32_t i : {0, 2, 4}) map_[kN + i] = i;
    ilo_ = {0, 0, 0};
    iup_ = {3, 3, 0};
    list_ = {0, 1, -1};
    ip_.col_to_int = map_.data();
    ip_.int_lower = ilo_.data();
    ip_.int_upper = iup_.data();
    ip_.int_list = list_.data();
    ip_.nint = 2;
    ip_.map_cap = static_cast<int32_t>(map_.size()) - 1;
    std::vector<double> scratch(4 * (kN + kSpare + kM) + 8, 0.0);
    EXPECT_EQ(bblpdata_init_activities(&lp_, model_, scratch.data(), 0, map_.data(), ilo_.data(),
                                       iup_.data()),
              1);
    const uint8_t classes[kM] = {RC_MIXED_BIN, RC_DISAGG, RC_SWITCH, RC_KNAP, RC_KNAP};
    for (int32_t i = 0; i < kM; ++i) lp_.row_type[i] = classes[i];
    w_.col_flag = flag_.data();
    w_.col_lower = lower_.data();
    w_.col_upper = upper_.data();
    w_.row_rhs = rhs_.data();
    w_.cost = cost_.data();
    w_.col_nrows = nrows_.data();
    w_.lp = &lp_;
    w_.intdata = &ip_;
    w_.col_mark = mark_.data();
    stats_ = PresolveCounts{kM, kN, 2, 0, lp_.nnz};
  }
  ~SlackCopy() {
    bblpdata_free(&lp_);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }

  int add(int32_t allow_class_12, int32_t capacity) {
    return mippre_add_slack_columns(&w_, &lp_, &ip_, lower_.data(), upper_.data(), rhs_.data(),
                                    cost_.data(), nrows_.data(), &stats_, allow_class_12,
                                    capacity);
  }
  // The row each added column is the slack of, with its coefficient.
  std::vector<std::pair<int32_t, double>> slacks() const {
    std::vector<std::pair<int32_t, double>> out;
    const LMatrix* cm = lp_.col_matrix;
    for (int32_t j = kN; j < lp_.ncols; ++j) {
      EXPECT_EQ(cm->start[j + 1] - cm->start[j], 1) << j;
      out.emplace_back(cm->index[cm->start[j]], cm->value[cm->start[j]]);
    }
    return out;
  }

  BbLpData lp_{};
  BbIpData ip_{};
  MipPresolveWork w_{};
  PresolveCounts stats_{};
  std::vector<double> lower_, upper_, cost_, rhs_;
  std::vector<int32_t> nrows_, map_, ilo_, iup_, list_;
  std::vector<uint8_t> mark_, flag_;

 private:
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

TEST(MipSlackColumns, RowsThatTakeASlack) {
  struct Case {
    const char* name;
    int32_t allow_class_12, capacity;
    std::vector<std::pair<int32_t, double>> slacks;  // (row, coefficient) in order
  } cases[] = {
      {"mixed binary and a row with a continuous column", 0, kN + kSpare, {{0, 1}, {3, -1}}},
      {"switch rows too when allowed", 1, kN + kSpare, {{0, 1}, {2, 1}, {3, -1}}},
      {"no more than the spare columns", 1, kN + 2, {{0, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlackCopy s;
    EXPECT_EQ(s.add(c.allow_class_12, c.capacity), 1);
    EXPECT_EQ(s.slacks(), c.slacks);
    const int32_t added = static_cast<int32_t>(c.slacks.size());
    EXPECT_EQ(s.lp_.ncols, kN + added);
    EXPECT_EQ(s.stats_.cols, kN + added);
    for (int32_t i = 0; i < kM; ++i) {
      bool has = false;
      for (const auto& e : c.slacks) has = has || e.first == i;
      if (has) {
        EXPECT_EQ(s.lp_.row_sense[i], BB_SENSE_E) << i;
        EXPECT_NE(s.lp_.row_flags[i] & BB_ROW_STALE, 0) << i;
      } else {
        EXPECT_NE(s.lp_.row_sense[i], BB_SENSE_E) << i;
      }
    }
    for (int32_t j = kN; j < s.lp_.ncols; ++j) {
      // A continuous slack in [0, inf) with no cost, whatever mark the
      // integer map held at its place.
      EXPECT_EQ(s.map_[j], -1) << j;
      EXPECT_EQ(s.lower_[j], 0.0) << j;
      EXPECT_EQ(s.upper_[j], kInf) << j;
      EXPECT_EQ(s.cost_[j], 0.0) << j;
      EXPECT_EQ(s.nrows_[j], 1) << j;
    }
    // The row-wise copy holds the slack too.
    const LMatrix* rm = s.lp_.row_matrix;
    const int32_t r = c.slacks.front().first;
    bool found = false;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) found = found || rm->index[k] == kN;
    EXPECT_TRUE(found);
  }
}

TEST(MipSlackColumns, NothingWithoutRoom) {
  SlackCopy s;
  EXPECT_EQ(s.add(1, kN), 0);
  EXPECT_EQ(s.lp_.ncols, kN);
  EXPECT_EQ(s.lp_.row_sense[0], BB_SENSE_L);
}

}  // namespace
