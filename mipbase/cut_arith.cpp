// Greatest common divisors, the heap sort by value and the cut code's sort
// orders.
#include "mipbase/cut_arith.h"

#include <algorithm>
#include <cmath>

namespace {

// Finds common divisors of reals and integers, sorts index lists by an outside value array, and
// supplies comparators for std::sort. The real divisor scales both numbers by powers of ten until
// they are whole within a tolerance, then runs the same integer Euclid loop as the integer
// version. The comparators settle equal keys by an index or code, so the order of the input does
// not show in the result. Nothing here keeps state between calls.
constexpr double kGridLimit = 1e8;  // beyond it the scaled values are not tested
constexpr int kDecimalDigits = 4;

// The arguments may come in either order, as a first step with a < b just swaps them; b = 0
// returns a.
int64_t euclid(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Half the tolerance lifts a value just below a whole number onto it; the
// lift never exceeds a half, so a large relative tolerance rounds to the
// nearest whole number instead of moving whole values up by one.
double whole_part(double x, double eps) { return std::trunc(x + std::min(eps, 1.0) / 2.0); }

bool integral_within(double x, double eps) { return x - whole_part(x, eps) <= eps; }

int32_t column_of(int32_t code) { return code < 0 ? -1 - code : code; }

}  // namespace

double cut_real_gcd(double a, double b, double t) {
  const double L = std::max(std::fabs(a), std::fabs(b));
  const double s = std::min(std::fabs(a), std::fabs(b));
  // Nearly equal magnitudes count as their own divisor; two zeros also end here and give 0.
  if (L - s < std::min(t, 1e-10)) return L;
  if (s == 0.0) return 0.0;
  const double eps = t * s;
  double scale = 1.0;
  // For 0.75 and 0.5 with a small tolerance, scales 1 and 10 fail (7.5 is not whole); scale 100
  // gives 75 and 50, divisor 25, result 0.25.
  for (int k = 0; k <= kDecimalDigits; ++k, scale *= 10.0) {
    const double Ls = L * scale;
    const double ss = s * scale;
    // The larger value only grows with the scale, so no later step could pass; the limit also
    // keeps the casts below in range.
    if (Ls > kGridLimit) return 0.0;
    if (integral_within(ss, eps) && integral_within(Ls, eps)) {
      const int64_t li = static_cast<int64_t>(whole_part(Ls, eps));
      const int64_t si = static_cast<int64_t>(whole_part(ss, eps));
      if (si == 0) return 0.0;
      return static_cast<double>(euclid(li, si)) / scale;
    }
  }
  return 0.0;
}

int32_t cut_int_gcd(int32_t a, int32_t b) {
  // Widened first, because the magnitude of INT32_MIN does not fit in 32 bits.
  const int64_t x = std::llabs(static_cast<int64_t>(a));
  const int64_t y = std::llabs(static_cast<int64_t>(b));
  if (x == 0) return static_cast<int32_t>(y);
  return static_cast<int32_t>(euclid(x, y));
}

int32_t cut_heap_sort_by_value(int32_t count, int32_t* list, const double* value) {
  if (count < 2) return count;
  // With 1-based positions the children of at are 2 * at and 2 * at + 1.
  int32_t* h = list - 1;  // 1-based view
  auto sift = [&](int32_t at, int32_t size) {
    const int32_t item = h[at];
    while (2 * at <= size) {
      int32_t child = 2 * at;
      if (child < size && value[h[child + 1]] > value[h[child]]) ++child;
      if (!(value[h[child]] > value[item])) break;
      h[at] = h[child];
      at = child;
    }
    h[at] = item;
  };
  // Builds a heap with the largest value at h[1]; each later swap moves that entry to its final
  // place at the end. Entries of equal value may change their relative order.
  for (int32_t at = count / 2; at >= 1; --at) sift(at, count);
  for (int32_t size = count; size > 1; --size) {
    std::swap(h[1], h[size]);
    sift(1, size - 1);
  }
  return count;
}

bool cut_cmp_int_ascending(int32_t a, int32_t b) { return a < b; }

bool cut_cmp_value_ascending(const CutPosValue& a, const CutPosValue& b) {
  if (a.value != b.value) return a.value < b.value;
  return a.position < b.position;
}

bool cut_cmp_float_ascending(const CutIndexFloat& a, const CutIndexFloat& b) {
  if (a.value != b.value) return a.value < b.value;
  return a.index < b.index;
}

bool cut_cmp_flagged_first_ascending(const CutCodeValue& a, const CutCodeValue& b) {
  const bool fa = a.code < 0;
  const bool fb = b.code < 0;
  if (fa != fb) return fa;
  if (a.value != b.value) return a.value < b.value;
  return a.code < b.code;
}

bool cut_cmp_score_descending(const CutIndexScore& a, const CutIndexScore& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.index < b.index;
}

bool cut_cmp_ratio_ascending(const CutItemRatio& a, const CutItemRatio& b) {
  if (a.ratio != b.ratio) return a.ratio < b.ratio;
  // At equal ratios the heavier item comes first.
  if (a.weight != b.weight) return a.weight > b.weight;
  return a.item < b.item;
}

bool cut_cmp_code_ascending(int32_t a, int32_t b) {
  const int32_t ca = column_of(a);
  const int32_t cb = column_of(b);
  if (ca != cb) return ca < cb;
  // Both codes name the same column here, so the negative one goes first: -4 before 3 for column
  // 3.
  return a < b;
}

bool cut_cmp_row_score_ascending(const CutRowScore& a, const CutRowScore& b) {
  if (a.score != b.score) return a.score < b.score;
  return a.row < b.row;
}

bool cut_cmp_row_score_descending(const CutRowScore& a, const CutRowScore& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.row < b.row;
}
