// Distribution kernels beside Boost.Math: evaluations per second of the
// library's Poisson, binomial, hypergeometric, Student's t, chi-square, F and
// inverse normal kernels and of Boost.Math's cdfs and quantile on the same
// grid (parameters across the switches to the normal approximations), with
// the largest difference of the two.
//
// Usage: dist_bench [repeats]
#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "clib/nlp/opmath_dist.h"

namespace {

namespace bm = boost::math;

// Evaluates seven distribution kernels and their Boost.Math counterparts on the same points and
// prints time per evaluation and largest difference. rows builds the grids and pairs each with two
// callables that take a Point. main first compares the two results point by point, then passes
// each callable to seconds for timing. What a, b, c and d hold changes from row to row, so a grid
// and its two callables must agree on the layout.
struct Point {
  double a, b, c, d;
};

// Both callables have the same wrapped type, so the timings carry the same kind of call overhead
// on either side.
struct Row {
  const char* name;
  std::vector<Point> grid;
  std::function<double(const Point&)> ours;
  std::function<double(const Point&)> boost;
};

// The results are summed and handed out through sink, which main prints; otherwise the compiler
// could drop the evaluations as unused.
double seconds(const std::function<double(const Point&)>& f, const std::vector<Point>& grid,
               int repeats, double* sink) {
  const auto t0 = std::chrono::steady_clock::now();
  double s = 0.0;
  for (int r = 0; r < repeats; ++r)
    for (const Point& p : grid) s += f(p);
  const auto t1 = std::chrono::steady_clock::now();
  *sink += s;
  return std::chrono::duration<double>(t1 - t0).count();
}

std::vector<Row> rows() {
  std::vector<Point> poisson, binomial, hyper, student, chi, fisher, quant;
  // a is the mean and x lies z standard deviations from it, rounded down. For a = 0.5 and z = -2
  // that gives -1, which is below the support and is left out.
  for (double a : {0.5, 4.0, 60.0, 900.0, 2.0e4, 1.2e6})
    for (double z : {-2.0, -0.5, 0.0, 0.8, 2.5}) {
      const double x = std::floor(a + z * std::sqrt(a));
      if (x >= 0) poisson.push_back({a, x, 0, 0});
    }
  // Stored as p, n, x. For n = 10, p = 0.1 and z = -2 the point falls to -1 and is dropped.
  for (double n : {10.0, 200.0, 5000.0, 3.0e6})
    for (double p : {0.1, 0.5})
      for (double z : {-2.0, 0.0, 1.5}) {
        const double x = std::floor(n * p + z * std::sqrt(n * p * (1 - p)));
        if (x >= 0 && x <= n) binomial.push_back({p, n, x, 0});
      }
  // For N = 50 there are 20 good items and a sample of 25, so the largest x, 15, is still within
  // the support. 0.4 * N is whole for the three sizes, so the casts to unsigned below lose
  // nothing.
  for (double N : {50.0, 400.0, 3000.0})
    for (double x : {2.0, 8.0, 15.0}) hyper.push_back({N, 0.4 * N, std::min(40.0, N / 2), x});
  // Degrees of freedom go into a and the point into b, as in the chi-square grid.
  for (double v : {1.0, 3.0, 8.0, 40.0, 150000.0})
    for (double t : {-2.5, -0.3, 0.7, 3.0}) student.push_back({v, t, 0, 0});
  // The mean is v and the variance 2v. For v = 2 and z = -1.5 the point would be 2 - 3 = -1, so it
  // is skipped.
  for (double v : {2.0, 7.0, 30.0, 120.0, 400.0})
    for (double z : {-1.5, 0.0, 1.5})
      if (v + z * std::sqrt(2 * v) > 0) chi.push_back({v, v + z * std::sqrt(2 * v), 0, 0});
  for (double d1 : {2.0, 5.0, 30.0, 600.0})
    for (double d2 : {3.0, 12.0, 700.0})
      for (double x : {0.5, 1.0, 2.0}) fisher.push_back({d1, d2, x, 0});
  // Probabilities from far in the lower tail to far in the upper one; the other three fields are
  // unused.
  for (double p : {1e-9, 0.001, 0.2, 0.5, 0.9, 0.999999}) quant.push_back({p, 0, 0, 0});

  // The result starts at 0, so a kernel that wrote nothing would show up in the difference column.
  auto pps = [](const Point& q) {
    double c = 0;
    opm_pps_ppl(1, &q.a, &q.b, nullptr, nullptr, &c, nullptr, nullptr, nullptr);
    return c;
  };
  auto pbn = [](const Point& q) {
    double v = 0;
    opm_pbn(1, &q.a, &q.b, &q.c, nullptr, nullptr, nullptr, &v, nullptr);
    return v;
  };
  // Hypergeometric points: population a, good items b, sample c, point d.
  auto phg = [](const Point& q) {
    double v = 0;
    opm_phg(1, &q.a, &q.b, &q.c, &q.d, nullptr, nullptr, nullptr, nullptr, &v, nullptr);
    return v;
  };
  // The kernel takes the point before the degrees of freedom, the reverse of the grid's order,
  // hence b before a.
  auto ptd = [](const Point& q) {
    double v = 0;
    opm_ptd(1, &q.b, &q.a, nullptr, nullptr, &v, nullptr);
    return v;
  };
  auto pcx = [](const Point& q) {
    double v = 0;
    opm_pcx(1, &q.b, &q.a, nullptr, nullptr, &v, nullptr);
    return v;
  };
  auto pfd = [](const Point& q) {
    double v = 0;
    opm_pfd(1, &q.a, &q.b, &q.c, nullptr, nullptr, nullptr, &v, nullptr);
    return v;
  };
  // Mean 0 and deviation 1 match Boost's default normal distribution.
  auto norminv = [](const Point& q) {
    const double m = 0, s = 1;
    double v = 0;
    opm_norminv(1, &q.a, &m, &s, nullptr, nullptr, nullptr, &v, nullptr);
    return v;
  };
  return {
      {"poisson cdf", poisson, pps,
       [](const Point& q) { return bm::cdf(bm::poisson_distribution<double>(q.a), q.b); }},
      {"binomial cdf", binomial, pbn,
       [](const Point& q) { return bm::cdf(bm::binomial_distribution<double>(q.b, q.a), q.c); }},
      {"hypergeometric cdf", hyper, phg,
       [](const Point& q) {
         // Boost's constructor takes good items, sample and population in that order, so the
         // fields are passed as b, c, a.
         return bm::cdf(bm::hypergeometric_distribution<double>(static_cast<unsigned>(q.b),
                                                                static_cast<unsigned>(q.c),
                                                                static_cast<unsigned>(q.a)),
                        static_cast<unsigned>(q.d));
       }},
      {"student t cdf", student, ptd,
       [](const Point& q) { return bm::cdf(bm::students_t_distribution<double>(q.a), q.b); }},
      {"chi-square cdf", chi, pcx,
       [](const Point& q) { return bm::cdf(bm::chi_squared_distribution<double>(q.a), q.b); }},
      {"F cdf", fisher, pfd,
       [](const Point& q) { return bm::cdf(bm::fisher_f_distribution<double>(q.a, q.b), q.c); }},
      {"normal quantile", quant, norminv,
       [](const Point& q) { return bm::quantile(bm::normal_distribution<double>(), q.a); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // At least one repeat is needed, since the times are divided by the number of evaluations.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  double sink = 0.0;
  std::printf("%-20s %6s %14s %14s %8s %12s\n", "kernel", "points", "ours ns/eval",
              "boost ns/eval", "ratio", "max |diff|");
  for (const Row& r : rows()) {
    double diff = 0.0;
    // A separate pass, so that the comparison is not part of either timing.
    for (const Point& p : r.grid) diff = std::max(diff, std::fabs(r.ours(p) - r.boost(p)));
    // 29 Poisson points with 2000 repeats make 58,000 evaluations; seconds divided by this and
    // multiplied by 1e9 give nanoseconds for one.
    const double n = static_cast<double>(r.grid.size()) * repeats;
    const double tOurs = seconds(r.ours, r.grid, repeats, &sink) / n * 1e9;
    const double tBoost = seconds(r.boost, r.grid, repeats, &sink) / n * 1e9;
    std::printf("%-20s %6zu %14.1f %14.1f %8.2f %12.3g\n", r.name, r.grid.size(), tOurs, tBoost,
                tOurs / tBoost, diff);
  }
  std::printf("(checksum %.6g)\n", sink);
  return 0;
}
