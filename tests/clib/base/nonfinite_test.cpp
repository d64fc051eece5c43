// Numbers that are not finite: every loading and modifying call refuses a
// NaN or an infinity where it takes a coefficient, a cost, a right-hand side
// or the objective constant (2047) and leaves the model as it was, byte for
// byte; bounds map NaN and the infinities onto the library's infinity. A
// model that went through the refused calls still solves to its optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;
constexpr int kRefused = 2047;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPlusInf = std::numeric_limits<double>::infinity();
const double kMinusInf = -std::numeric_limits<double>::infinity();

template <typename T>
void put(std::string* out, const T* data, int64_t n) {
  if (data == nullptr || n <= 0) {
    out->append("-");
    return;
  }
  out->append(reinterpret_cast<const char*>(data), sizeof(T) * static_cast<size_t>(n));
}

template <typename T>
void put_value(std::string* out, T v) {
  put(out, &v, 1);
}

// The model's data and the words of its solution records, as bytes: two
// equal images mean an unchanged model.
std::string image(const QuorvModel* m) {
  std::string s;
  const int32_t rows = m->numRows;
  const int32_t cols = m->numCols;
  for (int32_t v : {rows, cols, m->nnz, m->objSense, m->loadState, m->numQcNonzeros,
                    m->numNlpNonzeros, m->numNlpObjNonzeros})
    put_value(&s, v);
  put_value(&s, m->objConst);
  put(&s, m->objCoef, cols);
  put(&s, m->rhs, rows);
  put(&s, m->rowTypes, rows);
  put(&s, m->colTypes, cols);
  put(&s, m->lower, cols);
  put(&s, m->upper, cols);
  put(&s, m->colStart, cols > 0 ? cols + 1 : 0);
  put(&s, m->colLen, cols);
  for (int32_t j = 0; j < cols && m->colStart != nullptr && m->colLen != nullptr; ++j) {
    put(&s, m->rowIndex + m->colStart[j], m->colLen[j]);
    put(&s, m->aValues + m->colStart[j], m->colLen[j]);
  }
  put(&s, m->qcCoef, m->numQcNonzeros);
  put(&s, m->nlpPos, m->numNlpNonzeros);
  if (const LpSolution* sol = m->sol; sol != nullptr) {
    for (int32_t v : {sol->model_status, sol->basicStatus, sol->primalStatus, sol->method})
      put_value(&s, v);
    put_value(&s, sol->pobj);
  }
  return s;
}

// One argument of one call: the call made with `bad` in that argument and
// sound values everywhere else.
struct Argument {
  const char* name;
  std::function<int(QuorvModel*, double)> call;
  bool needsEmptyModel = false;
};

// min x + 2y  s.t.  x + y >= 2 (r0),  x - y <= 1 (r1),  0 <= x <= 10, y >= 0:
// the optimum 2.5 at (1.5, 0.5).
int load_small(QuorvModel* m, double objConst = 0.0, double c0 = 1.0, double b0 = 2.0,
               double a0 = 1.0, const double* lower = nullptr, const double* upper = nullptr) {
  const double c[] = {c0, 2};
  const double b[] = {b0, 1};
  const int starts[] = {0, 2, 4};
  const int rows[] = {0, 1, 0, 1};
  const double a[] = {a0, 1, 1, -1};
  static const double lo[] = {0, 0};
  static const double up[] = {10, kInf};
  return QVloadLPData(m, 2, 2, 1, objConst, c, b, "GL", 4, starts, nullptr, a, rows,
                      lower != nullptr ? lower : lo, upper != nullptr ? upper : up);
}

std::vector<Argument> arguments() {
  return {
      {"QVloadLPData constant", [](QuorvModel* m, double v) { return load_small(m, v); }, true},
      {"QVloadLPData cost", [](QuorvModel* m, double v) { return load_small(m, 0, v); }, true},
      {"QVloadLPData right-hand side",
       [](QuorvModel* m, double v) { return load_small(m, 0, 1, v); }, true},
      {"QVloadLPData coefficient",
       [](QuorvModel* m, double v) { return load_small(m, 0, 1, 2, v); }, true},
      {"QVmodifyAij", [](QuorvModel* m, double v) { return QVmodifyAij(m, 1, 1, v); }},
      {"QVmodifyAj",
       [](QuorvModel* m, double v) {
         const int rows[] = {0, 1};
         const double values[] = {3, v};
         return QVmodifyAj(m, 0, 2, rows, values);
       }},
      {"QVmodifyRHS",
       [](QuorvModel* m, double v) {
         const int rows[] = {0, 1};
         const double values[] = {4, v};
         return QVmodifyRHS(m, 2, rows, values);
       }},
      {"QVmodifyObjective",
       [](QuorvModel* m, double v) {
         const int cols[] = {0, 1};
         const double values[] = {5, v};
         return QVmodifyObjective(m, 2, cols, values);
       }},
      {"QVmodifyObjConstant", [](QuorvModel* m, double v) { return QVmodifyObjConstant(m, v); }},
      {"QVaddVariables cost",
       [](QuorvModel* m, double v) {
         const int starts[] = {0, 1, 2};
         const int rows[] = {0, 1};
         const double a[] = {1, 1};
         const double c[] = {1, v};
         return QVaddVariables(m, 2, nullptr, nullptr, starts, nullptr, a, rows, c, nullptr,
                               nullptr);
       }},
      {"QVaddVariables coefficient",
       [](QuorvModel* m, double v) {
         const int starts[] = {0, 1, 2};
         const int rows[] = {0, 1};
         const double a[] = {1, v};
         const double c[] = {1, 1};
         return QVaddVariables(m, 2, nullptr, nullptr, starts, nullptr, a, rows, c, nullptr,
                               nullptr);
       }},
      {"QVaddConstraints coefficient",
       [](QuorvModel* m, double v) {
         const int starts[] = {0, 2, 3};
         const int cols[] = {0, 1, 1};
         const double a[] = {1, 1, v};
         const double b[] = {3, 3};
         return QVaddConstraints(m, 2, "LL", nullptr, starts, a, cols, b);
       }},
      {"QVaddConstraints right-hand side",
       [](QuorvModel* m, double v) {
         const int starts[] = {0, 1, 2};
         const int cols[] = {0, 1};
         const double a[] = {1, 1};
         const double b[] = {3, v};
         return QVaddConstraints(m, 2, "LL", nullptr, starts, a, cols, b);
       }},
      {"QVloadQCData",
       [](QuorvModel* m, double v) {
         const int rows[] = {-1, -1};
         const int c1[] = {0, 1};
         const int c2[] = {0, 1};
         const double q[] = {1, v};
         return QVloadQCData(m, 2, rows, c1, c2, q);
       }},
      {"QVloadNLPData coefficient",
       [](QuorvModel* m, double v) {
         const int starts[] = {0, 1};
         const int counts[] = {1, 1};
         const int rows[] = {0, 1};
         const double coef[] = {1, v};
         const int obj[] = {0};
         return QVloadNLPData(m, starts, counts, coef, rows, 0, obj, nullptr);
       }},
      {"QVloadNLPData objective",
       [](QuorvModel* m, double v) {
         const int starts[] = {0, 0};
         const int counts[] = {0, 0};
         const int rows[] = {0};
         const int obj[] = {1};
         const double objCoef[] = {v};
         return QVloadNLPData(m, starts, counts, nullptr, rows, 1, obj, objCoef);
       }},
  };
}

class NonFiniteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvModel* fresh() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_NE(m, nullptr);
    return m;
  }

  // The small model, solved, so that its solution words and kept basis are
  // part of what must not change.
  QuorvModel* solved() {
    QuorvModel* m = fresh();
    EXPECT_EQ(load_small(m), 0);
    expect_optimum(m);
    return m;
  }

  static void expect_optimum(QuorvModel* m) {
    int status = 0;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    double obj = 0;
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, 2.5, 1e-9);
  }

  QuorvEnv* env_ = nullptr;
};

TEST_F(NonFiniteTest, EveryNumberArgumentRefusesNaNAndInfinities) {
  for (const Argument& arg : arguments()) {
    for (double bad : {kNaN, kPlusInf, kMinusInf}) {
      SCOPED_TRACE(std::string(arg.name) + " with " + std::to_string(bad));
      QuorvModel* m = arg.needsEmptyModel ? fresh() : solved();
      const std::string before = image(m);
      EXPECT_EQ(arg.call(m, bad), kRefused);
      EXPECT_TRUE(image(m) == before) << "the model changed";
      // The same call with a sound number is taken.
      EXPECT_EQ(arg.call(m, 0.5), 0);
      QVdeleteModel(&m);
    }
  }
}

// The model still solves after every refused call, with no trace of them.
TEST_F(NonFiniteTest, RefusedCallsLeaveAModelThatSolves) {
  QuorvModel* m = solved();
  for (const Argument& arg : arguments()) {
    if (arg.needsEmptyModel) continue;
    for (double bad : {kNaN, kPlusInf, kMinusInf}) EXPECT_EQ(arg.call(m, bad), kRefused);
  }
  expect_optimum(m);
  QVdeleteModel(&m);
}

// A repeated row is summed, and so is a cost of the quadratic terms: sums
// of finite numbers that leave the finite range are refused as well.
TEST_F(NonFiniteTest, SumsBeyondTheLargestDoubleAreRefused) {
  QuorvModel* m = fresh();
  const double big = std::numeric_limits<double>::max();
  const double c[] = {1};
  const double b[] = {1};
  const int starts[] = {0, 2};
  const int rows[] = {0, 0};
  const double a[] = {big, big};
  const std::string before = image(m);
  EXPECT_EQ(QVloadLPData(m, 1, 1, 1, 0, c, b, "L", 2, starts, nullptr, a, rows, nullptr, nullptr),
            kRefused);
  EXPECT_TRUE(image(m) == before);
  const double fine[] = {1, 1};
  ASSERT_EQ(
      QVloadLPData(m, 1, 1, 1, 0, c, b, "L", 2, starts, nullptr, fine, rows, nullptr, nullptr), 0);
  const int qrows[] = {-1, -1};
  const int q1[] = {0, 0};
  const double q[] = {big, big};
  const std::string loaded = image(m);
  // The two terms of one pair are merged through their sum.
  EXPECT_EQ(QVloadQCData(m, 2, qrows, q1, q1, q), kRefused);
  EXPECT_TRUE(image(m) == loaded);
  QVdeleteModel(&m);
}

// Bounds: NaN is no bound on its side, an infinity is the library's
// infinity of its sign.
TEST_F(NonFiniteTest, BoundsMapNaNAndInfinitiesOntoTheLibrarysInfinity) {
  struct Case {
    double given;
    double lower;  // stored as a lower bound
    double upper;  // stored as an upper bound
  };
  const Case cases[] = {
      {kNaN, -kInf, kInf},
      {kPlusInf, kInf, kInf},
      {kMinusInf, -kInf, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.given));
    // Loaded.
    QuorvModel* m = fresh();
    const double lo[] = {c.given, 0};
    const double up[] = {c.given, kInf};
    ASSERT_EQ(load_small(m, 0, 1, 2, 1, lo, nullptr), 0);
    EXPECT_EQ(m->lower[0], c.lower);
    QVdeleteModel(&m);
    m = fresh();
    ASSERT_EQ(load_small(m, 0, 1, 2, 1, nullptr, up), 0);
    EXPECT_EQ(m->upper[0], c.upper);
    // Modified.
    const int col[] = {1};
    const double v[] = {c.given};
    ASSERT_EQ(QVmodifyUpperBounds(m, 1, col, v), 0);
    EXPECT_EQ(m->upper[1], c.upper);
    ASSERT_EQ(QVmodifyLowerBounds(m, 1, col, v), 0);
    EXPECT_EQ(m->lower[1], c.lower);
    // Added.
    const int starts[] = {0, 0};
    ASSERT_EQ(QVaddVariables(m, 1, nullptr, nullptr, starts, nullptr, nullptr, nullptr, nullptr,
                             v, v),
              0);
    EXPECT_EQ(m->lower[2], c.lower);
    EXPECT_EQ(m->upper[2], c.upper);
    QVdeleteModel(&m);
  }
}

}  // namespace
