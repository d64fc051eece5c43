// The cut table and its look-ups.
#include "bnb/cuts/divbandb_cut_families.h"

#include <cstring>
#include <iterator>

#include "bnb/cuts/divbandb_disaggregation_pass.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_separation_stages.h"
#include "bnb/cuts/divbandb_tree_cut_pass.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Score factor of the two flow cover rows of a row entry's turn, about 0.833, so lower than the
// 1.0 of the integer-row turns beside them and the 1.3 of the flow paths.
constexpr double kFlowFactor = 1.0 / 1.2;

// Within a stage the rows run from the top. The integer-row family of the
// implication builder has two turns (mode 2 before the coefficient families,
// mode 1 after them) and so two rows. The rows of the tags filed outside the
// stages close the table.
constexpr CutFamilyRow kCutFamilies[] = {
    // name, bit, stage, run, tag, pool code, score factor, counter, basis counter, code, rules
    {"GUB covers", MIPCUT_GUB, CUT_STAGE_STRUCTURE, divbandb_run_gub_covers, CUT_TAG_GUB, 1, 1.0,
     -1, -1, 0, CUT_RULE_NEEDS_KNAPSACK_ROWS | CUT_RULE_COUNTS_GUB_COVERS},
    {"cliques", MIPCUT_GUB, CUT_STAGE_STRUCTURE, divbandb_run_cliques, CUT_TAG_CLIQUE, 1, 1.0, -1,
     -1, 0, CUT_RULE_COUNTS_CLIQUES | CUT_RULE_ENDS_STAGE_ALONE},
    {"dominance", 0, CUT_STAGE_STRUCTURE, divbandb_run_wh, CUT_TAG_WH, 20, 1.0, -1, -1, 0, 0},

    {"one-binary rows", MIPCUT_DISAGG, CUT_STAGE_ROW_A, divbandb_run_onebin_row, CUT_TAG_ONEBIN, 14,
     1.0, -1, -1, 0, 0},
    {"binary rows", MIPCUT_PLANT, CUT_STAGE_ROW_A, divbandb_run_binary_row, CUT_TAG_BINROW, 15, 1.0,
     -1, -1, 0, 0},
    {"plant location", MIPCUT_PLANT, CUT_STAGE_ROW_A, divbandb_run_plant_location, CUT_TAG_PLANLOC,
     4, 1.0, -1, -1, 0, 0},
    {"row candidates", 0, CUT_STAGE_ROW_A, divbandb_run_row_candidates, nullptr, 0, 1.0, -1, -1,
     0, 0},

    {"disaggregation rows", MIPCUT_DISAGG, CUT_STAGE_AFTER_ROWS, divbandb_run_disaggregation_rows,
     CUT_TAG_DISAGG, 5, 1.0, -1, -1, 0, CUT_RULE_AFTER_FRUITFUL_PASS},
    {"disaggregation columns", MIPCUT_DISAGG, CUT_STAGE_AFTER_ROWS,
     divbandb_run_disaggregation_columns, CUT_TAG_DISAGG, 5, 1.0, -1, -1, 0,
     CUT_RULE_AFTER_FRUITFUL_PASS | CUT_RULE_CLEARS_COLUMN_MARKS},

    {"flow paths", MIPCUT_FLOW, CUT_STAGE_PATHS, divbandb_run_flow_paths, CUT_TAG_FLOP, 7, 1.3,
     CUTF_PFLOW, -1, 0, CUT_RULE_FIRST_ROUND_ONLY},

    {"one-binary rows", MIPCUT_DISAGG, CUT_STAGE_ROW_B, divbandb_run_onebin_row, CUT_TAG_ONEBIN, 14,
     1.0, -1, -1, 0, CUT_RULE_FIRST_ROUND_ONLY},
    {"row entry", 0, CUT_STAGE_ROW_B, divbandb_run_row_entry, nullptr, 0, 1.0, -1, -1, 0,
     CUT_RULE_FIRST_ROUND_ONLY},
    {"aggregation", MIPCUT_KNAPSACK | MIPCUT_GOMORY, CUT_STAGE_ROW_B, divbandb_run_aggregation,
     nullptr, 0, 1.0, -1, -1, 0, 0},

    {"knapsack cover", MIPCUT_LIFT, CUT_STAGE_ROW_AS_GIVEN, divbandb_run_knapsack_cover,
     CUT_TAG_COV, 13, 1.3, CUTF_COVER, CUTF_COVER_BASIS, 0, 0},

    {"lifted cover", MIPCUT_LIFT, CUT_STAGE_INTEGER_ROW, divbandb_build_lifted_cover, CUT_TAG_LIFT,
     3, 1.3, CUTF_LIFT, CUTF_LIFT_BASIS, INTROW_LIFT, CUT_RULE_ALL_BINARY | CUT_RULE_FINISH},
    {"lattice", MIPCUT_LATTICE, CUT_STAGE_INTEGER_ROW, divbandb_build_lattice, CUT_TAG_LATC, 0, 1.0,
     CUTF_LATTICE, -1, INTROW_LATC, CUT_RULE_MODE_NONZERO | CUT_RULE_NO_DIRECTION},
    {"rounding", MIPCUT_GOMORY, CUT_STAGE_INTEGER_ROW, divbandb_build_rounding, CUT_TAG_GMRY, 7,
     1.4, CUTF_MIR, CUTF_GOMORY, INTROW_GMRY, CUT_RULE_SETS_STRONG},
    {"implication, strong turn", MIPCUT_IMPLICATION, CUT_STAGE_INTEGER_ROW,
     divbandb_build_implication, CUT_TAG_MIGC, 12, 0.0, CUTF_DISJUN, CUTF_DISJUN_BASIS, INTROW_MIGC,
     CUT_RULE_MODE_TWO | CUT_RULE_UNLESS_STRONG | CUT_RULE_SETS_STRONG},
    {"coefficient reduction", MIPCUT_COEF, CUT_STAGE_INTEGER_ROW,
     divbandb_build_coefficient_reduction, CUT_TAG_COFR, 8, 1.3, CUTF_COEF, CUTF_COEF_BASIS,
     INTROW_COFR, CUT_RULE_UNLESS_STRONG_STOP | CUT_RULE_FINISH},
    {"gcd", MIPCUT_GCD, CUT_STAGE_INTEGER_ROW, divbandb_build_gcd, CUT_TAG_GCDC, 9, 1.3, CUTF_GCD,
     CUTF_GCD_BASIS, INTROW_GCDC, CUT_RULE_UNLESS_STRONG_STOP | CUT_RULE_FINISH},
    {"implication, late turn", MIPCUT_IMPLICATION, CUT_STAGE_INTEGER_ROW,
     divbandb_build_implication, CUT_TAG_MIGC, 12, 0.0, CUTF_DISJUN, CUTF_DISJUN_BASIS, INTROW_MIGC,
     CUT_RULE_MODE_ONE | CUT_RULE_UNLESS_GOOD_FOUND},

    // A row entry's turn: the integer-row dispatcher on the row, the flow
    // covers, and the dispatcher again on the row rewritten with bounds.
    {"integer rows", 0, CUT_STAGE_ROW_ENTRY, divbandb_run_entry_integer_row, nullptr, 0, 1.0, -1,
     -1, 0, CUT_RULE_INTEGER_TURN},
    {"flow cover", MIPCUT_FLOW, CUT_STAGE_ROW_ENTRY, divbandb_run_entry_flow_cover, CUT_TAG_FLOW, 2,
     kFlowFactor, CUTF_FLOW, CUTF_FLOW_BASIS, 0, CUT_RULE_FLOW_TURN | CUT_RULE_MARKS_FLOW},
    {"knapsack flow cover", MIPCUT_FLOW, CUT_STAGE_ROW_ENTRY, divbandb_run_entry_knapsack_flow_cover,
     CUT_TAG_FLOS, 2, kFlowFactor, CUTF_FLOS, CUTF_FLOS_BASIS, 0,
     CUT_RULE_FLOW_TURN | CUT_RULE_KNAPSACK_FLOW_TURN | CUT_RULE_UNLESS_FLOW},
    {"integer rows, rewritten", 0, CUT_STAGE_ROW_ENTRY, divbandb_run_entry_rewritten_row, nullptr,
     0, 1.0, -1, -1, 0, CUT_RULE_REWRITE_TURN},

    // The root's plant-location and disaggregation pass, over the listed rows.
    {"root plant-location rows", MIPCUT_PLANT, CUT_STAGE_ROOT_ROWS,
     divbandb_root_plant_location_rows, CUT_TAG_PLANLOC, 4, 1.0, -1, -1, 0, 0},
    {"root disaggregation rows", MIPCUT_DISAGG, CUT_STAGE_ROOT_ROWS,
     divbandb_root_disaggregation_rows, CUT_TAG_DISAGG, 5, 1.0, -1, -1, 0, 0},
    {"root mixed rows", MIPCUT_DISAGG, CUT_STAGE_ROOT_ROWS, divbandb_root_mixed_rows,
     CUT_TAG_ONEBIN, 14, 1.0, -1, -1, 0, 0},

    // The node row families, over the listed rows under the tree's bounds.
    {"node plant-location rows", MIPCUT_PLANT, CUT_STAGE_NODE_ROWS,
     divbandb_node_plant_location_rows, CUT_TAG_PLANLOC, 4, 1.0, -1, -1, 0, 0},
    {"node disaggregation rows", MIPCUT_DISAGG, CUT_STAGE_NODE_ROWS,
     divbandb_node_disaggregation_rows, CUT_TAG_DISAGG, 5, 1.0, -1, -1, 0,
     CUT_RULE_COUNTS_DISAGG},
    {"node mixed rows", MIPCUT_DISAGG, CUT_STAGE_NODE_ROWS, divbandb_node_mixed_rows,
     CUT_TAG_ONEBIN, 14, 1.0, -1, -1, 0, CUT_RULE_COUNTS_DISAGG},
    {"node disaggregation columns", MIPCUT_DISAGG, CUT_STAGE_NODE_ROWS,
     divbandb_node_disaggregation_columns, CUT_TAG_DISAGG, 5, 1.0, -1, -1, 0,
     CUT_RULE_COUNTS_DISAGG},

    // The cheap node pass, after the pool's violated cuts came back.
    {"cheap row families", MIPCUT_PLANT | MIPCUT_DISAGG, CUT_STAGE_NODE_CHEAP,
     divbandb_cheap_row_families, nullptr, 0, 1.0, -1, -1, 0, CUT_RULE_BELOW_ROW_LIMIT},
    {"cheap cliques", MIPCUT_GUB, CUT_STAGE_NODE_CHEAP, divbandb_cheap_cliques, nullptr, 0, 1.0,
     -1, -1, 0, CUT_RULE_BELOW_ROW_LIMIT | CUT_RULE_UNLESS_CHANGED},
    {"cheap objective cuts", 0, CUT_STAGE_NODE_CHEAP, divbandb_cheap_objective_cuts, nullptr, 0,
     1.0, -1, -1, 0, CUT_RULE_UNLESS_ADDED},

    // A node cut pass whose loop filed no cut.
    {"node objective cuts", 0, CUT_STAGE_NODE_AFTER_LOOP, divbandb_node_objective_cuts, nullptr,
     0, 1.0, -1, -1, 0, 0},

    // Filed by the tableau cuts, the tree passes, the
    // objective cuts, branching and the heuristics.
    {"clique implications", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_CLIQUE2, 1, 1.0, -1, -1, 0, 0},
    {"tableau rounding up", MIPCUT_TABLEAU, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_GMRY_RU, 7, 1.0,
     -1, -1, 0, 0},
    {"tableau rounding down", MIPCUT_TABLEAU, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_GMRY_RD, 7, 1.0,
     -1, -1, 0, 0},
    {"objective cut", MIPCUT_OBJECTIVE, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_OBJCUT,
     CUT_POOL_OBJECTIVE, 1.0, -1, -1, 0, 0},
    {"branching objective", MIPCUT_OBJECTIVE, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_BOBJ,
     CUT_POOL_OBJECTIVE, 1.0, -1, -1, 0, 0},
    {"objective groups", MIPCUT_OBJECTIVE, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_OBJCUT2,
     CUT_POOL_OBJECTIVE, 1.0, -1, -1, 0, 0},
    {"branch rows", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_BRANCH, 16, 1.0, -1, -1, 0, 0},
    {"strong branching", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_SB, 17, 1.0, -1, -1, 0, 0},
    {"heuristic rows", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_HEU, 18, 1.0, -1, -1, 0, 0},
    {"cardinality", MIPCUT_CARDINALITY, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_CARD, 19, 1.0, -1, -1,
     0, 0},
    {"enumeration rows", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_ENUM, 19, 1.0, -1, -1, 0, 0},
    {"objective levels", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_OBJ, 0, 1.0, -1, -1, 0, 0},
    // Types the pool knows that no code files under today.
    {"flow cover type", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_FLOWC, 2, 1.0, -1, -1, 0, 0},
    {"knapsack cover type", 0, CUT_STAGE_ELSEWHERE, nullptr, CUT_TAG_KCOVER, 13, 1.0, -1, -1, 0, 0},
};

// The count comes from the array, so a row added to the table needs no second edit. Its place does
// matter: it sets the turn within the stage and which row a look-up meets first. Rows that share a
// tag, such as the five with CUT_TAG_DISAGG, agree in pool code, score factor and counters, and
// the look-up by tag depends on that: a new row under an old tag should repeat those values, or be
// found only by its stage.
constexpr CutFamilyTable kDefault{kCutFamilies, static_cast<int32_t>(std::size(kCutFamilies))};

// The table in force, one per thread. A thread starts with the built-in table whatever the others
// use, so a replacement has to be set in each thread that is to work with it. Only the row pointer
// and the count are held here, not the rows.
thread_local CutFamilyTable g_table = kDefault;

}  // namespace

// Returns the pointer and count by value. A caller that keeps the result goes on seeing the same
// rows after this thread switches tables.
CutFamilyTable divbandb_cut_family_table() { return g_table; }

// Independent of the table in force, so a replacement can be built from the built-in rows even
// while another one is set.
CutFamilyTable divbandb_default_cut_family_table() { return kDefault; }

// Sets the table for the calling thread and returns the one it replaces, so that a caller can put
// it back by passing the result in again; nested replacements must be undone in reverse order. The
// rows are not copied: they have to stay alive and in place while the table is set, and as long as
// a row pointer from the look-ups is in use.
CutFamilyTable divbandb_use_cut_family_table(CutFamilyTable table) {
  const CutFamilyTable before = g_table;
  // A table without rows means the built-in one, so g_table.rows is never null and the look-ups
  // need no test for it. The count is taken as given and must not exceed the rows there are.
  g_table = table.rows != nullptr ? table : kDefault;
  return before;
}

// Finds the first row with this tag, from the top. Where several rows share it, stage, run
// function and rules are those of the first: CUT_TAG_PLANLOC gives the row of CUT_STAGE_ROW_A, not
// the root or node row. Use the result for what belongs to the cut type, such as pool code or
// counters. The run function is null for the built-in rows of CUT_STAGE_ELSEWHERE, for example
// CUT_TAG_BRANCH, so test it before a call.
const CutFamilyRow* divbandb_cut_family_by_tag(const char* tag) {
  // A null tag finds nothing, although the table has rows with a null tag: those stand for
  // dispatchers and passes that have no single cut type.
  if (tag == nullptr) return nullptr;
  // Rows without a tag are skipped first, since strcmp must not be given a null pointer. The text
  // is compared and not the address, so a tag held in another buffer matches too, but only as a
  // whole: "CLIQUE" does not find the row of "CLIQUE2".
  for (int32_t i = 0; i < g_table.count; ++i)
    if (g_table.rows[i].tag != nullptr && std::strcmp(g_table.rows[i].tag, tag) == 0)
      return &g_table.rows[i];
  // An unknown tag gives null, which the caller has to test for. With a replacement table this can
  // also happen to a tag that the built-in table holds.
  return nullptr;
}

// Finds the integer-row family with this code. INTROW_MIGC stands in two rows, and the strong turn
// is returned because it comes first; the late turn has the same builder, tag, pool code and
// counters and differs in its rules, so the rules of a turn cannot be read through this look-up.
const CutFamilyRow* divbandb_cut_family_by_code(int32_t code) {
  // The stage is tested as well because the built-in rows of the other stages all carry code 0:
  // without the test, a look-up of 0 would answer with the GUB covers at the top of the table.
  for (int32_t i = 0; i < g_table.count; ++i)
    if (g_table.rows[i].stage == CUT_STAGE_INTEGER_ROW && g_table.rows[i].code == code)
      return &g_table.rows[i];
  return nullptr;
}
