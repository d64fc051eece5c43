// The interpreter tests' fixture: rows written as tokens (columns, numbers,
// opcodes, raw operand words) installed as constraint row 0 of a model of
// three columns, and the calls of each evaluation kind on it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace opstest {

constexpr int kCols = 3;

// A token of a row written for the tests: a column, a number (installed in
// the number table), an opcode or a raw operand word.
struct Tok {
  enum Kind { kVar, kNum, kOp, kRaw } kind;
  double v;
};
inline Tok X(int c) { return {Tok::kVar, static_cast<double>(c)}; }
inline Tok K(double v) { return {Tok::kNum, v}; }
inline Tok O(int code) { return {Tok::kOp, static_cast<double>(code)}; }
inline Tok W(int word) { return {Tok::kRaw, static_cast<double>(word)}; }
using Expr = std::vector<Tok>;

class Ops : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(loadnlp_new_instruction_data(model_), 0);
    d_ = model_->instr;
    ASSERT_EQ(loadnlp_new_work_lists(d_), 0);
    loadnlp_set_lin_constants(d_, 1e5, 1e-6);
    ASSERT_EQ(executenlp_init_node_pool(d_, 0), 0);
    d_->variables.count = kCols;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Installs the row as constraint row 0, its numbers as the number table.
  void set(const Expr& e) {
    std::vector<double> numbers;
    std::vector<int32_t> words;
    for (const Tok& t : e) {
      switch (t.kind) {
        case Tok::kVar:
          words.push_back(EP_PUSH_VAR);
          words.push_back(static_cast<int32_t>(t.v));
          break;
        case Tok::kNum:
          words.push_back(EP_PUSH_NUM);
          words.push_back(static_cast<int32_t>(numbers.size()));
          numbers.push_back(t.v);
          break;
        case Tok::kOp:
        case Tok::kRaw:
          words.push_back(static_cast<int32_t>(t.v));
          break;
      }
    }
    mem_release(&d_->numbers.values);
    const int64_t count = numbers.empty() ? 1 : static_cast<int64_t>(numbers.size());
    ASSERT_EQ(mem_calloc(&d_->numbers.values, count), 0);
    for (size_t i = 0; i < numbers.size(); ++i) d_->numbers.values[i] = numbers[i];
    d_->numbers.count = static_cast<int32_t>(numbers.size());
    d_->numbers.capacity = static_cast<int32_t>(count);

    CodeBuffer* b = &d_->constraints;
    const int32_t total = static_cast<int32_t>(words.size());
    ASSERT_EQ(loadnlp_size_code_buffer_rows(b, 1), 0);
    ASSERT_EQ(loadnlp_size_code_buffer_words(b, total > 0 ? total : 1), 0);
    for (int32_t i = 0; i < total; ++i) b->words[i] = words[i];
    b->start[0] = 0;
    b->end[0] = total;
    b->length[0] = total;
    b->rowCount = 1;
    b->wordCount = total;
    model_->instrLoaded = 1;
  }

  int value(const double* x, double* v) {
    return QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, v, nullptr, nullptr,
                             nullptr);
  }
  int forward(int col, const double* x, double* v, double* dv) {
    return QVexecuteInstruct(model_, 2, 1, 0, col, 0, 0, x, nullptr, nullptr, v, dv, nullptr,
                             nullptr);
  }
  int tape(const double* x, double* v, double* grad) {
    return QVexecuteInstruct(model_, -2, 1, 0, 0, 0, 0, x, nullptr, nullptr, v, grad, nullptr,
                             nullptr);
  }
  int box(const double* lo, const double* hi, double* l, double* u) {
    return QVexecuteInstruct(model_, 3, 1, 0, 0, 0, 0, nullptr, lo, hi, nullptr, nullptr, l, u);
  }
  int analyse(int quadCheck, int32_t* cls, double* v = nullptr) {
    EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_QUADCHK, quadCheck), 0);
    d_->constraints.nonlinear[0] = -1;
    const int rc = QVexecuteInstruct(model_, 0, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, v,
                                     nullptr, nullptr, nullptr);
    *cls = d_->constraints.nonlinear[0];
    return rc;
  }
  // The linear chain of entry 0 as (column, coefficient, mark) triples.
  std::vector<std::vector<double>> chain0() {
    std::vector<std::vector<double>> out;
    for (int32_t k = d_->scratchInts[2].items[0]; k >= 0; k = d_->chainNext.items[k])
      out.push_back({static_cast<double>(d_->chainColumn.items[k]), d_->chainCoef.items[k],
                     static_cast<double>(d_->chainMark.items[k])});
    return out;
  }
  // Nodes on the free list, stopping past the pool's size (a cycle).
  int32_t free_nodes() {
    int32_t n = 0;
    for (int32_t k = d_->nodeFreeHead; k >= 0 && n <= d_->chainNext.capacity;
         k = d_->chainNext.items[k])
      ++n;
    return n;
  }
  int32_t chain_nodes(int32_t head) {
    int32_t n = 0;
    for (int32_t k = head; k >= 0 && n <= d_->chainNext.capacity; k = d_->chainNext.items[k])
      ++n;
    return n;
  }

  // The forward derivative along each column and the tape gradient of the
  // installed row at x against central differences of its value.
  void expect_slopes_match_differences(const char* what, const double* x) {
    double v = 0;
    ASSERT_EQ(value(x, &v), 0) << what;
    double grad[kCols] = {};
    double vt = 0;
    ASSERT_EQ(tape(x, &vt, grad), 0) << what;
    EXPECT_EQ(vt, v) << what;
    for (int j = 0; j < kCols; ++j) {
      const double h = 1e-6;
      double xp[kCols] = {x[0], x[1], x[2]};
      double xm[kCols] = {x[0], x[1], x[2]};
      xp[j] += h;
      xm[j] -= h;
      double vp = 0;
      double vm = 0;
      ASSERT_EQ(value(xp, &vp), 0) << what;
      ASSERT_EQ(value(xm, &vm), 0) << what;
      const double cd = (vp - vm) / (2 * h);
      double vf = 0;
      double df = 0;
      ASSERT_EQ(forward(j, x, &vf, &df), 0) << what << " column " << j;
      EXPECT_EQ(vf, v) << what;
      const double tol = 2e-6 * std::fmax(1.0, std::fabs(cd));
      EXPECT_NEAR(df, cd, tol) << what << " forward, column " << j;
      EXPECT_NEAR(grad[j], cd, tol) << what << " tape, column " << j;
    }
  }

  // The interval of the installed row over the box [lo, hi] holds its value
  // at the box's 27 grid points (corners, edge midpoints, centre).
  void expect_interval_holds(const char* what, const double* lo, const double* hi) {
    double il = 0;
    double iu = 0;
    ASSERT_EQ(box(lo, hi, &il, &iu), 0) << what;
    for (int s = 0; s < 27; ++s) {
      const double p[kCols] = {lo[0] + (hi[0] - lo[0]) * (s % 3) / 2.0,
                               lo[1] + (hi[1] - lo[1]) * (s / 3 % 3) / 2.0,
                               lo[2] + (hi[2] - lo[2]) * (s / 9) / 2.0};
      double v = 0;
      if (value(p, &v) != 0) continue;
      EXPECT_LE(il, v) << what << " box width " << hi[0] - lo[0] << " sample " << s;
      EXPECT_GE(iu, v) << what << " box width " << hi[0] - lo[0] << " sample " << s;
    }
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  InstructionData* d_ = nullptr;
};

inline Expr cat(std::initializer_list<Expr> parts) {
  Expr out;
  for (const Expr& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Numbers pushed one after the other.
inline Expr nums(std::initializer_list<double> values) {
  Expr out;
  for (double v : values) out.push_back(K(v));
  return out;
}

}  // namespace opstest
