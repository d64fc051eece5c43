// The linear program of a kit task and the solutions the kit's optimizer
// hands back, in the kit's own terms: bound keys per row and column, the
// matrix by columns, and per solution the status keys, activities, values,
// duals and bound duals.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// The interior-point method's infinity: IEEE's, for the side of a bound a
// key leaves out and for the start of a smallest magnitude (the library's
// 1e30 would be a number to the method's arithmetic).
constexpr double IPM_INFINITY = std::numeric_limits<double>::infinity();

// Bound keys of rows and columns.
constexpr int KIT_BK_LO = 0;  // lower bound only
constexpr int KIT_BK_UP = 1;  // upper bound only
constexpr int KIT_BK_FX = 2;  // fixed
constexpr int KIT_BK_FR = 3;  // free
constexpr int KIT_BK_RA = 4;  // both bounds

// Status keys of a solution.
constexpr int KIT_SK_UNK = 0;
constexpr int KIT_SK_BAS = 1;
constexpr int KIT_SK_SUPBAS = 2;
constexpr int KIT_SK_LOW = 3;
constexpr int KIT_SK_UPR = 4;
constexpr int KIT_SK_FIX = 5;

// Solution statuses.
constexpr int KIT_SOLSTA_UNKNOWN = 0;
constexpr int KIT_SOLSTA_OPTIMAL = 1;
constexpr int KIT_SOLSTA_PRIM_INFEAS_CER = 5;
constexpr int KIT_SOLSTA_DUAL_INFEAS_CER = 6;
constexpr int KIT_SOLSTA_NEAR_OPTIMAL = 8;

// Problem statuses.
constexpr int KIT_PROSTA_UNKNOWN = 0;
constexpr int KIT_PROSTA_PRIM_AND_DUAL_FEAS = 1;
constexpr int KIT_PROSTA_PRIM_INFEAS = 4;
constexpr int KIT_PROSTA_DUAL_INFEAS = 5;
constexpr int KIT_PROSTA_PRIM_AND_DUAL_INFEAS = 6;

// Which solution: the interior one, or the basic one after basis
// identification.
constexpr int KIT_SOL_ITR = 0;
constexpr int KIT_SOL_BAS = 1;

struct KitLp {
  int32_t numRows = 0;
  int32_t numCols = 0;
  int32_t sense = 0;  // 0 minimize, 1 maximize
  std::vector<double> c;
  double cfix = 0.0;
  std::vector<int64_t> colBegin;  // numCols + 1 positions into rowIdx/val
  std::vector<int32_t> rowIdx;
  std::vector<double> val;
  std::vector<int32_t> rowKey;
  std::vector<double> rowLo;
  std::vector<double> rowUp;
  std::vector<int32_t> colKey;
  std::vector<double> colLo;
  std::vector<double> colUp;
};

struct KitSolution {
  bool defined = false;
  int32_t prosta = KIT_PROSTA_UNKNOWN;
  int32_t solsta = KIT_SOLSTA_UNKNOWN;
  std::vector<int32_t> skc;  // row status keys
  std::vector<int32_t> skx;  // column status keys
  std::vector<double> xc;    // row activities
  std::vector<double> xx;    // column values
  std::vector<double> y;     // row duals
  std::vector<double> slc;   // lower-bound duals of the rows
  std::vector<double> suc;   // upper-bound duals of the rows
  std::vector<double> slx;   // lower-bound duals of the columns
  std::vector<double> sux;   // upper-bound duals of the columns
  std::vector<double> snx;   // cone duals of the columns (zero outside cones)
  double pobj = 0.0;
  double dobj = 0.0;
  double pfeas = 0.0;  // largest violation of a row or column bound
  double dfeas = 0.0;  // largest violation of the dual constraints

  void resize(int32_t m, int32_t n);
};
