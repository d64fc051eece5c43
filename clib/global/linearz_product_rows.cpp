// Product rows of a working model of the relaxation (see the header).
#include "linearz_product_rows.h"

#include <algorithm>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_codes.h"
#include "linearz_build.h"

namespace {

struct Pair {
  int32_t row;
  int32_t column;
};

// One quadratic row of the source: its variables and its constant Hessian
// over them (lower triangle, as the derivative store lays it out).
struct QuadRow {
  std::vector<int32_t> vars;
  std::vector<double> hessian;
  double at(int32_t p, int32_t q) const {
    const int64_t u = static_cast<int64_t>(vars.size());
    return hessian[static_cast<size_t>(dstore_hess_place(u, std::max(p, q), std::min(p, q)) -
                                       DSTORE_HEAD - u)];
  }
};

// Reads the variables and the Hessian of row `row` of list `which` of S.
// *found is false when the row has no cached Hessian.
int read_quad_row(QuorvModel* s, int32_t which, int32_t row, QuadRow* out, bool* found) {
  InstructionData* d = s->instr;
  *found = false;
  const int32_t r = which == 0 ? 0 : row;
  int32_t hit = 0;
  const int rc = devhescal_prepare_row(s, r, which, &hit);
  const double* slot = d->quadCache.slots != nullptr ? d->quadCache.slots[which == 0 ? 0 : row + 1]
                                                     : nullptr;
  if (rc == QVERR_OK && hit != 0 && slot != nullptr) {
    const int32_t u = d->rowVars.count;
    out->vars.assign(d->rowVars.items, d->rowVars.items + u);
    const int64_t tri = static_cast<int64_t>(u) * (u + 1) / 2;
    out->hessian.assign(slot + DSTORE_HEAD + u, slot + DSTORE_HEAD + u + tri);
    *found = true;
  }
  devhescal_forget_row_vars(d);
  return rc;
}

// Every quadratic row of S (class 2): the objective first, then the
// constraint rows in order.
template <typename Visit>
int for_each_quad_row(QuorvModel* s, Visit visit) {
  const InstructionData* d = s->instr;
  QuadRow q;
  bool found = false;
  if (d->objective.rowCount > 0 && d->objective.nonlinear != nullptr &&
      d->objective.nonlinear[0] == EXEC_CLASS_QUADRATIC) {
    const int rc = read_quad_row(s, 0, 0, &q, &found);
    if (rc != QVERR_OK) return rc;
    if (found) visit(q);
  }
  for (int32_t r = 0; r < d->constraints.rowCount; ++r) {
    if (d->constraints.nonlinear == nullptr || d->constraints.nonlinear[r] != EXEC_CLASS_QUADRATIC)
      continue;
    const int rc = read_quad_row(s, 1, r, &q, &found);
    if (rc != QVERR_OK) return rc;
    if (found) visit(q);
  }
  return QVERR_OK;
}

void add_unique(std::vector<int32_t>* list, int32_t v) {
  if (std::find(list->begin(), list->end(), v) == list->end()) list->push_back(v);
}

// Marks in `hit` the linear rows of S (class 0) with a right-hand side other
// than 0.0 (NaN included) in which column k has an entry; false when none.
bool mark_rows_of(const QuorvModel* s, int32_t k, std::vector<int32_t>* hit) {
  std::fill(hit->begin(), hit->end(), 0);
  const CodeBuffer& cons = s->instr->constraints;
  bool any = false;
  const int32_t from = s->colStart[k];
  const int32_t to = s->colLen != nullptr ? from + s->colLen[k] : s->colStart[k + 1];
  for (int32_t e = from; e < to; ++e) {
    const int32_t r = s->rowIndex[e];
    if (r < 0 || r >= s->numRows || r >= cons.rowCount) continue;
    if (cons.nonlinear != nullptr && cons.nonlinear[r] != EXEC_CLASS_LINEAR) continue;
    if (!(s->rhs[r] != 0.0)) continue;
    (*hit)[static_cast<size_t>(r)] = 1;
    any = true;
  }
  return any;
}

bool has_entries(const QuorvModel* s, int32_t k) {
  if (s->colStart == nullptr) return false;
  const int32_t len = s->colLen != nullptr ? s->colLen[k] : s->colStart[k + 1] - s->colStart[k];
  return len > 0;
}

void add_pair(std::vector<Pair>* pairs, int32_t r, int32_t j) {
  for (const Pair& p : *pairs)
    if (p.row == r && p.column == j) return;
  pairs->push_back({r, j});
}

// The kind letter of row r times x_j: an equality stays one; an inequality
// keeps its side when x_j >= 0 over the working model's box and turns over
// when x_j <= 0. Where x_j can take both signs no row of that product
// holds, and 0 is answered.
char product_kind(char kind, const VariableTable& vars, int32_t j) {
  if (kind != 'L' && kind != 'G') return kind;
  if (j < vars.count && vars.lower[j] >= 0.0) return kind;
  if (j < vars.count && vars.upper[j] <= 0.0) return kind == 'L' ? 'G' : 'L';
  return 0;
}

// Appends row r of S times x_j to M for each pair; `or_flag` sets the
// product bit into r's flags instead of adding it.
int write_rows(QuorvModel* m, const QuorvModel* s, const std::vector<Pair>& pairs, bool or_flag) {
  const CodeBuffer& src = s->instr->constraints;
  CodeBuffer& dst = m->instr->constraints;
  for (const Pair& p : pairs) {
    const char kind = product_kind(src.kind[p.row], m->instr->variables, p.column);
    if (kind == 0) continue;
    int rc = linearz_list_copy_range(&src, &dst, src.start[p.row], src.end[p.row]);
    if (rc == QVERR_OK) rc = linearz_list_append(&dst, EP_PUSH_VAR, p.column);
    if (rc == QVERR_OK) rc = linearz_list_append(&dst, EP_MULTIPLY, 0);
    if (rc == QVERR_OK) rc = linearz_end_row(&dst, kind);
    if (rc != QVERR_OK) return rc;
    const int32_t row = dst.rowCount - 1;
    const int32_t base =
        p.row < dst.rowCount && dst.aux[CODEBUF_ROW_FLAGS] != nullptr ? dst.aux[CODEBUF_ROW_FLAGS][p.row] : 0;
    dst.nonlinear[row] = EXEC_CLASS_NONLINEAR;
    dst.aux[CODEBUF_ROW_FLAGS][row] = or_flag ? (base | LINEARZ_ROW_PRODUCT) : base + LINEARZ_ROW_PRODUCT;
    dst.aux[CODEBUF_ROW_WORK][row] = p.row + 2;
  }
  return QVERR_OK;
}

// The checks common to both variants; *source is null when there is
// nothing to do.
int source_of(QuorvModel* m, QuorvModel** source) {
  *source = nullptr;
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (m->instr == nullptr || m->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  QuorvModel* s = m->sourceModel;
  if (s == nullptr || s->instr == nullptr || s->instrLoaded == 0 || s->colStart == nullptr)
    return QVERR_OK;
  *source = s;
  return QVERR_OK;
}

}  // namespace

int linearz_add_product_rows(QuorvModel* model) {
  QuorvModel* s = nullptr;
  int rc = source_of(model, &s);
  if (rc != QVERR_OK || s == nullptr) return rc;
  const size_t n = static_cast<size_t>(s->numCols);
  const size_t rows = static_cast<size_t>(s->numRows);

  // Partner graph: a nonzero second derivative joins two variables; one on
  // the diagonal makes a variable its own partner.
  std::vector<std::vector<int32_t>> partners(n);
  rc = for_each_quad_row(s, [&](const QuadRow& q) {
    const int32_t u = static_cast<int32_t>(q.vars.size());
    for (int32_t p = 0; p < u; ++p)
      for (int32_t r = 0; r < u; ++r) {
        if (q.at(p, r) == 0.0) continue;
        const int32_t vp = q.vars[static_cast<size_t>(p)], vq = q.vars[static_cast<size_t>(r)];
        if (vp < 0 || vq < 0 || static_cast<size_t>(vp) >= n || static_cast<size_t>(vq) >= n)
          continue;
        add_unique(&partners[static_cast<size_t>(vp)], vq);
        if (vp != vq) add_unique(&partners[static_cast<size_t>(vq)], vp);
      }
  });
  if (rc != QVERR_OK) return rc;

  // Pairs: level[r] counts the partners of x_j, up to the first one found
  // in no suitable linear row, that occur in row r.
  std::vector<int32_t> level(rows), hit(rows);
  std::vector<Pair> pairs;
  pairs.reserve(100);
  for (size_t j = 0; j < n; ++j) {
    if (partners[j].empty()) continue;
    std::fill(level.begin(), level.end(), 0);
    int32_t best = 0;
    for (int32_t k : partners[j]) {
      if (!has_entries(s, k)) continue;
      if (!mark_rows_of(s, k, &hit)) break;
      for (size_t r = 0; r < rows; ++r) {
        level[r] += hit[r];
        best = std::max(best, level[r]);
      }
    }
    if (best < 2) continue;
    for (size_t r = 0; r < rows; ++r)
      if (level[r] >= 2) add_pair(&pairs, static_cast<int32_t>(r), static_cast<int32_t>(j));
  }
  return write_rows(model, s, pairs, false);
}

int linearz_add_product_rows_by_row(QuorvModel* model) {
  QuorvModel* s = nullptr;
  int rc = source_of(model, &s);
  if (rc != QVERR_OK || s == nullptr) return rc;
  const size_t rows = static_cast<size_t>(s->numRows);
  std::vector<int32_t> level(rows), hit(rows);
  std::vector<Pair> pairs;
  pairs.reserve(100);
  rc = for_each_quad_row(s, [&](const QuadRow& q) {
    const int32_t u = static_cast<int32_t>(q.vars.size());
    for (int32_t p = 0; p < u; ++p) {
      const int32_t j = q.vars[static_cast<size_t>(p)];
      std::fill(level.begin(), level.end(), 1);
      int32_t best = 0;
      for (int32_t r = 0; r < u; ++r) {
        const int32_t k = q.vars[static_cast<size_t>(r)];
        if (q.at(p, r) == 0.0 || k < 0 || k >= s->numCols || !has_entries(s, k)) continue;
        if (!mark_rows_of(s, k, &hit)) break;
        bool alive = false;
        for (size_t i = 0; i < rows; ++i) {
          level[i] = level[i] > 0 && hit[i] != 0 ? level[i] + 1 : 0;
          best = std::max(best, level[i]);
          alive = alive || level[i] > 0;
        }
        if (!alive) break;
      }
      if (best <= 2) continue;
      for (size_t i = 0; i < rows; ++i)
        if (level[i] > 2) add_pair(&pairs, static_cast<int32_t>(i), j);
    }
  });
  if (rc != QVERR_OK) return rc;
  return write_rows(model, s, pairs, true);
}
