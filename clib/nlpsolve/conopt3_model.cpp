// The control vector of one local solve and the model routines behind it:
// the matrix reader, the row evaluator, the directional second derivative
// and the Hessian of the Lagrangian of the quadratic terms, or of the
// instruction lists when the library's own second derivatives serve them.
#include "clib/nlpsolve/conopt3_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/devhescal_sparse.h"
#include "clib/nlp/executenlp.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/conopt3_report.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "quorv.h"

namespace {

// Solver row types.
constexpr int kTypeEqual = 0, kTypeGreater = 1, kTypeLess = 2, kTypeFree = 3;
// Columns per superbasic beyond the rows, and the least superbasic limit.
constexpr int kColumnsPerSuperbasic = 10;
constexpr int kLeastSuperbasics = 500;
constexpr int kNoTimeLimitSeconds = 2147483647;
// A start value below its lower bound moves one unit inside a wide range.
constexpr double kWideRange = 10.0;
// Room the directional work arrays get beyond twice the request.
constexpr int kDirectionalSlack = 1000;

QuorvModel* model_of(void* usrmem) { return static_cast<QuorvModel*>(usrmem); }

double zero_coef_tol(const QuorvModel* m) {
  return m->NLPPam != nullptr ? m->NLPPam->NLP_ZERO_COEF_TOL : 1e-10;
}

bool is_quadratic(const QuorvModel* m) { return m->numQcNonzeros > 0; }

// Instruction lists whose second derivatives are the library's own (the
// routine QV_IPARAM_NLP_AUTOHESS installs): the Lagrangian's Hessian is
// given whole, with the lists' own sparsity.
bool own_list_hessian(const QuorvModel* m) {
  return !is_quadratic(m) && m->instr != nullptr && m->hessFunc == executenlp_hessian_direction;
}

int32_t column_length(const QuorvModel* m, int32_t j) {
  return m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - m->colStart[j];
}

// The ascending column list of the objective's quadratic block: the first
// block when it lies on row -1 (empty otherwise).
struct SortedList {
  const int32_t* begin = nullptr;
  const int32_t* end = nullptr;
};

SortedList objective_block_columns(const QuorvModel* m) {
  SortedList l;
  if (m->numQcRows <= 0 || m->qcRowIndex[0] != -1 || m->qcRowVars == nullptr) return l;
  const LMatrix* v = m->qcRowVars;
  l.begin = v->index + v->start[0];
  l.end = v->index + v->start[1];
  return l;
}

SortedList nonlinear_objective_columns(const QuorvModel* m) {
  SortedList l;
  if (m->nlpObjCols == nullptr || m->numNlpObjNonzeros <= 0) return l;
  l.begin = m->nlpObjCols;
  l.end = m->nlpObjCols + m->numNlpObjNonzeros;
  return l;
}

// Walks a sorted list along ascending columns: contains(j) for j rising.
class ListCursor {
 public:
  explicit ListCursor(SortedList l) : at_(l.begin), end_(l.end) {}
  bool contains(int32_t j) {
    while (at_ != end_ && *at_ < j) ++at_;
    return at_ != end_ && *at_ == j;
  }

 private:
  const int32_t* at_;
  const int32_t* end_;
};

// The solver's matrix, column by column, as the reader hands it out: `entry`
// receives (solver row, value, nonlinear flag) for every entry, `close`
// the end of each column. The entry count of the control vector is the same
// walk counted, so the two never disagree.
template <class Entry, class Close>
void walk_matrix(const QuorvModel* m, Entry entry, Close close) {
  const double tol = zero_coef_tol(m);
  const bool quadratic = is_quadratic(m);
  ListCursor objective(quadratic ? objective_block_columns(m) : nonlinear_objective_columns(m));
  for (int32_t j = 0; j < m->numCols; ++j) {
    const double c = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
    const bool inObjective = objective.contains(j);
    if (std::fabs(c) > tol || inObjective) entry(0, c, inObjective ? 1 : 0);
    const int32_t first = m->colStart[j];
    const int32_t len = column_length(m, j);
    if (!quadratic) {
      const int32_t* pos = m->nlpColLen != nullptr && m->nlpColLen[j] > 0
                               ? m->nlpPos + m->nlpColStart[j] : nullptr;
      const int32_t* posEnd = pos != nullptr ? pos + m->nlpColLen[j] : nullptr;
      for (int32_t p = 0; p < len; ++p) {
        while (pos != posEnd && *pos < p) ++pos;
        const int flag = pos != posEnd && *pos == p ? 1 : 0;
        entry(m->rowIndex[first + p] + 1, m->aValues[first + p], flag);
      }
    } else {
      // Matrix entries merged with the column's ascending quadratic rows.
      const int32_t* q = nullptr;
      const int32_t* qEnd = nullptr;
      if (m->qcVarRows != nullptr && j < m->qcVarRows->nvec) {
        q = m->qcVarRows->index + m->qcVarRows->start[j];
        qEnd = m->qcVarRows->index + m->qcVarRows->start[j + 1];
      }
      auto skipObjective = [&] {
        while (q != qEnd && *q < 0) ++q;
      };
      skipObjective();
      for (int32_t p = 0; p < len; ++p) {
        const int32_t row = m->rowIndex[first + p];
        while (q != qEnd && *q < row) {
          entry(*q + 1, 1.0, 1);
          ++q;
          skipObjective();
        }
        int flag = 0;
        if (q != qEnd && *q == row) {
          flag = 1;
          ++q;
          skipObjective();
        }
        entry(row + 1, m->aValues[first + p], flag);
      }
      for (; q != qEnd; ++q)
        if (*q >= 0) entry(*q + 1, 1.0, 1);
    }
    close(j);
  }
}

void log_line(QuorvModel* m, const char* text) {
  if (m->logFunc == nullptr) return;
  std::string line(text);
  m->logFunc(m, line.data(), m->logData);
}

int superbasic_limit(const QuorvModel* m) {
  const int wide = (m->numCols - m->numRows) / kColumnsPerSuperbasic;
  return wide > kLeastSuperbasics ? wide : kLeastSuperbasics;
}

// The quadratic block of model row `row` (-1 the objective), or -1.
int32_t block_of_row(const QuorvModel* m, int32_t row) {
  const int32_t* first = m->qcRowIndex;
  const int32_t* last = m->qcRowIndex + m->numQcRows;
  const int32_t* at = std::lower_bound(first, last, row);
  return at != last && *at == row ? static_cast<int32_t>(at - first) : -1;
}

// Grows the Lagrangian Hessian's int work array to `need` entries.
bool ensure_lagrangian_work(QuorvModel* m, int64_t need) {
  if (m->hessLagrWork != nullptr && m->hessLagrWorkCap >= need) return true;
  mem_release(&m->hessLagrWork);
  m->hessLagrWorkCap = 0;
  if (mem_calloc_ints(&m->hessLagrWork, need, "conopt3_model", __LINE__) != QVERR_OK) return false;
  m->hessLagrWorkCap = static_cast<int32_t>(need);
  return true;
}

// The distinct (first, second) index pairs of the quadratic blocks, first
// index ascending and, for one first index, second index ascending: the
// blocks are linked into chains by the first index of their next unread
// term. `visit(first, second)` receives each pair once. `work` holds
// 3 x columns + 2 x blocks + terms ints.
template <class Visit>
void walk_hessian_pairs(const QuorvModel* m, int32_t* work, Visit visit) {
  const int32_t n = m->numCols;
  const int32_t blocks = m->numQcRows;
  int32_t* head = work;               // chain of each first index, -1 empty
  int32_t* mark = head + n;           // first index + 1 that last took a second index
  int32_t* list = mark + n;           // second indices of the current first index
  int32_t* next = list + n;           // next block on the same chain
  int32_t* cursor = next + blocks;    // a block's next unread term (position in order)
  int32_t* order = cursor + blocks;   // each block's terms by first index, stable
  std::fill(head, head + n, -1);
  std::fill(mark, mark + n, 0);
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t s = m->qcRowStart[b];
    const int32_t len = m->qcRowLen[b];
    for (int32_t t = 0; t < len; ++t) order[s + t] = s + t;
    std::stable_sort(order + s, order + s + len,
                     [&](int32_t a, int32_t c) { return m->qcCol1[a] < m->qcCol1[c]; });
    cursor[b] = s;
    next[b] = -1;
    if (len <= 0) continue;
    const int32_t i = m->qcCol1[order[s]];
    next[b] = head[i];
    head[i] = b;
  }
  const int32_t sortLimit = n / 10;
  for (int32_t i = 0; i < n; ++i) {
    int32_t found = 0;
    int32_t b = head[i];
    head[i] = -1;
    while (b >= 0) {
      const int32_t following = next[b];
      const int32_t end = m->qcRowStart[b] + m->qcRowLen[b];
      int32_t& at = cursor[b];
      for (; at < end && m->qcCol1[order[at]] == i; ++at) {
        const int32_t j = m->qcCol2[order[at]];
        if (mark[j] == i + 1) continue;
        mark[j] = i + 1;
        list[found++] = j;
      }
      if (at < end) {
        const int32_t k = m->qcCol1[order[at]];
        next[b] = head[k];
        head[k] = b;
      }
      b = following;
    }
    if (found == 0) continue;
    if (found < sortLimit) {
      std::qsort(list, static_cast<size_t>(found), sizeof(int32_t), conopt3_compare_ints);
      for (int32_t k = 0; k < found; ++k) visit(i, list[k]);
    } else {
      for (int32_t j = i; j < n; ++j)
        if (mark[j] == i + 1) visit(i, j);
    }
  }
}

}  // namespace

int conopt3_compare_ints(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void conopt3_count_entries(const QuorvModel* m, int* entries, int* nonlinear) {
  *entries = 0;
  *nonlinear = 0;
  walk_matrix(m, [&](int, double, int flag) {
    ++*entries;
    *nonlinear += flag;
  }, [](int32_t) {});
}

int conopt3_build_control_vector(QuorvModel* m, int** vector) {
  *vector = nullptr;
  int32_t* cnt = nullptr;
  if (mem_calloc_ints(&cnt, COIDEF_SIZE(), "conopt3_model", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  const NlpParamBlock* p = m->NLPPam;
  int entries = 0, nonlinear = 0;
  conopt3_count_entries(m, &entries, &nonlinear);
  const int numvar = m->numCols;
  const int numcon = m->numRows + 1;
  const int zero = 0, one = 1;
  const int optdir = m->objSense == 1 ? -1 : 1;
  const int itlim = p != nullptr ? p->NLP_ITRLMT : 0;
  const int errlim = numcon * (p != nullptr ? p->NLP_ERRLIM_FACTOR : 5);
  const double reslim = p != nullptr ? p->NLP_RESLIM : kNoTimeLimitSeconds;
  const int maxsup = superbasic_limit(m);
  int sum = COIDEF_INI(cnt);
  sum += COIDEF_NUMVAR(cnt, &numvar);
  sum += COIDEF_NUMCON(cnt, &numcon);
  sum += COIDEF_NUMNZ(cnt, &entries);
  sum += COIDEF_NUMNLNZ(cnt, &nonlinear);
  sum += COIDEF_BASE(cnt, &zero);
  sum += COIDEF_OPTDIR(cnt, &optdir);
  sum += COIDEF_OBJCON(cnt, &zero);
  sum += COIDEF_ITLIM(cnt, &itlim);
  sum += COIDEF_ERRLIM(cnt, &errlim);
  sum += COIDEF_STDOUT(cnt, &zero);
  sum += COIDEF_INISTAT(cnt, &zero);
  sum += COIDEF_FVFORALL(cnt, &zero);
  sum += COIDEF_FVINCLIN(cnt, &one);
  sum += COIDEF_EMPTYROW(cnt, &one);
  sum += COIDEF_EMPTYCOL(cnt, &one);
  sum += COIDEF_DISCONT(cnt, &one);
  sum += COIDEF_DEBUG2D(cnt, &zero);
  sum += COIDEF_RESLIM(cnt, &reslim);
  sum += COIDEF_DEBUGFV(cnt, &zero);
  sum += COIDEF_MAXSUP(cnt, &maxsup);
  const bool lagrangian = is_quadratic(m) || own_list_hessian(m);
  if (lagrangian) {
    int count = 0, nodrv = 0;
    conopt3_2dlagr(nullptr, nullptr, nullptr, nullptr, nullptr, &nodrv, numvar, numcon, &count, 1,
                   m);
    if (nodrv != 0) count = 0;
    sum += COIDEF_NUM2D(cnt, &count);
  }
  bool ok = sum == 0;
  ok = ok && COIDEF_USRMEM(cnt, m) == 0;
  // Without a log that shows them the solver's lines are not asked for:
  // Ipopt then formats none of them.
  if (conopt3_shows_messages(m)) ok = ok && COIDEF_MESSAGE(cnt, conopt3_message) == 0;
  ok = ok && COIDEF_ERRMSG(cnt, conopt3_errmsg) == 0;
  ok = ok && COIDEF_STATUS(cnt, conopt3_status) == 0;
  ok = ok && COIDEF_SOLUTION(cnt, conopt3_solution) == 0;
  ok = ok && COIDEF_READMATRIX(cnt, conopt3_readmatrix) == 0;
  ok = ok && COIDEF_FDEVAL(cnt, conopt3_fdeval) == 0;
  if (ok && (is_quadratic(m) || m->hessFunc != nullptr))
    ok = COIDEF_2DDIR(cnt, conopt3_2ddir) == 0;
  if (ok && lagrangian) ok = COIDEF_2DLAGR(cnt, conopt3_2dlagr) == 0;
  ok = ok && COIDEF_OPTION(cnt, conopt3_option) == 0;
  ok = ok && COIDEF_PROGRESS(cnt, conopt3_progress) == 0;
  if (!ok) {
    mem_free(cnt);
    return QVERR_INTERNAL;
  }
  *vector = cnt;
  return QVERR_OK;
}

int conopt3_readmatrix(double* lower, double* curr, double* upper, int*, int* type, double* rhs,
                       int* esta, int* colsta, int* rowno, double* value, int* nlflag, int n,
                       int m, int, void* usrmem) {
  QuorvModel* md = model_of(usrmem);
  const double* x = md->sol != nullptr ? md->sol->x : nullptr;
  for (int j = 0; j < n; ++j) {
    // Bounds beyond the infinity are left to the solver's own infinite default.
    if (md->lower[j] > -COI_INFINITY) lower[j] = md->lower[j];
    if (md->upper[j] < COI_INFINITY) upper[j] = md->upper[j];
    double v = x != nullptr ? x[j] : 0.0;
    if (v < lower[j]) {
      if (upper[j] - lower[j] > kWideRange) v = lower[j] + 1.0;
      else if (lower[j] == 0.0) v = upper[j];
      else v = lower[j];
    }
    curr[j] = std::min(v, upper[j]);
  }
  type[0] = kTypeFree;
  rhs[0] = -md->objConst;
  for (int i = 1; i < m; ++i) {
    rhs[i] = md->rhs[i - 1];
    switch (md->rowTypes[i - 1]) {
      case 'E': type[i] = kTypeEqual; break;
      case 'G': type[i] = kTypeGreater; break;
      case 'L': type[i] = kTypeLess; break;
      case 'N': type[i] = kTypeFree; break;
      default:
        // A row type the model should never hold: the solve cannot go on.
        log_line(md, "\n fault in model in call from CONOPT");
        log_line(md, "\n not a valid row type");
        log_line(md, "\n Contact your QUORV system");
        return 1;
    }
  }
  // A quadratic row's right-hand side belongs to its evaluated function.
  if (is_quadratic(md)) {
    for (int32_t b = 0; b < md->numQcRows; ++b)
      if (md->qcRowIndex[b] >= 0 && md->qcRowIndex[b] + 1 < m) rhs[md->qcRowIndex[b] + 1] = 0.0;
  } else if (md->fdeFunc != nullptr) {
    // So does the right-hand side of a nonlinear row that the library's own
    // evaluator serves, and the constant of its nonlinear objective: the
    // solver evaluates such rows whole and must not count them twice.
    if (nlp_row_value_holds_rhs(md) && md->nlpRowCount != nullptr)
      for (int i = 1; i < m; ++i)
        if (md->nlpRowCount[i - 1] > 0) rhs[i] = 0.0;
    if (nlp_objective_value_holds_constant(md) && md->numNlpObjNonzeros > 0) rhs[0] = 0.0;
  }
  std::fill(esta, esta + m, 0);
  int at = 0;
  colsta[0] = 0;
  walk_matrix(md, [&](int row, double v, int flag) {
    rowno[at] = row;
    value[at] = v;
    nlflag[at] = flag;
    ++at;
  }, [&](int32_t j) { colsta[j + 1] = at; });
  return 0;
}

int conopt3_fdeval(const double* x, double* g, double* jac, int rowno, const int* jcnm, int mode,
                   int, int* errcnt, int newpt, int, int nj, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  if (m->fdeFunc == nullptr) return 0;
  m->fdeFunc(m, m->fdeData, 0, rowno - 1, mode, const_cast<double*>(x), newpt,
             const_cast<int*>(jcnm), nj, g, jac, errcnt);
  return 0;
}

int conopt3_2ddir(const double* x, const double* dx, double* d2g, int rowno, const int* jcnm,
                  int newpt, int* nodrv, int, int nj, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  if (is_quadratic(m)) {
    *nodrv = 0;
    if (nj == 0) return 0;
    // The row's second derivative along dx is Q dx; the linear part of the
    // row has none.
    for (int k = 0; k < nj; ++k) d2g[jcnm[k]] = 0.0;
    const int32_t b = block_of_row(m, rowno - 1);
    if (b < 0) return 0;
    for (int32_t t = m->qcRowStart[b]; t < m->qcRowStart[b] + m->qcRowLen[b]; ++t) {
      const int32_t i = m->qcCol1[t], j = m->qcCol2[t];
      const double c = m->qcCoef[t];
      d2g[i] += c * dx[j];
      if (i != j) d2g[j] += c * dx[i];
    }
    return 0;
  }
  if (m->hessFunc == nullptr) {
    *nodrv = 1;
    return 0;
  }
  if (nj == 0) {
    *nodrv = 0;
    return 0;
  }
  if (m->hessDirWorkCap < nj || m->hessDirIdxWork == nullptr || m->hessDirValWork == nullptr) {
    const int64_t cap = std::min<int64_t>(2 * static_cast<int64_t>(nj) + kDirectionalSlack,
                                          static_cast<int64_t>(m->numCols) + 1);
    mem_release(&m->hessDirIdxWork);
    mem_release(&m->hessDirValWork);
    m->hessDirWorkCap = 0;
    if (mem_calloc_ints(&m->hessDirIdxWork, cap, "conopt3_model", __LINE__) != QVERR_OK ||
        mem_calloc_doubles(&m->hessDirValWork, cap, "conopt3_model", __LINE__) != QVERR_OK) {
      mem_release(&m->hessDirIdxWork);
      mem_release(&m->hessDirValWork);
      *nodrv = 1;
      return 0;
    }
    m->hessDirWorkCap = static_cast<int32_t>(cap);
  }
  int32_t* cols = m->hessDirIdxWork;
  double* vals = m->hessDirValWork;
  for (int k = 0; k < nj; ++k) {
    cols[k] = jcnm[k];
    vals[k] = d2g[jcnm[k]];
  }
  m->hessFunc(m, m->hessData, rowno - 1, const_cast<double*>(x), const_cast<double*>(dx),
              m->lower, m->upper, newpt, nj, cols, vals);
  for (int k = 0; k < nj; ++k) d2g[jcnm[k]] = vals[k];
  *nodrv = 0;
  return 0;
}

namespace {

// The Lagrangian of instruction lists: mode 1 plans the pattern (kept in
// the model's Lagrangian work array for the solve's later calls), mode 2
// gives it, mode 3 adds the values.
int list_lagrangian(QuorvModel* m, const double* x, const double* u, int* hsrw, int* hscl,
                    double* hsvl, int* nodrv, int* nhess, int mode) {
  *nodrv = 0;
  if (mode == 1) {
    *nhess = 0;
    std::vector<int32_t> plan;
    if (devhescal_sparse_plan(m, &plan) != QVERR_OK ||
        !ensure_lagrangian_work(m, static_cast<int64_t>(plan.size()))) {
      *nodrv = 1;
      return 0;
    }
    std::copy(plan.begin(), plan.end(), m->hessLagrWork);
    *nhess = devhescal_sparse_entries(m->hessLagrWork);
    return 0;
  }
  const int32_t* plan = m->hessLagrWork;
  if (plan == nullptr) {
    *nodrv = 1;
    return 0;
  }
  const int count = std::min(*nhess, devhescal_sparse_entries(plan));
  if (mode == 2) {
    for (int k = 0; k < count; ++k) {
      hsrw[k] = plan[2 + 2 * k];
      hscl[k] = plan[3 + 2 * k];
    }
  } else if (mode == 3) {
    // With the whole pattern asked for, the entries are summed straight into
    // the solver's values; a shorter pattern takes the first entries of the
    // plan's.
    const int entries = devhescal_sparse_entries(plan);
    if (count == entries) {
      if (devhescal_sparse_values(m, plan, x, u, hsvl) != QVERR_OK) *nodrv = 1;
      return 0;
    }
    std::vector<double> values(static_cast<size_t>(entries), 0.0);
    if (devhescal_sparse_values(m, plan, x, u, values.data()) != QVERR_OK) {
      *nodrv = 1;
      return 0;
    }
    for (int k = 0; k < count; ++k) hsvl[k] += values[static_cast<size_t>(k)];
  }
  return 0;
}

}  // namespace

int conopt3_2dlagr(const double* x, const double* u, int* hsrw, int* hscl, double* hsvl,
                   int* nodrv, int, int, int* nhess, int mode, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  if (own_list_hessian(m)) return list_lagrangian(m, x, u, hsrw, hscl, hsvl, nodrv, nhess, mode);
  if (!is_quadratic(m) || m->numQcRows <= 0) {
    if (mode == 1) *nhess = 0;
    return 0;
  }
  const int64_t n = m->numCols;
  const int64_t need = 3 * n + 2 * static_cast<int64_t>(m->numQcRows) + m->numQcNonzeros + 1;
  if (!ensure_lagrangian_work(m, need)) {
    *nodrv = 1;
    return 0;
  }
  int32_t* work = m->hessLagrWork;
  if (mode == 1) {
    int count = 0;
    walk_hessian_pairs(m, work, [&](int32_t, int32_t) { ++count; });
    *nhess = count;
  } else if (mode == 2) {
    int at = 0;
    walk_hessian_pairs(m, work, [&](int32_t i, int32_t j) {
      if (at >= *nhess) return;
      hscl[at] = i;
      hsrw[at] = j;
      ++at;
    });
  } else if (mode == 3) {
    // The pattern lists its pairs by ascending first index: the start of
    // each first index's run, then the second index searched inside it.
    int32_t* first = work;
    std::fill(first, first + n + 1, 0);
    for (int k = 0; k < *nhess; ++k)
      if (hscl[k] >= 0 && hscl[k] < n) ++first[hscl[k] + 1];
    for (int64_t i = 0; i < n; ++i) first[i + 1] += first[i];
    for (int32_t b = 0; b < m->numQcRows; ++b) {
      const double multiplier = u[m->qcRowIndex[b] + 1];
      for (int32_t t = m->qcRowStart[b]; t < m->qcRowStart[b] + m->qcRowLen[b]; ++t) {
        const int32_t i = m->qcCol1[t];
        const int* rows = hsrw + first[i];
        const int* rowsEnd = hsrw + first[i + 1];
        const int* at = std::lower_bound(rows, rowsEnd, m->qcCol2[t]);
        if (at != rowsEnd && *at == m->qcCol2[t]) hsvl[at - hsrw] += m->qcCoef[t] * multiplier;
      }
    }
  }
  return 0;
}
