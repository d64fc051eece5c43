// Small LPs for the presolve tests, written column by column, and their load
// through the public interface.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pnplib/lp/mippresl_record.h"
#include "quorv.h"

namespace presolvetest {

// A column: cost, bounds and its entries as (row, value).
struct Col {
  double c, l, u;
  std::vector<std::pair<int, double>> e;
};

// Loads the columns with row types `types` and right-hand sides b. Returns
// the load's code.
inline int load_columns(QuorvModel* m, int sense, const char* types, const std::vector<double>& b,
                        const std::vector<Col>& cols) {
  std::vector<double> c, l, u, a;
  std::vector<int> starts{0}, rows;
  for (const Col& col : cols) {
    c.push_back(col.c);
    l.push_back(col.l);
    u.push_back(col.u);
    for (auto [r, v] : col.e) {
      rows.push_back(r);
      a.push_back(v);
    }
    starts.push_back(static_cast<int>(rows.size()));
  }
  return QVloadLPData(m, static_cast<int>(b.size()), static_cast<int>(cols.size()), sense, 0.0,
                      c.data(), b.data(), types, static_cast<int>(a.size()), starts.data(),
                      nullptr, a.data(), rows.data(), l.data(), u.data());
}

// A quadratic term: row (-1 the objective), its two columns and value.
struct Term {
  int row, c1, c2;
  double q;
};

// Loads quadratic terms. Returns the load's code.
inline int load_terms(QuorvModel* m, const std::vector<Term>& terms) {
  std::vector<int> r, c1, c2;
  std::vector<double> q;
  for (const Term& t : terms) {
    r.push_back(t.row);
    c1.push_back(t.c1);
    c2.push_back(t.c2);
    q.push_back(t.q);
  }
  return QVloadQCData(m, static_cast<int>(q.size()), r.data(), c1.data(), c2.data(), q.data());
}

// Pushes one undo record: its ints (the type last) and its reals.
inline void push(PresolveRecord* r, std::vector<int32_t> ints, std::vector<double> reals = {}) {
  int32_t* i = mippresl_reserve_ints(r, static_cast<int32_t>(ints.size()));
  ASSERT_NE(i, nullptr);
  std::memcpy(i, ints.data(), ints.size() * sizeof(int32_t));
  if (reals.empty()) return;
  double* d = mippresl_reserve_reals(r, static_cast<int32_t>(reals.size()));
  ASSERT_NE(d, nullptr);
  std::memcpy(d, reals.data(), reals.size() * sizeof(double));
}

}  // namespace presolvetest
