// The classes of models that the solve frame tells apart, in the order of its
// table (solve/solve_class.h). A caller that chooses how a model is to be
// solved (the engine's optimizer choice) names the class it solves it as.
// The header stands alone: it includes nothing.
#pragma once

enum class ModelClass {
  kEmpty,   // no rows or no columns: solved in closed form
  kLp,      // linear, or nonlinear and solved as linear
  kQp,      // quadratic terms, with or without cones and nonlinear terms
  kCone,    // cones without quadratic or nonlinear terms
  kNlp,     // nonlinear terms without quadratic ones
  kMip,     // integer columns, searched by branch and bound
  kGlobal,  // nonlinear terms, searched over boxes for the global optimum
};

// Rows of the frame's table, one per class.
constexpr int kModelClassCount = 7;
