// Small models for the MIP data tests, written row by row and loaded into a
// library model through the public load calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bnb_lp.h"
#include "quorv.h"

namespace bnbtest {

// An environment and one model, deleted together.
class ModelHolder {
 public:
  ModelHolder() {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    EXPECT_EQ(code, 0);
    model_ = QVcreateModel(env_, &code);
    EXPECT_EQ(code, 0);
  }
  ~ModelHolder() {
    if (model_ != nullptr) QVdeleteModel(&model_);
    if (env_ != nullptr) QVdeleteEnv(&env_);
  }
  ModelHolder(const ModelHolder&) = delete;
  ModelHolder& operator=(const ModelHolder&) = delete;
  QuorvModel* get() const { return model_; }
  QuorvEnv* env() const { return env_; }

 private:
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// A log function that appends every text to the std::string behind `data`.
inline int collect(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// Two plants (supply 20, 30) and three customers (demand 10, 25, 15), integer
// shipments; optimum 240, and the root relaxation is integral.
inline Lp transport() {
  Lp lp;
  const double cost[6] = {4, 6, 9, 5, 3, 7};
  for (double c : cost) lp.cols.push_back(Col{0, 1e30, c, 'I'});
  lp.rows = {Row{'L', 20, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 30, {{3, 1}, {4, 1}, {5, 1}}},
             Row{'G', 10, {{0, 1}, {3, 1}}},         Row{'G', 25, {{1, 1}, {4, 1}}},
             Row{'G', 15, {{2, 1}, {5, 1}}}};
  return lp;
}

}  // namespace bnbtest
