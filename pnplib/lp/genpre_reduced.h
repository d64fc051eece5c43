// The parts of a reduced model that the LP presolve's builder
// (genpre_build.cpp) and the MIP presolve's (pnplib/mip/mippre_build.cpp)
// make alike from a presolve copy: the input model's nonlinear structure,
// the quadratic terms over removed columns folded at their values, the
// kept columns with their entries in kept rows, and the nonlinear rows and
// objective the reduced model keeps. What each builder carries besides
// (bounds, types, start points, maps, evaluation callbacks) is its own.
#pragma once

#include <cstdint>
#include <vector>

struct LMatrix;
struct QuorvModel;

// A model's nonlinear structure as QVgetNLPData gives it: per column its
// nonlinear rows (start, count into rows and coef), and the columns of the
// nonlinear objective (nObj of objCols).
struct GenpreNlStructure {
  std::vector<int> start, count, rows, objCols;
  std::vector<double> coef;
  int nObj = 0;
};

// Reads the structure of a model with nl nonlinear entries in its rows and
// nlobj in its objective. 0 or the code of QVgetNLPData.
int genpre_read_nl_structure(QuorvModel* model, int nl, int nlobj, GenpreNlStructure* out);

// A linear entry that a quadratic term leaves in a kept row when one of its
// columns was removed: copy column, reduced row, value.
struct GenpreFoldedEntry {
  int32_t col;
  int32_t row;
  double value;
};

// Folds one quadratic term q of input row `row` (-1: the objective) over
// copy columns i and j, at least one of them removed (iLive, jLive say which
// are kept; xi, xj are the removed ones' values): with both removed its
// value goes into *objConst or off the reduced row's right-hand side
// (rowRhs in reduced rows, through rowMap); with one kept column c it
// becomes c's cost (objective) or a linear entry of c in the row, unless
// that entry is within zeroTol of 0.
void genpre_fold_removed_term(int32_t row, int32_t i, int32_t j, double q, bool iLive, bool jLive,
                              double xi, double xj, const std::vector<int32_t>& rowMap,
                              double zeroTol, double* objConst, double* cost, double* rowRhs,
                              std::vector<GenpreFoldedEntry>* entries);

// The folded entries column by column, in the order they came.
void genpre_order_folded_entries(std::vector<GenpreFoldedEntry>* entries);

// The kept columns of a reduced model by columns, and its nonlinear
// structure when the input model has one.
struct GenpreReducedColumns {
  std::vector<int32_t> starts, index;  // kept + 1 starts; reduced rows
  std::vector<double> value;
  std::vector<int> nlStart, nlCount, nlRows;  // per kept column (empty without nls)
  std::vector<int32_t> rowKeepsNl;            // per reduced row: its nonlinear entries
};

// The columns of the copy's column matrix `cm` (n columns; colNumber[j] is
// j's reduced number, negative for a removed column, kept of them kept)
// with their entries in kept rows (rowMap: input row to reduced row or -1,
// m rows, mr kept). With nls (the input model's structure, its first orig
// columns) a column also keeps an entry in each kept row in which it is
// nonlinear: the copy's value where it has one, else the input model's
// coefficient (from userModel's column when given, else the structure's),
// all in row order. The folded entries (ordered by column) add to the
// column's entry in their row, else follow its entries. map[k] takes the
// copy column of reduced column k.
void genpre_reduced_columns(const LMatrix* cm, int32_t n, int32_t orig, const int32_t* colNumber,
                            int32_t kept, const std::vector<int32_t>& rowMap, int32_t m,
                            int32_t mr, const GenpreNlStructure* nls, QuorvModel* userModel,
                            const std::vector<GenpreFoldedEntry>& entries, int32_t* map,
                            GenpreReducedColumns* out);

// The kept rows that keep nonlinear terms get 0 as right-hand side when the
// input model's evaluation holds it (holdsRhs), else the input model's own;
// the callback's value of such a row is the row's whole body. Returns
// whether any kept row keeps nonlinear terms.
bool genpre_reduced_nonlinear_rows(const QuorvModel* model, const std::vector<int32_t>& rowMap,
                                   int32_t m, const std::vector<int32_t>& rowKeepsNl,
                                   bool holdsRhs, double* rowRhs);

// The reduced numbers of the nonlinear objective's kept columns (those below
// limit), in the structure's order, into out.
void genpre_reduced_objective_columns(const GenpreNlStructure& nls, int32_t limit,
                                      const int32_t* colNumber, std::vector<int>* out);

// Loads the nonlinear structure of the reduced columns and the objective's
// kept columns into the reduced model. 0 or the code of QVloadNLPData.
int genpre_load_reduced_nl(QuorvModel* reduced, GenpreReducedColumns* cols,
                           std::vector<int>* objCols);
