// Cuts filed below the root stay in the pool for the rest of the search and
// come back wherever a point violates them, so they must hold for every
// node, not just the one that made them. The pool keeps no scope per cut.
// So a tree pass derives its cuts from the bounds of the search's start of
// the tree (every node lies inside them) and never from the node's, not
// even at the tree's first node, whose bounds the search narrows later: while
// the separators run, the state's column bounds, integer bounds, row
// activity sums and slack ranges are swapped for those bounds' values, and
// the net right-hand sides fold only the columns fixed there. The LP point
// stays the node's (it lies inside those bounds); the LP itself, the
// re-solves, heuristics and bound changes see the node's bounds.
#pragma once

#include <cstdint>
#include <vector>

struct BnbState;
struct CutWorkspace;

// The rows' activity sums over the tree's bounds, kept for the next tree
// pass together with every input they were summed from besides those
// bounds: the rows (starts, columns, coefficients, senses, right-hand
// sides) and the columns' integer indices. A pass whose inputs agree bit
// for bit takes them as they are.
struct TreeCutSums {
  bool valid = false;
  int32_t rows = 0, row_vectors = 0;
  std::vector<int32_t> start, index, sense, col_to_int;
  std::vector<double> value, rhs;
  std::vector<int32_t> terms, min_finite, max_finite;
  std::vector<double> minus_max, minus_min;
};

struct TreeCutBounds {
  std::vector<double> lower, upper;           // per column
  std::vector<int32_t> int_lower, int_upper;  // per integer index
  TreeCutSums sums;                           // over these bounds
};

// Records the state's current bounds as the tree's; called when the tree
// search begins (at the root). 0, or 2001.
int divbandb_record_tree_cut_bounds(BnbState* state);
void divbandb_free_tree_cut_bounds(BnbState* state);

// The bounds a cut filed now must hold in: the tree's recorded bounds once
// the tree search began, else the state's (the root's) bounds.
const double* divbandb_cut_lower(const BnbState* state);
const double* divbandb_cut_upper(const BnbState* state);

// The swap itself. Built once per tree pass (the copies of the activity
// sums and slack ranges are computed there); enter() and leave() bracket
// each stretch of separation and may repeat. Without recorded bounds the
// view does nothing.
class TreeCutView {
 public:
  TreeCutView(BnbState* state, CutWorkspace* ws);
  ~TreeCutView();
  TreeCutView(const TreeCutView&) = delete;
  TreeCutView& operator=(const TreeCutView&) = delete;
  bool active() const { return rec_ != nullptr; }
  void enter();
  void leave();
  // The cut-pass loop calls these through plain function pointers.
  static void enter_hook(void* view);
  static void leave_hook(void* view);

 private:
  void load();
  void swap_all();
  BnbState* s_;
  CutWorkspace* ws_;
  TreeCutBounds* rec_ = nullptr;
  bool inside_ = false;
  std::vector<double> lower_, upper_, slack_range_;
  std::vector<int32_t> int_lower_, int_upper_;
  std::vector<int32_t> terms_, min_finite_, max_finite_;
  std::vector<double> minus_max_, minus_min_;
  // The node's arrays while inside.
  double* n_lower_ = nullptr;
  double* n_upper_ = nullptr;
  double* n_slack_ = nullptr;
  int32_t* n_int_lower_ = nullptr;
  int32_t* n_int_upper_ = nullptr;
  int32_t* n_terms_ = nullptr;
  int32_t* n_min_finite_ = nullptr;
  int32_t* n_max_finite_ = nullptr;
  double* n_minus_max_ = nullptr;
  double* n_minus_min_ = nullptr;
  const double* n_ws_lower_ = nullptr;
  const double* n_ws_upper_ = nullptr;
};

// The rows' right-hand sides less the contributions of the columns fixed
// in the given bounds.
void divbandb_net_row_rhs(const BnbState* state, const double* lower, const double* upper,
                          double* row_rhs);
