// The local nonlinear solver layer's cost: each model solved by a direct
// Ipopt TNLP with hand-written derivatives, by the layer alone with the same
// derivatives behind its callbacks, and by QVoptimize on instruction lists
// with the start-point heuristic off and on. One table: time, iterations and
// evaluations per route (for QVoptimize also the iterations of the
// heuristic's linear programs), and the ratios to the direct call.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlpsolve/coi_layer.h"
#include "nlp_tnlp.h"
#include "quorv.h"

namespace {

using nlpbench::kInf;
using nlpbench::Lists;
using nlpbench::Model;
using nlpbench::Result;
using nlpbench::cpu_now;
using nlpbench::now;
using nlpbench::run_direct;
using nlpbench::set_rows;

// Every route's iteration limit (the second argument, else Ipopt's own).
int gIterations = 3000;

// Chained Rosenbrock: sum 100 (x_{i+1} - x_i^2)^2 + (1 - x_i)^2, from -1.2, 1,
// with one slack row sum x <= 10 n.
Model chained_rosenbrock(int n) {
  Model md;
  md.name = "rosenbrock " + std::to_string(n);
  md.n = n;
  for (int j = 0; j < n; ++j) md.x0.push_back(j % 2 == 0 ? -1.2 : 1.0);
  md.xl.assign(n, -kInf);
  md.xu.assign(n, kInf);
  // At the minimiser, all ones, this row sums to n, far below 10 n, so it adds a constraint to the
  // problem without moving the optimum.
  set_rows(md, {-kInf}, {10.0 * n});
  for (int j = 0; j < n; ++j) {
    md.jr.push_back(0);
    md.jc.push_back(j);
  }
  // Lower triangle, column by column: for n = 3 the order is (0,0), (1,0), (1,1), (2,1), (2,2).
  // md.hess below writes its values by position, so both loops must change together.
  for (int j = 0; j < n; ++j) {
    md.hr.push_back(j);
    md.hc.push_back(j);
    if (j + 1 < n) {
      md.hr.push_back(j + 1);
      md.hc.push_back(j);
    }
  }
  md.f = [n](const double* x) {
    double s = 0;
    for (int i = 0; i + 1 < n; ++i) {
      const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
      s += 100 * a * a + b * b;
    }
    return s;
  };
  md.grad = [n](const double* x, double* gr) {
    // Each term of the sum touches two neighbouring entries, so the gradient is accumulated and
    // has to start from zero.
    for (int j = 0; j < n; ++j) gr[j] = 0;
    for (int i = 0; i + 1 < n; ++i) {
      const double a = x[i + 1] - x[i] * x[i];
      gr[i] += -400 * a * x[i] - 2 * (1 - x[i]);
      gr[i + 1] += 200 * a;
    }
  };
  md.g = [n](const double* x, double* out) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += x[j];
    out[0] = s;
  };
  md.jac = [n](const double*, double* vals) {
    for (int j = 0; j < n; ++j) vals[j] = 1.0;
  };
  md.hess = [n](const double* x, double of, const double*, double* vals) {
    int k = 0;
    for (int j = 0; j < n; ++j) {
      double d = 0;
      // x_j enters term j through its square and its own distance from 1, and term j - 1 as the
      // target, which adds the constant 200. With n = 2 at (-1.2, 1) the first diagonal is 1728 -
      // 400 + 2 = 1330 and the entry below it 480. The row is linear, so its multiplier is not
      // used.
      if (j + 1 < n) d += of * (1200 * x[j] * x[j] - 400 * x[j + 1] + 2);
      if (j > 0) d += of * 200;
      vals[k++] = d;
      if (j + 1 < n) vals[k++] = of * (-400 * x[j]);
    }
  };
  // The same model again as postfix instruction lists. The objective's list comes first and the
  // rows' follow in order, because run_library takes beg[0] and len[0] as the objective and the
  // rest as rows.
  Lists l(md);
  l.begin();
  for (int i = 0; i + 1 < n; ++i) {
    // 100 (x_{i+1} - x_i^2)^2 + (1 - x_i)^2
    l.v(i + 1);
    // The arguments of term are column, shift, power, factor and whether to add the result to what
    // is already on the stack: factor * (x_i - shift)^power. Here it pushes x_i^2 by itself, so
    // that the minus yields x_{i+1} - x_i^2.
    l.term(i, 0.0, 2.0, 1.0, false);
    l.op(EP_MINUS);
    l.c(2.0);
    l.op(EP_POWER);
    l.c(100.0);
    l.op(EP_MULTIPLY);
    l.term(i, 1.0, 2.0, 1.0, true);
    // The first pair has nothing below it on the stack; each later pair is added to the running
    // sum, leaving one value at the end.
    if (i > 0) l.op(EP_PLUS);
  }
  l.end();
  l.begin();
  for (int j = 0; j < n; ++j) {
    l.v(j);
    if (j > 0) l.op(EP_PLUS);
  }
  // The load call in run_library takes row types but no right-hand sides, so the bound is
  // subtracted inside the list and the row compares with zero. md.g returns the plain sum, with
  // the bound given to set_rows.
  l.c(10.0 * n);
  l.op(EP_MINUS);
  l.end();
  return md;
}

// min x0^2 + x1^2 + 2 x2^2 + x3^2 - 5 x0 - 5 x1 - 21 x2 + 7 x3 subject to
// three concave rows >= 0, from the origin; optimum -44 at (0, 1, 2, -1).
Model hs043() {
  Model md;
  md.name = "hs043";
  md.n = 4;
  md.x0 = {0, 0, 0, 0};
  md.xl.assign(4, -kInf);
  md.xu.assign(4, kInf);
  set_rows(md, {0, 0, 0}, {kInf, kInf, kInf});
  // Row coefficients: quadratic (q) and linear (a) parts with constants b,
  // each row b - sum q_j x_j^2 + sum a_j x_j >= 0.
  static const double q[3][4] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 1, 0}};
  static const double a[3][4] = {{-1, 1, -1, 1}, {1, 0, 0, 1}, {-2, 1, 0, 1}};
  static const double b[3] = {8, 10, 5};
  // The tables are static, so the lambdas can read them without a capture and they are still there
  // after the model has been returned.
  static const double fq[4] = {1, 1, 2, 1}, fa[4] = {-5, -5, -21, 7};
  // All twelve positions are listed row by row, so entry (i, j) sits at 4 * i + j, the index
  // md.jac writes to.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      md.jr.push_back(i);
      md.jc.push_back(j);
    }
  // There are no products of different columns in the objective or the rows, so the Hessian is
  // diagonal.
  for (int j = 0; j < 4; ++j) {
    md.hr.push_back(j);
    md.hc.push_back(j);
  }
  md.f = [](const double* x) {
    double s = 0;
    for (int j = 0; j < 4; ++j) s += fq[j] * x[j] * x[j] + fa[j] * x[j];
    return s;
  };
  md.grad = [](const double* x, double* g) {
    for (int j = 0; j < 4; ++j) g[j] = 2 * fq[j] * x[j] + fa[j];
  };
  md.g = [](const double* x, double* g) {
    for (int i = 0; i < 3; ++i) {
      g[i] = b[i];
      // At the optimum (0, 1, 2, -1) the first row is 8 - 6 - 2 = 0 and the third 5 - 5 + 0 = 0,
      // both active, while the second keeps a slack of 10 - 8 - 1 = 1.
      for (int j = 0; j < 4; ++j) g[i] += -q[i][j] * x[j] * x[j] + a[i][j] * x[j];
    }
  };
  md.jac = [](const double* x, double* v) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) v[4 * i + j] = -2 * q[i][j] * x[j] + a[i][j];
  };
  md.hess = [](const double*, double of, const double* l, double* v) {
    for (int j = 0; j < 4; ++j) {
      v[j] = of * 2 * fq[j];
      // The rows hold -q x^2, so their second derivatives -2 q enter with a minus, weighted by the
      // row's multiplier.
      for (int i = 0; i < 3; ++i) v[j] -= l[i] * 2 * q[i][j];
    }
  };
  Lists l(md);
  l.begin();
  for (int j = 0; j < 4; ++j) {
    // For j = 0 the square starts the sum; after that it is added at once, and the linear part
    // built next is added by the last plus of the loop body.
    l.term(j, 0.0, 2.0, fq[j], j > 0);
    l.c(fa[j]);
    l.v(j);
    l.op(EP_MULTIPLY);
    l.op(EP_PLUS);
  }
  l.end();
  for (int i = 0; i < 3; ++i) {
    l.begin();
    l.c(b[i]);
    for (int j = 0; j < 4; ++j) {
      // Zero coefficients are left out of the list, so the second row has no linear part in x1 and
      // x2. The hand-written Jacobian keeps its full pattern all the same.
      if (q[i][j] != 0.0) {
        l.term(j, 0.0, 2.0, q[i][j], false);
        l.op(EP_MINUS);
      }
      if (a[i][j] != 0.0) {
        l.c(a[i][j]);
        l.v(j);
        l.op(EP_MULTIPLY);
        l.op(EP_PLUS);
      }
    }
    l.end();
  }
  return md;
}

// min x0 x3 (x0 + x1 + x2) + x2, x0 x1 x2 x3 >= 25, sum x^2 = 40, 1 <= x <= 5.
Model hs071() {
  Model md;
  md.name = "hs071";
  md.n = 4;
  md.x0 = {1, 5, 5, 1};
  md.xl.assign(4, 1.0);
  md.xu.assign(4, 5.0);
  // The first row has a lower bound alone; equal bounds of 40 make the second an equality.
  set_rows(md, {25, 40}, {kInf, 40});
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) {
      md.jr.push_back(i);
      md.jc.push_back(j);
    }
  // Full lower triangle by rows: entry (i, j) is at i (i + 1) / 2 + j, so (3, 2) is v[8] in
  // md.hess.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) {
      md.hr.push_back(i);
      md.hc.push_back(j);
    }
  md.f = [](const double* x) { return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; };
  md.grad = [](const double* x, double* g) {
    // At the start (1, 5, 5, 1) the gradient comes to (12, 1, 2, 11), a quick check after any
    // change here.
    g[0] = x[3] * (2 * x[0] + x[1] + x[2]);
    g[1] = x[0] * x[3];
    g[2] = x[0] * x[3] + 1;
    g[3] = x[0] * (x[0] + x[1] + x[2]);
  };
  md.g = [](const double* x, double* g) {
    g[0] = x[0] * x[1] * x[2] * x[3];
    g[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
  };
  md.jac = [](const double* x, double* v) {
    v[0] = x[1] * x[2] * x[3];
    v[1] = x[0] * x[2] * x[3];
    v[2] = x[0] * x[1] * x[3];
    v[3] = x[0] * x[1] * x[2];
    for (int j = 0; j < 4; ++j) v[4 + j] = 2 * x[j];
  };
  md.hess = [](const double* x, double of, const double* l, double* v) {
    // l[0] weighs the product row and l[1] the sum of squares. The latter reaches the diagonal
    // alone, with 2 each, which is all there is at v[2], v[5] and v[9] for the objective and
    // product row have no squares of those columns.
    v[0] = of * 2 * x[3] + l[1] * 2;
    v[1] = of * x[3] + l[0] * x[2] * x[3];
    v[2] = l[1] * 2;
    v[3] = of * x[3] + l[0] * x[1] * x[3];
    v[4] = l[0] * x[0] * x[3];
    v[5] = l[1] * 2;
    v[6] = of * (2 * x[0] + x[1] + x[2]) + l[0] * x[1] * x[2];
    v[7] = of * x[0] + l[0] * x[0] * x[2];
    v[8] = of * x[0] + l[0] * x[0] * x[1];
    v[9] = l[1] * 2;
  };
  Lists l(md);
  l.begin();
  // x0 x3 waits on the stack while x0 + x1 + x2 is built above it; the second multiply joins the
  // two before x2 is added.
  l.v(0);
  l.v(3);
  l.op(EP_MULTIPLY);
  l.v(0);
  l.v(1);
  l.op(EP_PLUS);
  l.v(2);
  l.op(EP_PLUS);
  l.op(EP_MULTIPLY);
  l.v(2);
  l.op(EP_PLUS);
  l.end();
  l.begin();
  l.v(0);
  for (int j = 1; j < 4; ++j) {
    l.v(j);
    l.op(EP_MULTIPLY);
  }
  l.c(25);
  l.op(EP_MINUS);
  l.end();
  l.begin();
  for (int j = 0; j < 4; ++j) l.term(j, 0.0, 2.0, 1.0, j > 0);
  l.c(40);
  l.op(EP_MINUS);
  l.end();
  return md;
}

// The seven-column model with four nonlinear rows whose optimum is
// 680.6300573, from (1, 2, 0, 4, 0, 1, 1).
Model hs100() {
  Model md;
  md.name = "hs100";
  md.n = 7;
  md.x0 = {1, 2, 0, 4, 0, 1, 1};
  md.xl.assign(7, -kInf);
  md.xu.assign(7, kInf);
  set_rows(md, {0, 0, 0, 0}, {kInf, kInf, kInf, kInf});
  // The columns each row uses, in the order md.jac lists its values: 5 + 5 + 4 + 5 = 19 entries,
  // with rows starting at 0, 5, 10 and 14. A column added here needs its derivative at the same
  // place in r and a new loop bound there.
  const std::vector<std::vector<int>> rowCols = {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 5, 6},
                                                 {0, 1, 2, 5, 6}};
  for (int i = 0; i < 4; ++i)
    for (int j : rowCols[i]) {
      md.jr.push_back(i);
      md.jc.push_back(j);
    }
  // All 28 positions of the lower triangle are declared, including those that stay zero, so
  // md.hess can fill a matrix and copy it out in this order.
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j <= i; ++j) {
      md.hr.push_back(i);
      md.hc.push_back(j);
    }
  md.f = [](const double* x) {
    return std::pow(x[0] - 10, 2) + 5 * std::pow(x[1] - 12, 2) + std::pow(x[2], 4) +
           3 * std::pow(x[3] - 11, 2) + 10 * std::pow(x[4], 6) + 7 * x[5] * x[5] +
           std::pow(x[6], 4) - 4 * x[5] * x[6] - 10 * x[5] - 8 * x[6];
  };
  md.grad = [](const double* x, double* g) {
    g[0] = 2 * (x[0] - 10);
    g[1] = 10 * (x[1] - 12);
    g[2] = 4 * std::pow(x[2], 3);
    g[3] = 6 * (x[3] - 11);
    g[4] = 60 * std::pow(x[4], 5);
    g[5] = 14 * x[5] - 4 * x[6] - 10;
    g[6] = 4 * std::pow(x[6], 3) - 4 * x[5] - 8;
  };
  md.g = [](const double* x, double* g) {
    g[0] = 127 - 2 * x[0] * x[0] - 3 * std::pow(x[1], 4) - x[2] - 4 * x[3] * x[3] - 5 * x[4];
    g[1] = 282 - 7 * x[0] - 3 * x[1] - 10 * x[2] * x[2] - x[3] + x[4];
    g[2] = 196 - 23 * x[0] - x[1] * x[1] - 6 * x[5] * x[5] + 8 * x[6];
    g[3] = -4 * x[0] * x[0] - x[1] * x[1] + 3 * x[0] * x[1] - 2 * x[2] * x[2] - 5 * x[5] + 11 * x[6];
  };
  md.jac = [](const double* x, double* v) {
    const double r[] = {-4 * x[0], -12 * std::pow(x[1], 3), -1, -8 * x[3], -5,
                        -7, -3, -20 * x[2], -1, 1,
                        -23, -2 * x[1], -12 * x[5], 8,
                        -8 * x[0] + 3 * x[1], -2 * x[1] + 3 * x[0], -4 * x[2], -5, 11};
    for (int k = 0; k < 19; ++k) v[k] = r[k];
  };
  md.hess = [](const double* x, double of, const double* l, double* v) {
    // Starts at zero, so pairs of columns without a common product need no assignment. The entries
    // set below are in the lower triangle; one above the diagonal would not be copied out.
    double h[7][7] = {};
    h[0][0] = of * 2 + l[0] * -4 + l[3] * -8;
    h[1][0] = l[3] * 3;
    h[1][1] = of * 10 + l[0] * -36 * x[1] * x[1] + l[2] * -2 + l[3] * -2;
    h[2][2] = of * 12 * x[2] * x[2] + l[1] * -20 + l[3] * -4;
    h[3][3] = of * 6 + l[0] * -8;
    h[4][4] = of * 300 * std::pow(x[4], 4);
    h[5][5] = of * 14 + l[2] * -12;
    h[6][5] = of * -4;
    h[6][6] = of * 12 * x[6] * x[6];
    int k = 0;
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j <= i; ++j) v[k++] = h[i][j];
  };
  Lists l(md);
  l.begin();
  l.term(0, 10, 2, 1, false);
  l.term(1, 12, 2, 5, true);
  l.term(2, 0, 4, 1, true);
  l.term(3, 11, 2, 3, true);
  l.term(4, 0, 6, 10, true);
  l.term(5, 0, 2, 7, true);
  l.term(6, 0, 4, 1, true);
  // The product 4 x5 x6 has two columns, which term cannot express, so it is pushed by hand and
  // then subtracted.
  l.c(4);
  l.v(5);
  l.op(EP_MULTIPLY);
  l.v(6);
  l.op(EP_MULTIPLY);
  l.op(EP_MINUS);
  l.term(5, 0, 1, 10, false);
  l.op(EP_MINUS);
  l.term(6, 0, 1, 8, false);
  l.op(EP_MINUS);
  l.end();
  // Each row as c - sum, built as the constant then the terms subtracted.
  auto row = [&](double constant, const std::vector<std::tuple<int, double, double>>& terms) {
    l.begin();
    l.c(constant);
    // s is the coefficient being subtracted, so a negative one means an added term: {6, 1, -8} in
    // the third row pushes 8 x6 and adds it, giving + 8 x6.
    for (auto [j, p, s] : terms) {
      l.term(j, 0, p, std::fabs(s), false);
      l.op(s > 0 ? EP_MINUS : EP_PLUS);
    }
    l.end();
  };
  row(127, {{0, 2, 2}, {1, 4, 3}, {2, 1, 1}, {3, 2, 4}, {4, 1, 5}});
  row(282, {{0, 1, 7}, {1, 1, 3}, {2, 2, 10}, {3, 1, 1}, {4, 1, -1}});
  row(196, {{0, 1, 23}, {1, 2, 1}, {5, 2, 6}, {6, 1, -8}});
  // The fourth row has the product 3 x0 x1 as well, so its list cannot be closed by the helper and
  // is written out here. The leading zero gives the first subtraction its left operand.
  l.begin();
  l.c(0);
  for (auto [j, p, s] : std::vector<std::tuple<int, double, double>>{
           {0, 2, 4}, {1, 2, 1}, {2, 2, 2}, {5, 1, 5}, {6, 1, -11}}) {
    l.term(j, 0, p, std::fabs(s), false);
    l.op(s > 0 ? EP_MINUS : EP_PLUS);
  }
  l.c(3);
  l.v(0);
  l.op(EP_MULTIPLY);
  l.v(1);
  l.op(EP_MULTIPLY);
  l.op(EP_PLUS);
  l.end();
  return md;
}

// A sparse quadratically constrained model: min sum (x_j - 1)^2 subject to
// x_j^2 + x_{j+1}^2 <= 1 for even j, 0 <= x <= 2.
Model sparse_qcqp(int n) {
  Model md;
  md.name = "qcqp " + std::to_string(n);
  md.n = n;
  md.x0.assign(n, 0.1);
  md.xl.assign(n, 0.0);
  md.xu.assign(n, 2.0);
  // Each row takes two neighbouring columns and no column is shared, so n must be even: md.hess
  // finds a column's row as j / 2.
  const int m = n / 2;
  set_rows(md, std::vector<double>(m, -kInf), std::vector<double>(m, 1.0));
  for (int i = 0; i < m; ++i)
    for (int j : {2 * i, 2 * i + 1}) {
      md.jr.push_back(i);
      md.jc.push_back(j);
    }
  for (int j = 0; j < n; ++j) {
    md.hr.push_back(j);
    md.hc.push_back(j);
  }
  md.f = [n](const double* x) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += (x[j] - 1) * (x[j] - 1);
    return s;
  };
  md.grad = [n](const double* x, double* g) {
    for (int j = 0; j < n; ++j) g[j] = 2 * (x[j] - 1);
  };
  md.g = [m](const double* x, double* g) {
    for (int i = 0; i < m; ++i) g[i] = x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1];
  };
  md.jac = [m](const double* x, double* v) {
    for (int i = 0; i < m; ++i) {
      v[2 * i] = 2 * x[2 * i];
      v[2 * i + 1] = 2 * x[2 * i + 1];
    }
  };
  md.hess = [n](const double*, double of, const double* l, double* v) {
    // Columns 4 and 5 both take l[2], the multiplier of the row that holds their squares. The rows
    // are separable, so there is nothing off the diagonal.
    for (int j = 0; j < n; ++j) v[j] = 2 * of + 2 * l[j / 2];
  };
  Lists l(md);
  l.begin();
  // The term's shift of 1 gives (x_j - 1)^2 directly. At the optimum each pair lies on its circle
  // at about 0.7071, so n = 1000 ends near 1000 * 0.0858 = 85.8.
  for (int j = 0; j < n; ++j) l.term(j, 1, 2, 1, j > 0);
  l.end();
  for (int i = 0; i < m; ++i) {
    l.begin();
    l.term(2 * i, 0, 2, 1, false);
    l.term(2 * i + 1, 0, 2, 1, true);
    l.c(1);
    l.op(EP_MINUS);
    l.end();
  }
  return md;
}

// ------------------------------------------------------------ the layer alone

// The model behind the layer's callbacks: solver row 0 the objective, row
// i + 1 the model's row i; every entry nonlinear; values per point cached.
struct LayerModel {
  // A reference, so the evaluation counts made through the callbacks land in the caller's model,
  // which must outlive this object.
  Model& md;
  // point is the key of the cache; rows, grad and jac are valid for exactly that x.
  std::vector<double> point, rows, grad, jac;
  std::vector<std::vector<int>> rowEntries;  // Jacobian positions per row
  // False until the first evaluation, when point is still empty and must not be compared with x.
  bool have = false;
  // Tells layer_option whether its one option has already been handed over in the current round.
  bool optionGiven = false;
  int iterations = 0;
  double objective = 0;
  explicit LayerModel(Model& m) : md(m) {}
  // The derivatives at x, made again whenever x differs from the last point.
  void at(const double* x) {
    // The layer asks row by row, so one evaluation at a point serves each row's request there. The
    // comparison is exact, and a point containing NaN is evaluated anew because NaN does not equal
    // itself.
    if (have && std::equal(x, x + md.n, point.begin())) return;
    point.assign(x, x + md.n);
    rows.assign(md.m, 0.0);
    grad.assign(md.n, 0.0);
    jac.assign(md.jr.size(), 0.0);
    md.g(x, rows.data());
    md.grad(x, grad.data());
    md.jac(x, jac.data());
    // One count each for g, grad and jac, even if the caller wanted a single row. The objective's
    // value and the Hessian are counted where they are called.
    md.evals += 3;
    have = true;
  }
};

// The layer starts the random generator of the linear solver's ordering
// (SCOTCH, under MUMPS) afresh before every solve; the direct call is given
// the same start, so that no route's path depends on the routes run before it.
void reset_ordering_random() {
  using Reset = void (*)();
  // Looked up by name once, at the first call, so the program links without the symbol; if it is
  // not loaded the reset does nothing.
  static const Reset reset = reinterpret_cast<Reset>(dlsym(RTLD_DEFAULT, "SCOTCH_randomReset"));
  if (reset != nullptr) reset();
}

// The pointer is the one run_layer registers with COIDEF_USRMEM.
LayerModel& lm(void* u) { return *static_cast<LayerModel*>(u); }

// Hands over the matrix by columns, while the model keeps its Jacobian as row-ordered triplets.
// For hs071 each column has the objective and two rows, so colsta becomes 0, 3, 6, 9, 12.
int layer_read(double* lower, double* curr, double* upper, int*, int* type, double* rhs, int*,
               int* colsta, int* rowno, double* value, int* nlflag, int n, int m, int, void* u) {
  LayerModel& t = lm(u);
  std::vector<std::vector<int>> colRows(n);
  // The triplets are ordered by row, so each column's list comes out with rising row numbers.
  for (size_t k = 0; k < t.md.jr.size(); ++k) colRows[t.md.jc[k]].push_back(t.md.jr[k]);
  int k = 0;
  for (int j = 0; j < n; ++j) {
    // Infinite bounds are not written; those entries keep what the layer put there.
    if (t.md.xl[j] > -kInf) lower[j] = t.md.xl[j];
    if (t.md.xu[j] < kInf) upper[j] = t.md.xu[j];
    curr[j] = t.md.x0[j];
    colsta[j] = k;
    // Each column gets an entry in row 0, even where the objective lacks it, which is why
    // run_layer counts n extra nonzeros. Values are zero because all entries are flagged nonlinear
    // and get theirs from layer_fdeval.
    rowno[k] = 0;
    value[k] = 0;
    nlflag[k++] = 1;
    for (int r : colRows[j]) {
      rowno[k] = r + 1;
      value[k] = 0;
      nlflag[k++] = 1;
    }
  }
  colsta[n] = k;
  // The objective row gets a type code of its own, distinct from the 0, 1 and 2 given to the
  // model's rows below.
  type[0] = 3;
  rhs[0] = 0;
  for (int i = 1; i < m; ++i) {
    const char c = t.md.types[i - 1];
    // A 'G' row uses its lower bound as right-hand side and the others their upper one, which for
    // an 'E' row equals the lower.
    type[i] = c == 'E' ? 0 : (c == 'G' ? 1 : 2);
    rhs[i] = c == 'G' ? t.md.gl[i - 1] : t.md.gu[i - 1];
  }
  return 0;
}

// Mode 1 asks for the value, mode 2 for the derivatives, and other modes for both. The objective's
// value is computed directly, so a value request for row 0 does not trigger the gradient and
// Jacobian work of at().
int layer_fdeval(const double* x, double* g, double* jac, int row, const int* cols, int mode, int,
                 int*, int, int, int nj, void* u) {
  LayerModel& t = lm(u);
  if (row == 0) {
    if (mode != 2) {
      *g = t.md.f(x);
      ++t.md.evals;
    }
    if (mode != 1) {
      t.at(x);
      for (int k = 0; k < nj; ++k) jac[cols[k]] = t.grad[cols[k]];
    }
    return 0;
  }
  t.at(x);
  if (mode != 2) *g = t.rows[row - 1];
  // jac is indexed by column, not by position in the row: entry p of the model's Jacobian goes to
  // jac[jc[p]], and columns outside the row are left alone.
  if (mode != 1)
    for (int p : t.rowEntries[row - 1]) jac[t.md.jc[p]] = t.jac[p];
  (void)cols;
  (void)nj;
  return 0;
}

// Serves three requests by mode: the number of Hessian entries, their positions, and otherwise
// their values in that same order.
int layer_lagr(const double* x, const double* u, int* hr, int* hc, double* hv, int*, int, int,
               int* nhess, int mode, void* um) {
  LayerModel& t = lm(um);
  if (mode == 1) {
    *nhess = static_cast<int>(t.md.hr.size());
  } else if (mode == 2) {
    for (size_t k = 0; k < t.md.hr.size(); ++k) {
      hr[k] = t.md.hr[k];
      hc[k] = t.md.hc[k];
    }
  } else {
    std::vector<double> v(t.md.hr.size());
    // The objective is solver row 0, so u[0] is its weight and u + 1 lines up with the model's row
    // 0.
    t.md.hess(x, u[0], u + 1, v.data());
    ++t.md.evals;
    // Values are added to hv, whereas md.hess assigns; hence the temporary vector in between.
    for (size_t k = 0; k < v.size(); ++k) hv[k] += v[k];
  }
  return 0;
}

// Each call overwrites the last, so after the solve run_layer reads the final iteration count and
// objective from here.
int layer_status(int, int, int iter, double obj, void* u) {
  lm(u).iterations = iter;
  lm(u).objective = obj;
  return 0;
}

// The point and multipliers are not needed, as the objective is taken from layer_status.
int layer_solution(const double*, const double*, const int*, const int*, const double*,
                   const double*, const int*, const int*, int, int, void*) {
  return 0;
}

int layer_option(int, double* rval, int*, int*, void* u, char* name) {
  // One option, the tolerance, then the blank name.
  LayerModel& t = lm(u);
  static const char kTol[] = "RTREDG  ";
  if (t.optionGiven) {
    for (int i = 0; i < 8; ++i) name[i] = ' ';
    // Cleared with the blank name, so a later round of questions would get the option again.
    t.optionGiven = false;
    return 0;
  }
  // The name is eight characters padded with blanks, copied without a terminator.
  for (int i = 0; i < 8; ++i) name[i] = kTol[i];
  *rval = 1e-7;
  t.optionGiven = true;
  return 0;
}

Result run_layer(Model& md) {
  // The routes share the model and its counter, so it restarts here to count this solve alone.
  md.evals = 0;
  LayerModel t(md);
  t.rowEntries.assign(md.m, {});
  // layer_fdeval walks these lists, so they must be filled before COI_SOLVE starts calling back.
  for (size_t k = 0; k < md.jr.size(); ++k) t.rowEntries[md.jr[k]].push_back(static_cast<int>(k));
  std::vector<int> cnt(COIDEF_SIZE(), 0);
  const int n = md.n, m = md.m + 1, zero = 0, one = 1, itlim = gIterations;
  // Must equal the number of entries layer_read writes: for hs100 it is 7 + 19 = 26.
  const int nz = n + static_cast<int>(md.jr.size());
  const int nh = static_cast<int>(md.hr.size());
  const double reslim = 1e6;
  int rc = COIDEF_INI(cnt.data());
  rc += COIDEF_NUMVAR(cnt.data(), &n) + COIDEF_NUMCON(cnt.data(), &m);
  rc += COIDEF_NUMNZ(cnt.data(), &nz) + COIDEF_NUMNLNZ(cnt.data(), &nz);
  // Indices count from zero and the objective is constraint 0, matching the r + 1 shift in
  // layer_read.
  rc += COIDEF_BASE(cnt.data(), &zero) + COIDEF_OBJCON(cnt.data(), &zero);
  const int optdir = -1;
  rc += COIDEF_OPTDIR(cnt.data(), &optdir) + COIDEF_ITLIM(cnt.data(), &itlim);
  rc += COIDEF_FVINCLIN(cnt.data(), &one) + COIDEF_RESLIM(cnt.data(), &reslim);
  // The address of the local t is registered, so it has to stay alive until COI_SOLVE returns.
  rc += COIDEF_NUM2D(cnt.data(), &nh) + COIDEF_USRMEM(cnt.data(), &t);
  rc += COIDEF_READMATRIX(cnt.data(), layer_read) + COIDEF_FDEVAL(cnt.data(), layer_fdeval);
  rc += COIDEF_2DLAGR(cnt.data(), layer_lagr) + COIDEF_STATUS(cnt.data(), layer_status);
  rc += COIDEF_SOLUTION(cnt.data(), layer_solution) + COIDEF_OPTION(cnt.data(), layer_option);
  Result r;
  if (rc != 0) return r;
  // The clocks start after registration, so the time covers the solve, including the layer's calls
  // to layer_read and the other callbacks.
  const double t0 = now(), c0 = cpu_now();
  if (COI_SOLVE(cnt.data()) != 0) return r;
  r.seconds = now() - t0;
  r.cpuSeconds = cpu_now() - c0;
  r.iterations = t.iterations;
  r.objective = t.objective;
  r.evaluations = md.evals;
  return r;
}

// ------------------------------------------------------------ QVoptimize

// QVoptimize with the start-point heuristic on (1) or off (0), from the
// model's start point or from none. The auxiliary linear programs show as
// simplex and barrier iterations.
Result run_library(Model& md, QuorvEnv* env, int crash, bool withStart = true) {
  Result r;
  int code = 0;
  QuorvModel* model = QVcreateModel(env, &code);
  if (model == nullptr) return r;
  QVsetModelIntParameter(model, QV_IPARAM_NLP_AUTODERIV, 2);
  QVsetModelIntParameter(model, QV_IPARAM_NLP_AUTOHESS, 1);
  QVsetModelIntParameter(model, QV_IPARAM_NLP_ITRLMT, gIterations);
  QVsetModelIntParameter(model, QV_IPARAM_NLP_USE_QUORV_CRASH, crash);
  const int sense[] = {1};
  // List 0 is the objective and the remaining lists are the rows, the order in which the model
  // builders wrote them.
  const std::vector<int> objBeg = {md.beg[0]}, objLen = {md.len[0]};
  const std::vector<int> conBeg(md.beg.begin() + 1, md.beg.end());
  const std::vector<int> conLen(md.len.begin() + 1, md.len.end());
  // Copies, so nothing done through these pointers can alter the bounds the next route uses.
  std::vector<double> lo(md.xl), up(md.xu);
  if (QVloadInstruct(model, md.m, 1, md.n, static_cast<int>(md.numbers.size()), sense,
                     md.types.c_str(), nullptr, md.code.data(), static_cast<int>(md.code.size()),
                     nullptr, md.numbers.data(), withStart ? md.x0.data() : nullptr,
                     objBeg.data(), objLen.data(), conBeg.data(), conLen.data(), lo.data(),
                     up.data()) != 0) {
    QVdeleteModel(&model);
    return r;
  }
  int status = 0;
  // Building and loading the model are outside the measured time, as registration is in run_layer.
  const double t0 = now(), c0 = cpu_now();
  r.code = QVoptimize(model, 0, &status);
  r.seconds = now() - t0;
  r.cpuSeconds = cpu_now() - c0;
  QVgetInfo(model, QV_IINFO_NLP_ITER, &r.iterations);
  QVgetObjective(model, &r.objective);
  int simplex = 0, barrier = 0;
  QVgetInfo(model, QV_IINFO_SIM_ITER, &simplex);
  QVgetInfo(model, QV_IINFO_BAR_ITER, &barrier);
  r.linearIterations = simplex + barrier;
  // The counters belong to the model's instruction data, so they have to be read before the model
  // is deleted. Function and gradient counts are summed; this is not the same tally as md.evals in
  // the other routes.
  if (model->instr != nullptr)
    r.evaluations = model->instr->funcEvalCount + model->instr->gradEvalCount;
  QVdeleteModel(&model);
  return r;
}

}  // namespace

// An argument, when given, keeps the model of that name, or when no model
// has it, the models whose name contains it; a second one is every route's
// iteration limit (for profiling a fixed number of iterations).
int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to a limit of 1.
  if (argc > 2) gIterations = std::max(1, std::atoi(argv[2]));
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  std::vector<Model> models;
  models.push_back(chained_rosenbrock(2));
  models.push_back(chained_rosenbrock(1000));
  models.push_back(chained_rosenbrock(10000));
  models.push_back(hs043());
  models.push_back(hs071());
  models.push_back(hs100());
  models.push_back(sparse_qcqp(1000));
  std::printf("%-16s | %-30s | %-30s | %-36s | %-36s | %-36s | %7s %7s %7s\n", "model",
              "direct Ipopt: s, iter, evals", "layer: s, iter, evals",
              "QVopt crash 0: s, iter, evals, lp", "QVopt crash 1: s, iter, evals, lp",
              "crash 1, no start: s, iter, evals, lp", "layer/d", "c0/d", "c1/d");
  double directTotal = 0, offTotal = 0, onTotal = 0;
  double directCpu = 0, offCpu = 0, onCpu = 0;
  std::vector<std::string> offTarget;
  // Without the exact check, "rosenbrock 1000" would also select "rosenbrock 10000", whose name
  // contains it.
  const bool exact = argc > 1 && std::any_of(models.begin(), models.end(), [&](const Model& md) {
                       return md.name == argv[1];
                     });
  for (Model& md : models) {
    if (argc > 1 && (exact ? md.name != argv[1] : md.name.find(argv[1]) == std::string::npos))
      continue;
    // Needed before the direct call alone, since the layer does this for itself in the routes that
    // follow.
    reset_ordering_random();
    const Result d = run_direct(md, gIterations);
    const Result l = run_layer(md);
    const Result off = run_library(md, env, 0);
    const Result on = run_library(md, env, 1);
    // The run without a start is shown in the table but enters neither the totals nor the
    // objective check, as it may end at another local optimum.
    const Result cold = run_library(md, env, 1, false);
    // A nonzero return code is appended in parentheses, so a failed run stands out beside its
    // numbers.
    auto cell = [](const Result& r, bool lp) {
      char b[80];
      const std::string code = r.code != 0 ? " (" + std::to_string(r.code) + ")" : "";
      if (lp)
        std::snprintf(b, sizeof b, "%8.4f %5d %8ld %5d %.6g%s", r.seconds, r.iterations,
                      r.evaluations, r.linearIterations, r.objective, code.c_str());
      else
        std::snprintf(b, sizeof b, "%8.4f %5d %8ld %.6g%s", r.seconds, r.iterations,
                      r.evaluations, r.objective, code.c_str());
      return std::string(b);
    };
    const auto ratio = [&](const Result& r) { return d.seconds > 0 ? r.seconds / d.seconds : 0.0; };
    std::printf("%-16s | %-30s | %-30s | %-36s | %-36s | %-36s | %7.2f %7.2f %7.2f\n",
                md.name.c_str(), cell(d, false).c_str(), cell(l, false).c_str(),
                cell(off, true).c_str(), cell(on, true).c_str(), cell(cold, true).c_str(),
                ratio(l), ratio(off), ratio(on));
    // Seconds are summed before dividing, so the summary ratio is dominated by the slow models
    // rather than being a mean of the row ratios.
    directTotal += d.seconds;
    offTotal += off.seconds;
    onTotal += on.seconds;
    directCpu += d.cpuSeconds;
    offCpu += off.cpuSeconds;
    onCpu += on.cpuSeconds;
    // QVoptimize from the same start must end at the direct call's value.
    const auto same = [&](const Result& r) {
      return r.code == 0 && std::fabs(r.objective - d.objective) <=
                                1e-6 * std::max(1.0, std::fabs(d.objective));
    };
    if (!same(off) || !same(on)) offTarget.push_back(md.name);
  }
  std::printf("summary          | QVoptimize over direct Ipopt, summed: crash 0 %.2fx, crash 1 "
              "%.2fx (target 1.2x); processor time crash 0 %.2fx, crash 1 %.2fx",
              directTotal > 0 ? offTotal / directTotal : 0.0,
              directTotal > 0 ? onTotal / directTotal : 0.0,
              directCpu > 0 ? offCpu / directCpu : 0.0, directCpu > 0 ? onCpu / directCpu : 0.0);
  if (offTarget.empty()) {
    std::printf("; every model at direct Ipopt's objective\n");
  } else {
    std::printf("; away from direct Ipopt's objective:");
    for (const std::string& name : offTarget) std::printf(" %s", name.c_str());
    std::printf("\n");
  }
  QVdeleteEnv(&env);
  // Models listed as away from the objective do not change the exit code; a script has to read the
  // summary line.
  return 0;
}
