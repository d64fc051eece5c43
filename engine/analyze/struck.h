// Steps of the structural analyzer that work on the assigned (row,
// variable) pairs alone: the dependency graph of the pairs and the
// reduction walk that keeps the pairs solvable one after the other.
#ifndef TELVAR_STRUCK_H
#define TELVAR_STRUCK_H

#include <cstdint>
#include <vector>

namespace telvar {

// The variables of the row of pair k (1..n): list[start[k] ..
// start[k] + count[k] - 1]. varToPosition[v] is v's pair number, 0 when v
// was not assigned. Out: the successors of pair k, the pairs of the
// assigned variables its row uses (k itself included) in the row's order,
// at succ[first[k] .. last[k]] (succ[0] unused). first and last: n + 1.
void struckDependencies(int32_t n, const int32_t *list, const int32_t *start, const int32_t *count,
                        const int32_t *varToPosition, int32_t *first, int32_t *last,
                        std::vector<int32_t> &succ);

// The reduction walk over the pairs in `order` (1..n): a pair is solvable
// when every other variable of its row is already solved by an earlier
// pair of the walk; a variable that was never assigned counts as unsolved.
// Solvable pairs take the front positions in walk order (fixedVar and
// rowOrder 1..fixed), the others' rows the back ones (rowOrder n, n - 1,
// ...). pairVar[k] and pairRow[k] name pair k; solved: work of N + 1.
void struckReduce(int32_t n, int32_t N, const int32_t *order, const int32_t *pairVar,
                  const int32_t *pairRow, const int32_t *list, const int32_t *start,
                  const int32_t *count, int32_t *solved, int32_t &fixed, int32_t *fixedVar,
                  int32_t *rowOrder);

struct TlvContext;

// The structural analyzer: turns the compiled model expressions into
// generated rows in numbered passes and fixes the variables that equality
// rows determine from the data alone. submodelCount 0 analyses the whole
// model (submodels excluded); otherwise the listed submodels' expressions.
//
// Reads: the compiled model (exprCodeStartBlock, exprCount, the submodel
// ranges), the variables 1 .. varCount (the total variable count) with
// their value, status, pass, bounds and integer marks, the options SUBOUT,
// MULTIS, GLOBAL, LINLEN and traceLevel.
// Leaves in the context: the generated rows 1 .. rowCount (the generated-
// row total) with their records (rowKindBlock, rowNameBlock, rowCodeBlock,
// rowIndexStartBlock/rowIndexBlock, rowVarStartBlock/rowVarBlock,
// eqVarCountBlock, rowValueBlock), objectiveRow, the orders positionToRow/
// rowToPosition (per-row blocks) and positionToVar/varToPosition (heap
// arrays of varCount + 1 words) with the fixedVarCount fixing rows and fixed
// variables in front in solving order, the fixed values (status 4, their
// pass), and the non-unique (row, variable) pairs in nonUniqueBlock.
// result: 0 success; 1 work space (errNum1 the stage); 2 ill-defined
// (errNum1 expression, errNum2 its row name, errNum3 position); 5 success
// with non-unique fixed values; 8 ill-defined with an undefined operation
// (errNum1 expression); 11 a fixed variable not solved (errNum1 row, errNum2
// variable, errNum3 evaluation errors); 12, 34, 35 interruption; 17 a @WARN
// still not evaluable in its re-run pass; c + 2 for any other analyzer code
// c of SYMXEC.
void STRUCK(int32_t *work, TlvContext &t, int32_t submodelCount, const int32_t *submodels,
            int32_t &result);

}  // namespace telvar

#endif
