// Shared by the manager's tests: an environment with models loaded from
// instruction lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace goptest {

using Words = std::vector<int>;

constexpr int V = EP_PUSH_VAR;
constexpr int N = EP_PUSH_NUM;
constexpr int ADD = EP_PLUS;
constexpr int SUB = EP_MINUS;
constexpr int MUL = EP_MULTIPLY;
constexpr int DIV = EP_DIVIDE;

// A model as lists: the objective's words first, then the rows'.
struct Lists {
  int sense = 1;
  Words code;
  std::vector<int> objBeg, objLen, conBeg, conLen;
  std::string conTypes;
  std::vector<double> numbers;

  Lists& objective(const Words& w, int s = 1) {
    sense = s;
    objBeg.push_back(static_cast<int>(code.size()));
    objLen.push_back(static_cast<int>(w.size()));
    code.insert(code.end(), w.begin(), w.end());
    return *this;
  }
  Lists& row(char type, const Words& w) {
    conTypes.push_back(type);
    conBeg.push_back(static_cast<int>(code.size()));
    conLen.push_back(static_cast<int>(w.size()));
    code.insert(code.end(), w.begin(), w.end());
    return *this;
  }
  // Index of a number, added to the table.
  int num(double v) {
    numbers.push_back(v);
    return static_cast<int>(numbers.size()) - 1;
  }
};

class GopModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_EQ(code, 0);
  }
  void TearDown() override {
    for (QuorvModel*& m : models_) QVdeleteModel(&m);
    QVdeleteEnv(&env_);
  }
  QuorvModel* load(const Lists& l, const std::vector<double>& lo, const std::vector<double>& up,
                   const char* types = nullptr, const std::vector<double>& x0 = {}) {
    int code = 0;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_EQ(code, 0);
    models_.push_back(m);
    const int senses[] = {l.sense};
    const int n = static_cast<int>(lo.size());
    EXPECT_EQ(QVloadNLPCode(m, static_cast<int>(l.conTypes.size()), 1, n,
                            static_cast<int>(l.numbers.size()), senses, l.conTypes.c_str(), types,
                            l.code.data(), static_cast<int>(l.code.size()), nullptr,
                            l.numbers.empty() ? nullptr : l.numbers.data(),
                            x0.empty() ? nullptr : x0.data(), l.objBeg.data(), l.objLen.data(),
                            l.conBeg.data(), l.conLen.data(), lo.data(), up.data()),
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
