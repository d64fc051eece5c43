// The working state of one call of the elimination pass, shared by its
// steps (mipeli_pass.cpp, mipeli_candidates.cpp, mipeli_pivot.cpp,
// mipeli_fill.cpp, mipeli_apply.cpp). Fill entries live in a side store
// whose capacity is the spare room of the column-wise matrix, so that the
// merge at the end of the pass fits the matrix without growing it. Matrix
// entries never move during the pass: an entry that vanishes keeps its slot
// with the value 0 and every reader skips zeros, removed rows (row flag 4)
// and removed columns (negative live-row count).
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct BbLpData;
struct BbIpData;
struct MipParamBlock;

// Pass flags per column.
constexpr uint8_t ELI_IMPLIED_FREE = 0x02;
constexpr uint8_t ELI_TRIED = 0x04;
constexpr uint8_t ELI_ESTIMATE = 0x08;
constexpr uint8_t ELI_REJECTED = 0x10;

// Row flags the pass sets for itself and clears before it returns.
constexpr int16_t ELI_ROW_LISTED = 0x08;   // in the two-entry-row list
constexpr int16_t ELI_ROW_TOUCHED = 0x800; // fill estimates of its columns are stale

// A sparse vector over rows (column vectors) or columns (row vectors): a
// dense position map (0 absent, k + 1 the k-th entry), the indices, the
// values and where each entry lives (a matrix slot of the column-wise copy,
// or ~e for fill entry e).
struct EliVector {
  int32_t* pos;
  int32_t* idx;
  double* val;
  int32_t* loc;
  int32_t count;
};

// The activity sums of one row over all its live entries: the least and
// the largest activity over the finite bounds, the number of terms with an
// infinite bound on each side, the sum of the terms' sizes and the number
// of entries. `ok` is cleared wherever an entry of the row or a bound of
// one of its columns changes.
struct EliRowSums {
  double minf, maxf, mag;
  int32_t mininf, maxinf, len;
  uint8_t ok;
};

struct EliPass {
  MipPresolveWork* w;
  BbLpData* lp;
  BbIpData* ip;
  double* lower;
  double* upper;
  double* cost;
  double* rhs;
  int32_t* nrows;
  const MipParamBlock* mip;
  PresolveRecord* record;
  PresolveCounts* counts;
  const int32_t* loop_mark;  // per row, read by the pivot choice; may be absent
  const uint8_t* imark;      // implied-integer marks; may be absent
  int allow_vub;
  int32_t n, m;
  // Fill store: entry e is (frow[e], fcol[e], fval[e]), chained per row
  // (fnext_row) and per column (fnext_col) from rhead / chead.
  int32_t fcap, fused;
  int32_t* frow;
  int32_t* fcol;
  int32_t* fnext_row;
  int32_t* fnext_col;
  double* fval;
  int32_t* rhead;
  int32_t* chead;
  // Row-wise slot -> column-wise slot of the same entry.
  int32_t* xref;
  uint8_t* pflag;
  int32_t* estimate;
  int32_t* score;
  int32_t* cand;
  double* rowmax;
  int32_t* dlist;
  int32_t dcount;
  EliRowSums* sums;  // per row: the pivot choice's screen of implied bounds
  EliVector A;  // the column being eliminated, by row
  EliVector B;  // the pivot row, by column
  EliVector C;  // another column, by row
  int32_t elims;
  int32_t* infeasible;
  int32_t singles[100];
  int32_t nsingles;
};

struct LMatrix;
// Moves every column's entries towards the end so that column j has extra[j]
// free slots (index 0, value 0) in front of its entries; the caller made
// sure that the matrix's free tail holds them all.
void mipeli_open_front_slots(LMatrix* cm, int32_t n, const int32_t* extra);

// Shared reading and bookkeeping (mipeli_pass.cpp).
void mipeli_clear_vector(EliVector* v);
void mipeli_load_column(EliPass* p, int32_t j, EliVector* v);
void mipeli_load_row(EliPass* p, int32_t i, EliVector* v);
// The live length of row i when it is at most cap, else cap + 1: the count
// stops there, so that telling short rows apart never walks a long row
// whole.
int32_t mipeli_row_length_at_most(EliPass* p, int32_t i, int32_t cap);
bool mipeli_integer_like(const EliPass* p, int32_t j);
int32_t mipeli_int_index(const EliPass* p, int32_t j);
void mipeli_bound_flags(const EliPass* p, int32_t j, int* lf, int* uf);
void mipeli_mark_stale(BbLpData* lp, int32_t i);
bool mipeli_quadratic_column(const EliPass* p, int32_t j);
bool mipeli_quadratic_row(const EliPass* p, int32_t i);
// Rows whose entries or column bounds change: their sums go stale.
void mipeli_rows_changed(EliPass* p, const EliVector& rows);
// Moves column k to bounds [l, u] (integer bounds too for an integer k) and
// its rows' activity sums with it; column k must be loaded in p->C.
void mipeli_set_bounds(EliPass* p, int32_t k, double l, double u);
// Removes a column whose bounds are equal with its undo record; its live
// entries are read into p->C. 1, or 0 when the record cannot grow.
int mipeli_fix_column(EliPass* p, int32_t k);

// The steps.
// Answers of the pivot-row choice.
constexpr int ELI_PIVOT_FAILED = -3;      // an undo record could not be pushed
constexpr int ELI_PIVOT_INFEASIBLE = -1;  // the rows that fix the column cannot hold
constexpr int ELI_PIVOT_NONE = 0;         // no pivot row: the column stays
constexpr int ELI_PIVOT_FOUND = 1;        // *pivot_row is the pivot row
constexpr int ELI_PIVOT_FIXED = 2;        // the rows fixed the column, which left
int mipeli_choose_pivot_row(EliPass* p, int32_t j, int32_t len_bound, int32_t prod_bound,
                            double t_rel, int32_t* pivot_row, int32_t* implied_free,
                            int32_t* pivot_len);
int mipeli_test_fill(EliPass* p, int32_t r, int32_t j, double a, int32_t* fill,
                     int32_t* needed);
int mipeli_integrality_test(EliPass* p, int32_t r, int32_t j, double a, int doubleton_mode);
PassResult mipeli_apply_elimination(EliPass* p, int32_t j, int32_t r, double a, int32_t* fixed,
                                    int32_t* nfixed);
PassResult mipeli_process_singleton_row(EliPass* p, int32_t i);
// Answers of the two walks over the candidates and the two-entry equality
// rows.
constexpr int ELI_WALK_FAILED = -3;          // an undo record could not be pushed
constexpr int ELI_WALK_FAILED_CHANGED = -2;  // the same after the walk changed the copy
constexpr int ELI_WALK_UNCHANGED = 0;
constexpr int ELI_WALK_CHANGED = 1;
constexpr int ELI_WALK_NO_ROOM_CHANGED = 2;  // the fill room ran out after a change
constexpr int ELI_WALK_NO_ROOM = 3;          // the fill room ran out before any change
int mipeli_eliminate_candidates(EliPass* p, const int32_t* list, int32_t count, int32_t v,
                                int32_t f);
int mipeli_eliminate_doubleton_rows(EliPass* p, int32_t f);
