// The cut table: one row per cut family the separation stages, the
// integer-row dispatcher and the row entries run, in the order they run
// them, and one row per tag that other code files cuts under. A row names
// the family, its switch bit in the cut level word, the stage that runs it,
// its function and the tag its cuts are filed under, with the tag's pool
// code, score factor and counters. Drivers walk the rows of their stage from the top: the order of
// the rows is the order of the runs.
#pragma once

#include <cstdint>

struct BnbState;
struct CutStageState;
struct IntRowCall;
struct NodePassCall;
struct NodeRowsCall;
struct RootRowsCall;
struct RowEntryCall;
struct SeparationStageArgs;

// The tags, one spelling each: the table's rows and the code that files
// under a tag or tests for it use these.
inline constexpr char CUT_TAG_GUB[] = "GUB";
inline constexpr char CUT_TAG_CLIQUE[] = "CLIQUE";
inline constexpr char CUT_TAG_CLIQUE2[] = "CLIQUE2";
inline constexpr char CUT_TAG_WH[] = "WH";
inline constexpr char CUT_TAG_ONEBIN[] = "ONEBIN";
inline constexpr char CUT_TAG_BINROW[] = "BINROW";
inline constexpr char CUT_TAG_PLANLOC[] = "PLANLOC";
inline constexpr char CUT_TAG_DISAGG[] = "DISAGG";
inline constexpr char CUT_TAG_FLOP[] = "FLOP";
inline constexpr char CUT_TAG_COV[] = "COV";
inline constexpr char CUT_TAG_LIFT[] = "LIFT";
inline constexpr char CUT_TAG_LATC[] = "LATC";
inline constexpr char CUT_TAG_GMRY[] = "GMRY";
inline constexpr char CUT_TAG_MIGC[] = "MIGC";
inline constexpr char CUT_TAG_COFR[] = "COFR";
inline constexpr char CUT_TAG_GCDC[] = "GCDC";
inline constexpr char CUT_TAG_FLOW[] = "FLOW";
inline constexpr char CUT_TAG_FLOS[] = "FLOS";
inline constexpr char CUT_TAG_GMRY_RU[] = "GMRY RU";
inline constexpr char CUT_TAG_GMRY_RD[] = "GMRY RD";
inline constexpr char CUT_TAG_OBJCUT[] = "OBJCUT";
inline constexpr char CUT_TAG_BOBJ[] = "BOBJ";
inline constexpr char CUT_TAG_OBJCUT2[] = "OBJCUT2";
inline constexpr char CUT_TAG_BRANCH[] = "BRANCH";
inline constexpr char CUT_TAG_SB[] = "SB";
inline constexpr char CUT_TAG_HEU[] = "HEU";
inline constexpr char CUT_TAG_CARD[] = "CARD";
inline constexpr char CUT_TAG_ENUM[] = "ENUM";
inline constexpr char CUT_TAG_OBJ[] = "OBJ";
inline constexpr char CUT_TAG_FLOWC[] = "FLOWC";
inline constexpr char CUT_TAG_KCOVER[] = "KCOVER";

// The pool's type code of the objective cuts and bound rows, which the
// propagation over the pool passes over.
constexpr uint8_t CUT_POOL_OBJECTIVE = 10;

// Where a row's family runs.
enum CutStage : int32_t {
  CUT_STAGE_ELSEWHERE = 0,  // filed by code outside the stages: the tag alone
  CUT_STAGE_STRUCTURE,      // stage A, once per call, before its row walk
  CUT_STAGE_ROW_A,          // stage A, on each row of its walk until one files
  CUT_STAGE_AFTER_ROWS,     // stage A, after its row walk
  CUT_STAGE_PATHS,          // stage B, once per call, before its row walk
  CUT_STAGE_ROW_B,          // stage B, on each row of its walk until one files
  CUT_STAGE_ROW_AS_GIVEN,   // the integer-row dispatcher, on the row as given
  CUT_STAGE_INTEGER_ROW,    // the integer-row dispatcher, on the row in range form
  CUT_STAGE_ROW_ENTRY,      // the row entries, on each turn over one row
  CUT_STAGE_ROOT_ROWS,      // the root's plant-location and disaggregation pass, once
  CUT_STAGE_NODE_ROWS,      // the node row families, once per call
  CUT_STAGE_NODE_CHEAP,     // the cheap node pass, after the pool's cuts came back
  CUT_STAGE_NODE_AFTER_LOOP,  // a node cut pass whose loop filed no cut
};

// What a family's run tells its driver.
enum CutRunResult : int32_t {
  CUT_RUN_NOTHING = 0,  // not due, or nothing taken: the driver goes on
  CUT_RUN_TAKEN = 1,    // a cut filed (stages) or taken by the holder (dispatcher)
  CUT_RUN_ERROR = -1,   // the error code is in the call: the stage stops
};

// Rules the drivers apply around a row's run.
enum CutRowRule : uint32_t {
  // Structure stage.
  CUT_RULE_NEEDS_KNAPSACK_ROWS = 1u << 0,  // only while the pass has knapsack rows, room,
                                           // no repeat, no fruitless previous pass and
                                           // GUB covers are allowed
  CUT_RULE_COUNTS_GUB_COVERS = 1u << 1,    // its count is the GUB cover count of the row walk
  CUT_RULE_COUNTS_CLIQUES = 1u << 2,       // its count is the clique cut count of the row walk
  CUT_RULE_ENDS_STAGE_ALONE = 1u << 3,     // the stage ends after it when the cut level holds
                                           // its bit alone
  // Stage A after the rows.
  CUT_RULE_AFTER_FRUITFUL_PASS = 1u << 4,  // not after a pass that found nothing
  CUT_RULE_CLEARS_COLUMN_MARKS = 1u << 5,  // the columns' used-in-cut marks go after it
  // Stage B.
  CUT_RULE_FIRST_ROUND_ONLY = 1u << 6,     // not in the repeat rounds
  // Integer-row dispatcher.
  CUT_RULE_FINISH = 1u << 8,               // the finisher runs before scoring
  CUT_RULE_ALL_BINARY = 1u << 9,           // every entry a binary of range 1
  CUT_RULE_MODE_NONZERO = 1u << 10,        // not in mode 0
  CUT_RULE_MODE_ONE = 1u << 11,            // mode 1 only
  CUT_RULE_MODE_TWO = 1u << 12,            // mode 2 only
  CUT_RULE_NO_DIRECTION = 1u << 13,        // runs with direction 0
  CUT_RULE_SETS_STRONG = 1u << 14,         // a taken cut counts as strong
  CUT_RULE_UNLESS_STRONG = 1u << 15,       // not once a strong cut was taken
  CUT_RULE_UNLESS_STRONG_STOP = 1u << 16,  // not once a strong cut was taken when the
                                           // caller stops after strong cuts
  CUT_RULE_UNLESS_GOOD_FOUND = 1u << 17,   // not once a cut was taken and the last run's
                                           // violation is at least 0.5
  // Row entries. A turn rule runs the row only in the turns whose call
  // offers it (RowEntryCall::turns).
  CUT_RULE_INTEGER_TURN = 1u << 18,        // the turn is given to the integer-row families
  CUT_RULE_FLOW_TURN = 1u << 19,           // the turn is given to the flow families
  CUT_RULE_KNAPSACK_FLOW_TURN = 1u << 20,  // the turn is given to the knapsack flow cover
  CUT_RULE_REWRITE_TURN = 1u << 21,        // the turn takes the row rewritten with bounds
  CUT_RULE_MARKS_FLOW = 1u << 22,          // a taken cut marks the turn's flow found
  CUT_RULE_UNLESS_FLOW = 1u << 23,         // not once the turn's flow was found
  // Node row families.
  CUT_RULE_COUNTS_DISAGG = 1u << 24,       // its cuts count as the call's disaggregation cuts
  // Cheap node pass.
  CUT_RULE_BELOW_ROW_LIMIT = 1u << 25,     // only while the rows and the pool's cuts stay
                                           // below the state's row limit
  CUT_RULE_UNLESS_CHANGED = 1u << 26,      // not once the pass changed the LP
  CUT_RULE_UNLESS_ADDED = 1u << 27,        // not once the pass added a cut
};

// The turn rules of the row entries.
inline constexpr uint32_t CUT_RULE_TURNS = CUT_RULE_INTEGER_TURN | CUT_RULE_FLOW_TURN |
                                           CUT_RULE_KNAPSACK_FLOW_TURN | CUT_RULE_REWRITE_TURN;

struct CutFamilyRow;

// The one call record of every family's run. The stages fill the stage
// part, the integer-row dispatcher the row part; the family reports its
// filed cuts through *added and found.
struct CutFamilyCall {
  const CutFamilyRow* row;    // the row being run: its tag, bit and rules
  // Stages.
  SeparationStageArgs* args;  // the pass: context, room, work arrays
  CutStageState* stage;       // what the stage's walk keeps between runs
  int32_t* added;             // cuts filed in the stage call
  int32_t lp_row;             // the row of the walk (-1 outside a walk)
  int32_t nnz;                // its unfixed entries, built in the args' work arrays
  int32_t row_class;
  int32_t repeat_index;       // stage B's round
  int32_t mode;
  // Integer-row dispatcher.
  IntRowCall* int_row;
  // Row entries.
  RowEntryCall* row_entry;
  // The root's disaggregation pass, the node row families, the node passes.
  RootRowsCall* root_rows;
  NodeRowsCall* node_rows;
  NodePassCall* node_pass;
  // Out.
  int32_t found;              // cuts filed by this run
  int error;                  // with CUT_RUN_ERROR
};

using CutFamilyRun = CutRunResult (*)(BnbState* state, CutFamilyCall* call);

struct CutFamilyRow {
  const char* name;
  int32_t bit;           // cut level bits that switch it on (any of them); 0: always
  CutStage stage;
  CutFamilyRun run;      // null for a tag-only row
  const char* tag;       // filed under; null when the family files its candidates' tags
  uint8_t pool_code;     // the pool's type code of the tag
  double score_factor;   // 0: by the cut's length
  int32_t counter;       // CutFamilyCounts counter of the counted filing, -1 none
  int32_t basis_counter; // counter of a cut from a tableau row, -1 none
  int32_t code;          // INTROW_* of an integer-row family, 0 otherwise
  uint32_t rules;        // CutRowRule bits
};

struct CutFamilyTable {
  const CutFamilyRow* rows;
  int32_t count;
};

// The table in force (the library's own unless a caller installed another).
CutFamilyTable divbandb_cut_family_table();
// The library's own table.
CutFamilyTable divbandb_default_cut_family_table();
// Installs a table for the calling thread (rows null: the library's own);
// returns the one before. Tests reorder or disable rows with it.
CutFamilyTable divbandb_use_cut_family_table(CutFamilyTable table);

// Whether a driver of the given stage runs the row under the cut level word:
// a row of that stage with a function, and its bit on (or none).
inline bool divbandb_cut_family_due(const CutFamilyRow& row, CutStage stage, int32_t cut_level) {
  return row.stage == stage && row.run != nullptr && (row.bit == 0 || (cut_level & row.bit) != 0);
}

// The first row of the table in force filing under tag; null for none (and
// for a null tag).
const CutFamilyRow* divbandb_cut_family_by_tag(const char* tag);
// The first integer-row row of the given INTROW_* code; null for none.
const CutFamilyRow* divbandb_cut_family_by_code(int32_t code);
