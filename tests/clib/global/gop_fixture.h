// Shared by the manager's tests: an environment with models loaded from
// instruction lists.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"
#include "clib/nlp/loadnlp_fixture.h"

namespace goptest {

using loadtest::Lists;
using loadtest::Words;
using loadtest::V;
using loadtest::N;
using loadtest::ADD;
using loadtest::SUB;
using loadtest::MUL;
using loadtest::DIV;

// Index of a number added to the lists' table.
inline int num(Lists& l, double v) {
  l.numbers.push_back(v);
  // A value already in the table gets a second entry, so earlier indices stay valid: on an empty
  // table, adding 3 then 2 gives 0 and 1.
  return static_cast<int>(l.numbers.size()) - 1;
}

// Tests must not delete the models they get: models_ keeps its own copy of each pointer, and
// TearDown would delete the model again.
class GopModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_EQ(code, 0);
  }
  void TearDown() override {
    // Models go before the environment they were created in.
    for (QuorvModel*& m : models_) QVdeleteModel(&m);
    QVdeleteEnv(&env_);
  }
  // The length of lo sets the column count, so up needs as many entries; an empty x0 is passed as
  // null.
  QuorvModel* load(const Lists& l, const std::vector<double>& lo, const std::vector<double>& up,
                   const char* types = nullptr, const std::vector<double>& x0 = {}) {
    int code = 0;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_EQ(code, 0);
    // Recorded before the load, so a model whose load fails is still deleted.
    models_.push_back(m);
    EXPECT_EQ(l.load(m, static_cast<int>(lo.size()), lo, up, types,
                     x0.empty() ? nullptr : x0.data()),
              0);
    return m;
  }
  QuorvModel* empty_model() {
    int code = 0;
    QuorvModel* m = QVcreateModel(env_, &code);
    models_.push_back(m);
    return m;
  }
  QuorvEnv* env_ = nullptr;
  std::vector<QuorvModel*> models_;
};

}  // namespace goptest
