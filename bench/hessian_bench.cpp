// Hessian-times-direction products of single rows: the library's evaluator
// (the interpreter's second-order Taylor kind, the callback installed under
// QV_IPARAM_NLP_AUTOHESS) beside ADOL-C's hess_vec on the same function,
// taped once. Rows of 10, 100 and 1000 variables, sparse (a chain of
// products and sines) and dense (square and sine of the sum). One table:
// time per product, memory the product works in, and the largest
// difference between the two results.
#include <adolc/adolc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

enum class Shape { kSparse, kDense };

// The row's words: sparse sum_i x_i x_(i+1) + sin x_i; dense
// (sum x_i)^2 + sin(sum x_i) (the sine keeps it from being quadratic).
std::vector<int> row_words(Shape shape, int n) {
  std::vector<int> w;
  if (shape == Shape::kSparse) {
    for (int i = 0; i < n; ++i) {
      w.insert(w.end(), {EP_PUSH_VAR, i, EP_PUSH_VAR, (i + 1) % n, EP_MULTIPLY, EP_PUSH_VAR, i,
                         EP_SIN, EP_PLUS});
      if (i > 0) w.push_back(EP_PLUS);
    }
    return w;
  }
  auto sum = [&] {
    for (int i = 0; i < n; ++i) {
      w.insert(w.end(), {EP_PUSH_VAR, i});
      if (i > 0) w.push_back(EP_PLUS);
    }
  };
  sum();
  w.push_back(EP_SQR);
  sum();
  w.push_back(EP_SIN);
  w.push_back(EP_PLUS);
  return w;
}

template <typename T>
T row_function(Shape shape, const std::vector<T>& x) {
  const int n = static_cast<int>(x.size());
  T f = 0.0;
  if (shape == Shape::kSparse) {
    for (int i = 0; i < n; ++i) f += x[i] * x[(i + 1) % n] + sin(x[i]);
    return f;
  }
  T s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i];
  return s * s + sin(s);
}

QuorvModel* load_row(QuorvEnv* env, Shape shape, int n) {
  int code = 0;
  QuorvModel* m = QVcreateModel(env, &code);
  if (m == nullptr) return nullptr;
  QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTOHESS, 1);
  const std::vector<int> row = row_words(shape, n);
  std::vector<int> words = {EP_PUSH_VAR, 0};
  words.insert(words.end(), row.begin(), row.end());
  const int sense[] = {1};
  const int objBeg[] = {0}, objLen[] = {2};
  const int conBeg[] = {2}, conLen[] = {static_cast<int>(row.size())};
  const std::vector<double> lo(n, -10.0), up(n, 10.0);
  if (QVloadNLPCode(m, 1, 1, n, 0, sense, "L", nullptr, words.data(),
                    static_cast<int>(words.size()), nullptr, nullptr, nullptr, objBeg, objLen,
                    conBeg, conLen, lo.data(), up.data()) != 0) {
    QVdeleteModel(&m);
    return nullptr;
  }
  return m;
}

// Seconds per call of f after a first call (which allocates), repeated
// until a quarter of a second has passed.
template <typename F>
double per_call(F&& f) {
  using Clock = std::chrono::steady_clock;
  f();
  int reps = 0;
  const auto start = Clock::now();
  double elapsed = 0.0;
  do {
    f();
    ++reps;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < 0.25 || reps < 3);
  return elapsed / reps;
}

}  // namespace

int main() {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) return 1;
  std::printf("%-7s %6s %14s %12s %14s %12s %8s %10s\n", "row", "vars", "quorv us", "quorv KiB",
              "adolc us", "adolc KiB", "ratio", "max diff");
  short tag = 1;
  for (Shape shape : {Shape::kSparse, Shape::kDense}) {
    for (int n : {10, 100, 1000}) {
      std::vector<double> x(n), v(n), ours(n), theirs(n);
      for (int i = 0; i < n; ++i) {
        x[i] = 0.1 + 0.01 * (i % 17);
        v[i] = 1.0 - 0.002 * (i % 31);
      }
      std::vector<int> cols(n);
      for (int i = 0; i < n; ++i) cols[i] = i;

      QuorvModel* m = load_row(env, shape, n);
      if (m == nullptr || m->hessFunc == nullptr) {
        std::printf("load failed for %d variables\n", n);
        return 1;
      }
      int rc = 0;
      const double tq = per_call([&] {
        rc = m->hessFunc(m, m->hessData, 0, x.data(), v.data(), nullptr, nullptr, 1, n,
                         cols.data(), ours.data());
      });
      if (rc != 0) {
        std::printf("product failed with %d\n", rc);
        return 1;
      }
      const DerivativeStore& s = m->instr->derivStore;
      const double ourBytes = 8.0 * (static_cast<double>(s.slotCount) * s.rowLength +
                                     m->instr->tensorResult.capacity);

      // ADOL-C: the same function taped once, then hess_vec per product.
      trace_on(tag);
      std::vector<adouble> ax(n);
      for (int i = 0; i < n; ++i) ax[i] <<= x[i];
      adouble ay = row_function(shape, ax);
      double y = 0.0;
      ay >>= y;
      trace_off();
      const double ta = per_call([&] { hess_vec(tag, n, x.data(), v.data(), theirs.data()); });
      size_t stats[STAT_SIZE];
      tapestats(tag, stats);
      const double tapeBytes = static_cast<double>(stats[NUM_OPERATIONS]) * sizeof(unsigned char) +
                               static_cast<double>(stats[NUM_LOCATIONS]) * sizeof(locint) +
                               static_cast<double>(stats[NUM_VALUES]) * sizeof(double);
      double diff = 0.0;
      for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(ours[i] - theirs[i]));
      std::printf("%-7s %6d %14.1f %12.1f %14.1f %12.1f %8.2f %10.2e\n",
                  shape == Shape::kSparse ? "sparse" : "dense", n, tq * 1e6, ourBytes / 1024.0,
                  ta * 1e6, tapeBytes / 1024.0, tq / ta, diff);
      QVdeleteModel(&m);
      ++tag;
    }
  }
  QVdeleteEnv(&env);
  return 0;
}
