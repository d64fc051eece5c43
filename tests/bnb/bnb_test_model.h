// Small models for the MIP data tests, written row by row and loaded into a
// library model through the public load calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quorv.h"

namespace bnbtest {

struct Row {
  char type;  // 'L', 'G', 'E', 'N'
  double rhs;
  std::vector<std::pair<int, double>> entries;  // (column, coefficient)
};

struct Col {
  double lower;
  double upper;
  double cost = 0.0;
  char type = 'C';
};

struct Lp {
  std::vector<Col> cols;
  std::vector<Row> rows;
  int sense = 1;
  double obj_const = 0.0;
};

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

// Loads the model; returns the load code (types are loaded when any column
// is not continuous).
inline int load(QuorvModel* model, const Lp& lp) {
  const int n = static_cast<int>(lp.cols.size());
  const int m = static_cast<int>(lp.rows.size());
  std::vector<std::vector<std::pair<int, double>>> bycol(n);
  for (int i = 0; i < m; ++i)
    for (const auto& e : lp.rows[i].entries) bycol[e.first].push_back({i, e.second});
  std::vector<int> start(n + 1, 0), len(n), rows;
  std::vector<double> vals, c(n), l(n), u(n), b(m);
  std::string types(m, 'E');
  for (int j = 0; j < n; ++j) {
    start[j] = static_cast<int>(rows.size());
    for (const auto& e : bycol[j]) {
      rows.push_back(e.first);
      vals.push_back(e.second);
    }
    len[j] = static_cast<int>(bycol[j].size());
    c[j] = lp.cols[j].cost;
    l[j] = lp.cols[j].lower;
    u[j] = lp.cols[j].upper;
  }
  start[n] = static_cast<int>(rows.size());
  for (int i = 0; i < m; ++i) {
    types[i] = lp.rows[i].type;
    b[i] = lp.rows[i].rhs;
  }
  if (rows.empty()) {
    rows.push_back(0);
    vals.push_back(0.0);
  }
  int rc = QVloadLPData(model, m, n, lp.sense, lp.obj_const, c.data(), b.data(), types.data(),
                        start[n], start.data(), len.data(), vals.data(), rows.data(), l.data(),
                        u.data());
  if (rc != 0) return rc;
  std::string vt(n, 'C');
  bool any = false;
  for (int j = 0; j < n; ++j) {
    vt[j] = lp.cols[j].type;
    if (vt[j] != 'C') any = true;
  }
  if (any) rc = QVloadVarType(model, vt.data());
  return rc;
}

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
