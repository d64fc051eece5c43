// The rounding heuristic's working record, shared by its two halves: the
// entry with the set-up and the pre-passes (bnbheu_rounding.cpp) and the
// row-driven rounding with the repair passes (bnbheu_round_rows.cpp).
#pragma once

#include <cstdint>
#include <vector>

struct BnbState;
struct QuorvModel;

struct BnbheuRounding {
  BnbState* state = nullptr;
  QuorvModel* model = nullptr;
  int32_t n = 0;                  // columns
  int32_t m = 0;                  // rows of the LP copy; entries in rows beyond are skipped
  double tol = 0.0;               // row tolerance
  double sense = 1.0;             // +1 minimise, -1 maximise
  double* x = nullptr;            // the LP point, changed in place
  double* rc = nullptr;           // its reduced costs, changed in place
  const double* lower = nullptr;  // current column bounds
  const double* upper = nullptr;
  const double* rhs = nullptr;
  const double* cost = nullptr;
  const int16_t* cls = nullptr;        // column classes
  const int32_t* row_sense = nullptr;  // 1 L, -1 G, 0 E, -2 free
  const int32_t* col_to_int = nullptr;
  // The working model's column-wise matrix.
  const int32_t* col_start = nullptr;
  const int32_t* col_len = nullptr;  // null: up to the next start
  const int32_t* row_index = nullptr;
  const double* value = nullptr;
  // Per row, its integer columns in rounding order.
  std::vector<int32_t> row_int_start;
  std::vector<int32_t> row_int_cols;
  // The free columns: integer ones first, then continuous ones.
  std::vector<int32_t> free_list;
  int32_t nfree = 0;
  int32_t nint_free = 0;
  double max_frac = 0.0;
  int32_t n_class3 = 0, n_class4 = 0, n_class12 = 0;
  // The new point (scores before it is used as the point), and per row the
  // slack (s) and the ranges U and L.
  std::vector<double> D, S, U, L;
  std::vector<int32_t> queue, queued, row_pos;
  int32_t head = 0, tail = -1;
  bool feasible = true;

  int32_t col_end(int32_t j) const {
    return col_start[j] + (col_len != nullptr ? col_len[j] : col_start[j + 1] - col_start[j]);
  }
  int32_t row_int_count(int32_t i) const { return row_int_start[i + 1] - row_int_start[i]; }
  bool is_int(int32_t j) const { return col_to_int[j] >= 0; }
  bool fixed(int32_t j) const { return lower[j] == upper[j]; }
};

// A slack v of row i breaks it (free rows never break).
bool bnbheu_row_violated(const BnbheuRounding& w, int32_t i, double v);

// The step pass over the integer columns in order: while they are
// fractional and of class 3 or 4 (the first fractional column of another
// class ends the collection), and when at least two were collected, each is
// stepped where its rows allow, largest distance first. True when it ran.
bool bnbheu_step_pass(BnbheuRounding& w);
// The need measures of an unrounded integer column k over its rows' ranges:
// 1 to round it up, 0 down, -1 when its rows ask for neither yet.
int bnbheu_need_direction(const BnbheuRounding& w, int32_t k);
// Builds the point D (the row-driven rounding and the fill), then runs the
// final phase. 1 when x now holds an integral point that keeps every row.
int bnbheu_round_rows(BnbheuRounding& w);
// The final phase alone on D: repair passes, objective push and checks.
int bnbheu_rounding_final(BnbheuRounding& w);
