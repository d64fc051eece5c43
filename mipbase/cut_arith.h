// Small arithmetic and sort orders that the cut code, the row
// classification, presolve and the heuristics share.
#pragma once

#include <cstdint>

// Greatest common divisor of |a| and |b| on a decimal grid of up to four
// digits under tolerance t; 0 when there is none.
double cut_real_gcd(double a, double b, double t);
// Greatest common divisor of |a| and |b| (0 when both are 0).
int32_t cut_int_gcd(int32_t a, int32_t b);
// Reorders list ascending by value[list[i]] (heap sort); returns count.
int32_t cut_heap_sort_by_value(int32_t count, int32_t* list, const double* value);

// Records the sort orders below compare.
struct CutPosValue {
  int32_t position;
  double value;
};
struct CutIndexFloat {
  int32_t index;
  float value;
};
struct CutCodeValue {
  int32_t code;
  double value;
};
struct CutIndexScore {
  int32_t index;
  double score;
};
struct CutItemRatio {
  int32_t item;
  double ratio;
  double weight;
};
struct CutRowScore {
  int32_t row;
  int32_t score;
};

// Sort orders ("less than" for std::sort); every one is a total order, so
// that a sort's result never depends on the sort's own order of ties.
bool cut_cmp_int_ascending(int32_t a, int32_t b);
bool cut_cmp_value_ascending(const CutPosValue& a, const CutPosValue& b);
bool cut_cmp_float_ascending(const CutIndexFloat& a, const CutIndexFloat& b);
bool cut_cmp_flagged_first_ascending(const CutCodeValue& a, const CutCodeValue& b);
bool cut_cmp_score_descending(const CutIndexScore& a, const CutIndexScore& b);
bool cut_cmp_ratio_ascending(const CutItemRatio& a, const CutItemRatio& b);
// Column codes: a negative code c stands for column -1 - c.
bool cut_cmp_code_ascending(int32_t a, int32_t b);
bool cut_cmp_row_score_ascending(const CutRowScore& a, const CutRowScore& b);
bool cut_cmp_row_score_descending(const CutRowScore& a, const CutRowScore& b);
