// A search split into independent trees: the layout the component split
// leaves (which columns form which tree) taken into the search state, the
// columns outside every tree fixed at the root, and the offer of points
// whose tree parts are kept per tree and combined into one incumbent once
// every tree has one.
#pragma once

#include <cstdint>

struct BnbState;

// The component split's record of the components it left unsolved, in its
// own terms: `count` recorded components (those with integer columns),
// `unsolved` components in all (continuous-only ones included) and
// `continuous_only` of them without integer columns; per column the value
// of a fixed column (`fixed_value`) and its component (`component`: -1
// none, else 1-based among the recorded ones); the recorded components'
// columns grouped by component (`members`) with each group's end (`end`).
struct ComponentLayout {
  int32_t count;
  int32_t unsolved;
  int32_t continuous_only;
  const double* fixed_value;
  const int32_t* component;
  const int32_t* members;
  const int32_t* end;
};

// Takes a layout with at least two recorded components into the state: the
// column-to-tree map, the tree column groups and every per-tree word at its
// starting value (no point, bounds open, no root, an empty heap). 0, 2001
// when memory runs out (the state is then left single-tree), 2015 for a
// layout that does not fit the state's columns.
int bandb_adopt_components(BnbState* state, const ComponentLayout& layout);

// At the first root relaxation of a split search: every open column outside
// every tree is fixed at its root value (it shares no row with a tree, so
// the relaxation's value is as good as any), and the objective of the
// columns fixed outside the trees is summed into `fixed_obj_sum`.
void bandb_fix_columns_outside_trees(BnbState* state);

// Where a layout of trees can be given in place of the one the component
// split records: nothing in the library sets it; a test sets it to lay out
// a block-diagonal model before the split, with nothing fixed. Called by
// the driver before the split: when it lays out trees, the split does not
// run.
using ComponentSeam = int (*)(BnbState* state);
extern ComponentSeam bandb_component_seam;
