// The parts of a reduced model both presolves build alike (see
// genpre_reduced.h).
#include "pnplib/lp/genpre_reduced.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

// Each array has one place more than needed, so that data() is a valid pointer even for a model
// without nonlinear entries. The query's return code is passed on, and the contents of s count
// only if it is QVERR_OK.
int genpre_read_nl_structure(QuorvModel* model, int nl, int nlobj, GenpreNlStructure* s) {
  const size_t n = static_cast<size_t>(model->numCols) + 1;
  s->start.assign(n, 0);
  s->count.assign(n, 0);
  s->rows.assign(static_cast<size_t>(nl) + 1, 0);
  s->coef.assign(static_cast<size_t>(nl) + 1, 0.0);
  s->objCols.assign(static_cast<size_t>(nlobj) + 1, 0);
  return QVgetNLPData(model, s->start.data(), s->count.data(), s->coef.data(), s->rows.data(),
                      &s->nObj, s->objCols.data(), nullptr, nullptr);
}

// Replaces a quadratic term in which at least one column is removed by what is left of it; a term
// with both columns live must not be passed. A negative row means the objective. For a constraint,
// rowMap[row] must name a kept row, as it is used as an index without a test.
void genpre_fold_removed_term(int32_t row, int32_t i, int32_t j, double q, bool iLive, bool jLive,
                              double xi, double xj, const std::vector<int32_t>& rowMap,
                              double zeroTol, double* objConst, double* cost, double* rowRhs,
                              std::vector<GenpreFoldedEntry>* entries) {
  if (!iLive && !jLive) {
    // The square carries a factor of one half, the mixed product does not: q = 4 and x = 3 give
    // 18, while xi = 3 and xj = 2 give 24. In a row the constant moves to the right-hand side with
    // its sign reversed.
    const double v = i == j ? 0.5 * q * xi * xi : q * xi * xj;
    if (row < 0) *objConst += v;
    else rowRhs[rowMap[row]] -= v;
    return;
  }
  const int32_t live = iLive ? i : j;
  // The live column keeps a linear term: q = 4 with the other column at 3 adds 12 to its cost or
  // its row. Row coefficients within zeroTol are dropped. cost is indexed by the old column
  // number.
  const double v = q * (iLive ? xj : xi);
  if (row < 0) cost[live] += v;
  else if (std::fabs(v) > zeroTol) entries->push_back({live, rowMap[row], v});
}

void genpre_order_folded_entries(std::vector<GenpreFoldedEntry>* entries) {
  // genpre_reduced_columns reads the entries with a cursor that only moves forward and needs them
  // ascending by column. The stable sort keeps entries of one column in the order they were
  // pushed.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const GenpreFoldedEntry& a, const GenpreFoldedEntry& b) { return a.col < b.col; });
}

// Appends the kept columns one after another while filling starts, so colNumber must number them 0
// to kept - 1 in rising order of j. map receives the way back, from the new number to the old.
void genpre_reduced_columns(const LMatrix* cm, int32_t n, int32_t orig, const int32_t* colNumber,
                            int32_t kept, const std::vector<int32_t>& rowMap, int32_t m,
                            int32_t mr, const GenpreNlStructure* nls, QuorvModel* userModel,
                            const std::vector<GenpreFoldedEntry>& entries, int32_t* map,
                            GenpreReducedColumns* out) {
  const bool hasNl = nls != nullptr;
  std::vector<int32_t>& index = out->index;
  std::vector<double>& value = out->value;
  out->starts.assign(static_cast<size_t>(kept) + 1, 0);
  index.clear();
  value.clear();
  const int32_t nlTotal = hasNl ? static_cast<int32_t>(nls->rows.size()) : 0;
  index.reserve(static_cast<size_t>(cm->start[n]) + nlTotal + entries.size() + 1);
  value.reserve(index.capacity());
  out->rowKeepsNl.assign(static_cast<size_t>(mr) + 1, 0);
  out->nlStart.clear();
  out->nlCount.clear();
  out->nlRows.clear();
  if (hasNl) {
    out->nlStart.assign(static_cast<size_t>(kept) + 1, 0);
    out->nlCount.assign(static_cast<size_t>(kept) + 1, 0);
  }
  std::vector<int> userRows;
  std::vector<double> userValues;
  if (hasNl && userModel != nullptr) {
    userRows.assign(static_cast<size_t>(userModel->numRows) + 1, 0);
    userValues.assign(userRows.size(), 0.0);
  }
  // Shared by all columns. An entry whose column is skipped would hold the cursor there for good,
  // so each must belong to a kept column.
  size_t entry = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = colNumber[j];
    if (k < 0) continue;
    map[k] = j;
    const size_t first = index.size();
    out->starts[k] = static_cast<int32_t>(first);
    // Columns from orig on are not in the nonlinear structure and get an empty range.
    const int32_t nlFirst = hasNl && j < orig ? nls->start[j] : 0;
    const int32_t nlLen = hasNl && j < orig ? nls->count[j] : 0;
    for (int32_t t = cm->start[j]; t < cm->start[j + 1]; ++t) {
      const int32_t r = rowMap[cm->index[t]];
      if (cm->value[t] == 0.0 || r < 0) continue;
      index.push_back(r);
      value.push_back(cm->value[t]);
    }
    if (nlLen > 0) {
      // If the query fails, the count goes back to 0 and the coefficients come from nls alone.
      int userCount = 0;
      if (userModel != nullptr &&
          QVgetLPVariableDataj(userModel, j, nullptr, nullptr, nullptr, nullptr, &userCount,
                               userRows.data(), userValues.data()) != QVERR_OK)
        userCount = 0;
      // Marks the end of the linear entries. A nonlinear occurrence needs an entry of its own only
      // if its row is not among them already.
      const size_t linear = index.size();
      for (int32_t t = nlFirst; t < nlFirst + nlLen; ++t) {
        const int32_t i = nls->rows[t];
        if (i < 0 || i >= m || rowMap[i] < 0) continue;
        const int32_t r = rowMap[i];
        bool present = false;
        for (size_t u = first; u < linear && !present; ++u) present = index[u] == r;
        if (present) continue;
        // The user model's coefficient, where it has one for this row, takes precedence over the
        // one in nls.
        double v = nls->coef[t];
        for (int u = 0; u < userCount; ++u)
          if (userRows[u] == i) v = userValues[u];
        index.push_back(r);
        value.push_back(v);
      }
      // In row order, as the copy's own entries are.
      std::vector<std::pair<int32_t, double>> byRow;
      // Old row numbers were mapped before, so the order is that of the reduced rows.
      for (size_t u = first; u < index.size(); ++u) byRow.emplace_back(index[u], value[u]);
      std::stable_sort(byRow.begin(), byRow.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t u = 0; u < byRow.size(); ++u) {
        index[first + u] = byRow[u].first;
        value[first + u] = byRow[u].second;
      }
    }
    // Linear entries left by quadratic terms over removed columns: added to
    // the column's entry in that row, else appended.
    for (; entry < entries.size() && entries[entry].col == j; ++entry) {
      const GenpreFoldedEntry& e = entries[entry];
      // Searches this column's entries only. An entry of 1.5 and a folded 2 in the same row become
      // 3.5; without a match the value goes to the end of the column, after the sorted rows.
      size_t u = first;
      while (u < index.size() && index[u] != e.row) ++u;
      if (u < index.size()) {
        value[u] += e.value;
      } else {
        index.push_back(e.row);
        value.push_back(e.value);
      }
    }
    if (hasNl) {
      out->nlStart[k] = static_cast<int>(out->nlRows.size());
      for (int32_t t = nlFirst; t < nlFirst + nlLen; ++t) {
        const int32_t i = nls->rows[t];
        if (i < 0 || i >= m || rowMap[i] < 0) continue;
        out->nlRows.push_back(rowMap[i]);
        // Counts the kept columns that are nonlinear in the row; genpre_reduced_nonlinear_rows
        // treats 0 as a row that became linear.
        ++out->rowKeepsNl[rowMap[i]];
      }
      out->nlCount[k] = static_cast<int>(out->nlRows.size()) - out->nlStart[k];
    }
  }
  // The closing start lets the length of the last column be read as a difference, like the others.
  out->starts[kept] = static_cast<int32_t>(index.size());
  if (hasNl) out->nlStart[kept] = static_cast<int>(out->nlRows.size());
}

// Replaces the right-hand side of each kept row that still has nonlinear columns and returns
// whether there is such a row. Rows left without them keep the value already in rowRhs.
bool genpre_reduced_nonlinear_rows(const QuorvModel* model, const std::vector<int32_t>& rowMap,
                                   int32_t m, const std::vector<int32_t>& rowKeepsNl,
                                   bool holdsRhs, double* rowRhs) {
  bool keepsNl = false;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = rowMap[i];
    if (r < 0 || rowKeepsNl[r] == 0) continue;
    keepsNl = true;
    // Any shift folded in earlier is discarded here. The model's own value is used, or 0 when
    // holdsRhs is set, the model has no array, or i lies beyond its rows.
    rowRhs[r] = holdsRhs || model->rhs == nullptr || i >= model->numRows ? 0.0 : model->rhs[i];
  }
  return keepsNl;
}

void genpre_reduced_objective_columns(const GenpreNlStructure& nls, int32_t limit,
                                      const int32_t* colNumber, std::vector<int>* out) {
  for (int t = 0; t < nls.nObj; ++t) {
    const int32_t j = nls.objCols[t];
    // Appends to out without clearing it, and passes over removed columns and those at or past
    // limit.
    if (j >= 0 && j < limit && colNumber[j] >= 0) out->push_back(colNumber[j]);
  }
}

int genpre_load_reduced_nl(QuorvModel* reduced, GenpreReducedColumns* cols,
                           std::vector<int>* objCols) {
  // Taken before the filler below is added, so that it is not counted. The fillers give empty
  // vectors a valid data() pointer and remain in the caller's vectors afterwards.
  const int objCount = static_cast<int>(objCols->size());
  objCols->push_back(0);
  cols->nlRows.push_back(0);
  return QVloadNLPData(reduced, cols->nlStart.data(), cols->nlCount.data(), nullptr,
                       cols->nlRows.data(), objCount, objCols->data(), nullptr);
}
