// Products and quotients of operands beyond the bound limit are relaxed over
// scaled copies of their variables. At every point of the box where the
// operator's value is a double, the relaxed model must hold exactly: the
// scaled copies take their values from the scaling rows, and then every
// bound and every row is checked in exact arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;

// An exact sum of doubles as a nonoverlapping expansion: each component
// below the next in magnitude, so the sum's sign is the last component's.
class ExactSum {
 public:
  void add(double b) {
    std::vector<double> out;
    double q = b;
    for (const double e : parts_) {
      const double x = q + e;
      const double bv = x - q;
      const double err = (q - (x - bv)) + (e - bv);
      if (err != 0.0) out.push_back(err);
      q = x;
    }
    if (q != 0.0) out.push_back(q);
    parts_ = std::move(out);
  }
  // a * b exactly: the rounded product and its rounding error.
  void add_product(double a, double b) {
    const double p = a * b;
    add(std::fma(a, b, -p));
    add(p);
  }
  int sign() const { return parts_.empty() ? 0 : (parts_.back() > 0.0 ? 1 : -1); }
  double approx() const {
    double s = 0.0;
    for (const double e : parts_) s += e;
    return s;
  }

 private:
  std::vector<double> parts_;
};

enum class Op { kProduct, kQuotient };

struct HugeBox {
  Op op;
  double xl, xh, yl, yh;
};

// Numerators or factors beyond 1e10 (the default bound limit) of both
// signs, a scaled second factor, and a quotient with both operands scaled.
const HugeBox kBoxes[] = {
    {Op::kProduct, 1e11, 2e11, 1, 3},       {Op::kProduct, -3e11, -1e11, 2, 5},
    {Op::kProduct, 1, 3, 1e11, 2e11},       {Op::kProduct, 3e10, 7e10, -3, 2},
    {Op::kQuotient, 1e11, 2e11, 1, 4},      {Op::kQuotient, -2e11, -1e11, 1, 4},
    {Op::kQuotient, 1e11, 2e11, 2.5e10, 1e11},
};

std::string describe(const HugeBox& b) {
  return std::string(b.op == Op::kProduct ? "x y" : "x / y") + " over [" + std::to_string(b.xl) +
         ", " + std::to_string(b.xh) + "] x [" + std::to_string(b.yl) + ", " +
         std::to_string(b.yh) + "]";
}

class ConvexScaled : public loadtest::LoadFixture {
 protected:
  QuorvModel* load(const HugeBox& b) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {b.xh};
    lists.objective(1, {V, 0, V, 1, b.op == Op::kProduct ? EP_MULTIPLY : EP_DIVIDE});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const double start[] = {0.5 * (b.xl + b.xh), 0.5 * (b.yl + b.yh)};
    EXPECT_EQ(lists.load(m, 2, {b.xl, b.yl}, {b.xh, b.yh}, nullptr, start), 0);
    return m;
  }
};

// The rounding an inequality row may carry, relative to the sum of its
// terms' magnitudes: envelope coefficients such as 1 / y.hi are rounded.
constexpr double kRowRounding = 1e-13;

// Every point of the 3 x 3 grid over the box (corners, edge midpoints and
// centre) where the true value is a double: the relaxed model's columns
// follow from its equality rows with one unknown; then every bound and every
// equality row holds exactly, and the inequality rows within their
// coefficients' rounding. A scaling factor that is not a power of two
// leaves the scaled copy's bound and its row x - s x' = 0 off by a rounding
// of x' (about 1e-6 on x at 2e11, beyond any feasibility tolerance).
TEST_F(ConvexScaled, RowsHoldExactlyAtGridPoints) {
  for (const HugeBox& box : kBoxes) {
    QuorvModel* m = load(box);
    const loadtest::LpData d = loadtest::lp_data(m);
    const int n = static_cast<int>(d.c.size()), rows = static_cast<int>(d.b.size());
    int result = -1;
    for (int j = 0; j < n; ++j)
      if (d.c[j] != 0.0) result = j;
    ASSERT_GE(result, 2) << describe(box);
    ASSERT_GT(n, 3) << describe(box) << ": no scaled copies";
    std::vector<std::vector<std::pair<int, double>>> row_terms(static_cast<size_t>(rows));
    for (const auto& [key, a] : d.a) row_terms[key.first].emplace_back(key.second, a);

    int checked = 0;
    for (const double x : {box.xl, 0.5 * (box.xl + box.xh), box.xh}) {
      for (const double y : {box.yl, 0.5 * (box.yl + box.yh), box.yh}) {
        const double v = box.op == Op::kProduct ? x * y : x / y;
        // Only points whose value is a double: v y = x or x y = v exactly.
        const bool exact = box.op == Op::kProduct ? std::fma(x, y, -v) == 0.0
                                                  : std::fma(v, y, -x) == 0.0;
        if (!exact) continue;
        ++checked;
        const std::string at = describe(box) + " at (" + std::to_string(x) + ", " +
                               std::to_string(y) + ")";
        std::vector<double> val(static_cast<size_t>(n), 0.0);
        std::vector<bool> known(static_cast<size_t>(n), false);
        val[0] = x, val[1] = y, val[result] = v;
        known[0] = known[1] = known[result] = true;
        for (bool progress = true; progress;) {
          progress = false;
          for (int i = 0; i < rows; ++i) {
            if (d.rowTypes[i] != 'E') continue;
            int unknown = -1, count = 0;
            ExactSum rest;
            rest.add(-d.b[i]);
            for (const auto& [j, a] : row_terms[i]) {
              if (known[j]) rest.add_product(a, val[j]);
              else unknown = j, ++count;
            }
            if (count != 1) continue;
            double a = 0.0;
            for (const auto& [j, c] : row_terms[i])
              if (j == unknown) a = c;
            val[unknown] = -rest.approx() / a;
            known[unknown] = true;
            progress = true;
          }
        }
        for (int j = 0; j < n; ++j) {
          ASSERT_TRUE(known[j]) << at << ": column " << j << " follows from no row";
          EXPECT_LE(d.lower[j], val[j]) << at << ": column " << j;
          EXPECT_GE(d.upper[j], val[j]) << at << ": column " << j;
        }
        for (int i = 0; i < rows; ++i) {
          ExactSum s;
          s.add(-d.b[i]);
          double size = std::fabs(d.b[i]);
          for (const auto& [j, a] : row_terms[i]) {
            s.add_product(a, val[j]);
            size += std::fabs(a * val[j]);
          }
          const char type = d.rowTypes[i];
          const double off = s.approx();
          if (type == 'E') {
            EXPECT_EQ(s.sign(), 0) << at << ": row " << i << " off by " << off;
          } else {
            const double miss = type == 'L' ? off : -off;
            EXPECT_LE(miss, kRowRounding * size) << at << ": row " << i << " (" << type << ")";
          }
        }
      }
    }
    EXPECT_GE(checked, 4) << describe(box);
    QVdeleteModel(&m);
  }
}

}  // namespace
