// Aggregation of rows along continuous columns: from one LP row, continuous
// columns that sit strictly inside their bounds are eliminated one at a time
// through other rows, and the integer-row and flow cuts are tried on each
// aggregate, rewritten with bounds, and handed on at the end.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct LpColumnCoefs;
struct CutFamilyCounts;
struct CutWorkspace;
class RefusedRows;

// Results of divbandb_separate_aggregated_rows besides the one-row entry's.
constexpr int AGGREGATE_NOTHING = 0;
constexpr int AGGREGATE_WRITTEN_BACK = 1;

// Bit of CutWorkspace::row_agg_flags: aggregation from this row is not
// worth trying (its pivots are too long and every candidate failed).
constexpr uint8_t AGGFLAG_NOT_WORTH = 0x2;

// What one aggregation call reads and where it writes.
struct AggregationCall {
  CutWorkspace* ws;
  int32_t start_row;  // LP row the aggregate starts from, -1 for the caller's own row
  int32_t dir;        // +1: the aggregate is read as <=, -1 as >=
  // The start row's entries (structural columns); the aggregate is written
  // back here when the result is 1 (capacity entries at most).
  int32_t* index;
  double* coef;
  int32_t* nnz;
  int32_t capacity;
  double* rhs;
  double* x;
  const double* slacks;  // LP slack values (right-hand side less activity); may be null
  // Scratch, sized by divbandb_aggregation_scratch_sizes. The first n ints
  // and the last m doubles are 0 on entry and come back 0.
  double* dscratch;
  int32_t dscratch_len;
  int32_t* iscratch;
  int32_t iscratch_len;
  int32_t mode;              // 0 .. 7: how widely columns and rows are searched
  int32_t slack_permission;  // the path rows' slacks may be tracked
  int32_t* long_rows;        // set to 1 when rows were skipped for their length; may be null
  int32_t* path_count;       // the rows used, start row first; may be null
  int32_t* path;             // room for 1000 rows; may be null
  int32_t agg_limit;         // elimination steps (-1: the default of 6); 0 does nothing
  BestCutSlot* holder;
  int32_t max_row_len;
  int32_t restart;           // a repeat round: rows found not worth it are skipped
  double min_violation;
  int32_t cut_level;
  int32_t cut_limit;  // cuts the pool may still take
  int32_t* count;     // cuts filed
  CutFamilyCounts* counts;
  // The LP rows by column (divbandb_column_coefs.h), built from the rows as
  // they are now; null, or made for other rows: the call builds its own.
  const LpColumnCoefs* column_coefs;
  // Rows the integer-row families refused at this point; may be null.
  RefusedRows* refused;
};

// Scratch the aggregation needs for a model of n columns and m rows.
void divbandb_aggregation_scratch_sizes(int32_t n, int32_t m, int64_t* ints, int64_t* doubles);

// Returns 0 when nothing was done, 1 when the aggregate was written back
// into the call's row arrays, else the result of the one-row flow and
// integer entry the final aggregate went to (2: a cut was filed).
int divbandb_separate_aggregated_rows(BnbState* state, const AggregationCall& call);

// What a candidate row would do to the aggregate.
struct AggregationScore {
  int32_t fractional;  // fractional integer columns (and fractional binary bounds)
  int32_t integers;    // integer columns
  int32_t new_continuous;
  int32_t marked_change;
  double score;        // lower is better
};

// Scores LP row r for eliminating column pivot with multiplier mu (the
// aggregate less mu times the row). pos_map: 0 absent, p + 1 at position p
// of coef, -1 eliminated. Returns 0 when the row must not be used.
int divbandb_evaluate_aggregation(const BnbState* state, const CutWorkspace* ws, const double* x,
                                  const int32_t* pos_map, const double* coef, int32_t r,
                                  int32_t pivot, double mu, int32_t mode, int32_t tracking,
                                  int32_t dir, AggregationScore* out);
