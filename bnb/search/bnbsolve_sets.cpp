// Sets and semicontinuous columns as rows and binaries. Every qualifying
// set, in set order, then every qualifying semicontinuous column, in column
// order, adds rows over its members and new binary columns y:
//   SOS1, cardinality  x_i <= M_i y_i per member, sum y <= 1 (or the limit)
//   SOS2               x_i <= M_i (y_{i-1} + y_i), sum y <= 1 (k-1 binaries)
//   SOS3               sum x = 1 over members made binary (no new column)
//   semicontinuous     x <= u y (1e-8 x <= 1e8 y for an open u), x >= l y
// M_i is the member's upper bound after bound propagation, clamped into
// [0, 1e8]. A member whose propagated lower bound L_i is negative also gets
// x_i >= L_i y_i (x_i >= L_i (y_{i-1} + y_i) in an SOS2): bounded from above
// only, it could be nonzero with its binaries at 0.
#include "bnb/search/bnbsolve_sets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "quorv.h"

namespace {

constexpr char kSos1 = 1, kSos2 = 2, kSos3 = 3, kCard = 4;
// Big-M coefficients are clamped into [-kBigM, kBigM].
constexpr double kBigM = 1e8;
// An upper bound from here on is open: the row is scaled to keep its
// coefficients in range.
constexpr double kOpen = 1e30;
constexpr double kOpenScaleX = 1e-8;

bool qualifies(char type, int32_t len, int32_t limit) {
  switch (type) {
    case kSos2: return len > 2;
    case kSos3: return true;
    case kSos1: return len > 1;
    case kCard: return len > 1 || (len == 1 && limit == 0);
    default: return false;
  }
}

// The rows and columns to append, built row-wise and column-wise.
struct Additions {
  int32_t m0 = 0;  // rows before the insertion
  std::vector<char> row_type;
  std::vector<int> row_start{0};
  std::vector<int> row_cols;
  std::vector<double> row_coef;
  std::vector<double> rhs;
  std::vector<int> col_start{0};
  std::vector<int> col_rows;
  std::vector<double> col_coef;

  // A new row over model columns; returns its model index.
  int32_t row(char type, double b, std::initializer_list<std::pair<int32_t, double>> terms) {
    for (const auto& [j, a] : terms) {
      row_cols.push_back(j);
      row_coef.push_back(a);
    }
    row_type.push_back(type);
    rhs.push_back(b);
    row_start.push_back(static_cast<int>(row_cols.size()));
    return m0 + static_cast<int32_t>(row_type.size()) - 1;
  }
  int32_t rows() const { return static_cast<int32_t>(row_type.size()); }
  // Entries of the binary being built; close_column ends it.
  void entry(int32_t r, double a) {
    col_rows.push_back(r);
    col_coef.push_back(a);
  }
  void close_column() { col_start.push_back(static_cast<int>(col_rows.size())); }
  int32_t cols() const { return static_cast<int32_t>(col_start.size()) - 1; }
};

// Member bounds after propagation (the model's own when propagation cannot
// tell, as for rows that prove the model infeasible).
void propagated_bounds(QuorvModel* m, std::vector<double>* lower, std::vector<double>* upper) {
  const size_t n = static_cast<size_t>(m->numCols);
  lower->assign(m->lower, m->lower + n);
  upper->assign(m->upper, m->upper + n);
  std::vector<double> l(n + 1), u(n + 1);
  if (QVgetBestBounds(m, l.data(), u.data()) == QVERR_OK) {
    std::copy(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n), lower->begin());
    std::copy(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(n), upper->begin());
  }
}

double big_m(double upper) { return std::min(std::max(upper, 0.0), kBigM); }
double big_l(double lower) { return std::max(std::min(lower, 0.0), -kBigM); }

// How each new binary takes its value in an extended point.
struct BinaryRule {
  enum Kind { kMember, kSos2First, kSos2Last, kSos2Middle } kind;
  int32_t member;  // the member whose value decides
};

struct Counts {
  int32_t sos1 = 0, sos2 = 0, sos3 = 0, card = 0, sc = 0;
};

// Builds every addition; SOS3 members are noted for their conversion.
Counts build(QuorvModel* m, const std::vector<double>& lo, const std::vector<double>& up,
             Additions* add, std::vector<BinaryRule>* rules, std::vector<int32_t>* sos3_members) {
  Counts c;
  add->m0 = m->numRows;
  const int32_t n = m->numCols;
  for (int32_t k = 0; k < m->numSets; ++k) {
    const char type = m->setTypes[k];
    const int32_t len = m->setLen[k];
    const int32_t limit = m->setCard != nullptr ? m->setCard[k] : 0;
    if (!qualifies(type, len, limit)) continue;
    const int32_t* x = m->setCols + m->setStart[k];
    if (type == kSos3) {
      ++c.sos3;
      add->row_type.push_back('E');
      add->rhs.push_back(1.0);
      for (int32_t i = 0; i < len; ++i) {
        add->row_cols.push_back(x[i]);
        add->row_coef.push_back(1.0);
        sos3_members->push_back(x[i]);
      }
      add->row_start.push_back(static_cast<int>(add->row_cols.size()));
      continue;
    }
    const bool sos2 = type == kSos2;
    if (sos2) ++c.sos2;
    else if (type == kSos1) ++c.sos1;
    else ++c.card;
    // Upper rows, one per member, then the limit row, then the lower rows
    // of the members that can go negative.
    std::vector<int32_t> up_row(static_cast<size_t>(len)), low_row(static_cast<size_t>(len), -1);
    for (int32_t i = 0; i < len; ++i) up_row[i] = add->row('L', 0.0, {{x[i], 1.0}});
    const double cap = type == kCard ? static_cast<double>(limit) : 1.0;
    const int32_t limit_row = add->row('L', cap, {});
    for (int32_t i = 0; i < len; ++i)
      if (big_l(lo[x[i]]) < 0.0) low_row[i] = add->row('G', 0.0, {{x[i], 1.0}});
    const int32_t nbin = sos2 ? len - 1 : len;
    for (int32_t b = 0; b < nbin; ++b) {
      // Binary b covers member b, and in an SOS2 member b + 1 too.
      for (int32_t i = b; i <= (sos2 ? b + 1 : b); ++i) {
        add->entry(up_row[i], -big_m(up[x[i]]));
        if (low_row[i] >= 0) add->entry(low_row[i], -big_l(lo[x[i]]));
      }
      add->entry(limit_row, 1.0);
      add->close_column();
      BinaryRule rule{BinaryRule::kMember, x[b]};
      if (sos2) {
        rule = b == 0 ? BinaryRule{BinaryRule::kSos2First, x[0]}
               : b == nbin - 1 ? BinaryRule{BinaryRule::kSos2Last, x[len - 1]}
                               : BinaryRule{BinaryRule::kSos2Middle, x[b]};
      }
      rules->push_back(rule);
    }
  }
  if (m->scCols != nullptr && m->scLower != nullptr) {
    std::vector<int32_t> order;
    for (int32_t k = 0; k < m->numSemiCont; ++k)
      if (m->scCols[k] >= 0 && m->scCols[k] < n && m->scLower[k] > 0.0) order.push_back(k);
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return m->scCols[a] < m->scCols[b]; });
    for (int32_t k : order) {
      ++c.sc;
      const int32_t x = m->scCols[k];
      const double u = m->upper[x];
      const bool open = u >= kOpen;
      const int32_t ru = add->row('L', 0.0, {{x, open ? kOpenScaleX : 1.0}});
      const int32_t rl = add->row('G', 0.0, {{x, 1.0}});
      add->entry(ru, open ? -kBigM : -u);
      add->entry(rl, -m->scLower[k]);
      add->close_column();
      rules->push_back({BinaryRule::kMember, x});
    }
  }
  return c;
}

// The new binaries' values for a feasible point of the model as it was:
// each set's binaries follow their members' values.
void extend_point(const std::vector<BinaryRule>& rules, int32_t n0, double t, double* x) {
  const int32_t nb = static_cast<int32_t>(rules.size());
  auto on = [&](int32_t j) { return std::fabs(x[j]) > t; };
  for (int32_t b = 0; b < nb; ++b) {
    const BinaryRule& r = rules[b];
    double& y = x[n0 + b];
    switch (r.kind) {
      case BinaryRule::kMember:
      case BinaryRule::kSos2First:
      case BinaryRule::kSos2Last: y = on(r.member) ? 1.0 : 0.0; break;
      case BinaryRule::kSos2Middle: y = 0.0; break;
    }
  }
  // A middle binary of an SOS2 is on when its member is and neither
  // neighbour covers it.
  // Its neighbours belong to the same set: an SOS2 of k members has a first
  // and a last binary around its k - 3 middle ones.
  for (int32_t b = 0; b < nb; ++b) {
    if (rules[b].kind != BinaryRule::kSos2Middle) continue;
    if (on(rules[b].member) && x[n0 + b - 1] == 0.0 && x[n0 + b + 1] == 0.0) x[n0 + b] = 1.0;
  }
}

int32_t print_level(QuorvModel* m) {
  int v = 0;
  QVgetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, &v);
  return v;
}

}  // namespace

int bnbsolve_insert_sets_and_sc(QuorvModel* m, std::vector<SetMemberSave>* saves) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  m->setRowsAdded = m->setColsAdded = 0;
  if (m->numSets <= 0 && m->numSemiCont <= 0) return QVERR_OK;
  const int32_t n0 = m->numCols, m0 = m->numRows;

  std::vector<double> lo, up;
  propagated_bounds(m, &lo, &up);
  Additions add;
  std::vector<BinaryRule> rules;
  std::vector<int32_t> sos3;
  const Counts c = build(m, lo, up, &add, &rules, &sos3);
  if (add.rows() == 0) return QVERR_OK;
  if (print_level(m) >= 1 && m->logDispatch != nullptr)
    bb_log_format(m, "\nInserting (Sets (s1,s2,s3,card), SC )= (%5u,%5u,%5u,%5u), %6u \n",
                  static_cast<unsigned>(c.sos1), static_cast<unsigned>(c.sos2),
                  static_cast<unsigned>(c.sos3), static_cast<unsigned>(c.card),
                  static_cast<unsigned>(c.sc));

  // The columns' bounds and types as given: the removal puts back whatever
  // the SOS3 conversion or the solve in between left changed.
  if (saves != nullptr) {
    saves->clear();
    for (int32_t j = 0; j < n0; ++j)
      saves->push_back({j, m->lower[j], m->upper[j], m->colTypes != nullptr ? m->colTypes[j] : 'C'});
  }

  // The record and start point are held aside: the edits would drop them.
  MipSolution* rec = m->mipsol;
  double* start = m->startPoint;
  m->mipsol = nullptr;
  m->startPoint = nullptr;

  const int32_t nnew = add.cols();
  const int32_t nnz_need =
      m->nnz + static_cast<int32_t>(add.row_cols.size() + add.col_rows.size());
  int rc = QVsetProbAllocSizes(m, std::max(m->colCap, n0 + nnew),
                               std::max(m->rowCap, m0 + add.rows()), std::max(m->nnzCap, nnz_need));
  if (rc == QVERR_OK)
    rc = QVaddConstraints(m, add.rows(), add.row_type.data(), nullptr, add.row_start.data(),
                          add.row_coef.data(), add.row_cols.data(), add.rhs.data());
  if (rc == QVERR_OK && nnew > 0) {
    const std::string types(static_cast<size_t>(nnew), 'B');
    const std::vector<double> zero(static_cast<size_t>(nnew), 0.0), one(static_cast<size_t>(nnew), 1.0);
    rc = QVaddVariables(m, nnew, types.data(), nullptr, add.col_start.data(), nullptr,
                        add.col_coef.data(), add.col_rows.data(), zero.data(), zero.data(),
                        one.data());
  }
  if (rc == QVERR_OK) {
    // SOS3 members become binaries of the one equality.
    for (int32_t j : sos3) {
      const char type = m->colTypes != nullptr ? m->colTypes[j] : 'C';
      const double zero = 0.0, one = 1.0;
      if (m->lower[j] != 0.0) rc = QVmodifyLowerBounds(m, 1, &j, &zero);
      if (rc == QVERR_OK && m->upper[j] != 1.0) rc = QVmodifyUpperBounds(m, 1, &j, &one);
      const char bin = 'B';
      if (rc == QVERR_OK && type != 'B' && type != 'I') rc = QVmodifyVariableType(m, 1, &j, &bin);
      if (rc != QVERR_OK) break;
    }
  }
  // Whatever was added is recorded, so that the removal takes it away.
  m->setRowsAdded = m->numRows - m0;
  m->setColsAdded = m->numCols - n0;
  if (rc == QVERR_OK) {
    m->setsAsRows = 1;
    m->scAsRows = 1;
  }

  m->mipsol = rec;
  m->startPoint = start;
  const int32_t n = m->numCols;
  if (n > n0 && rec != nullptr) {
    if (rc == QVERR_NO_MEMORY) {
      model_free_mip_solution(m);
    } else {
      mem_release(&rec->duals);
      mem_release(&rec->redcosts);
      mem_release(&rec->rowBasis);
      mem_release(&rec->colBasis);
      rec->cacheRows = rec->cacheCols = 0;
      if (mem_realloc_doubles(&rec->x, n, "bnbsolve_sets", __LINE__) != QVERR_OK) {
        model_free_mip_solution(m);
      } else {
        std::fill(rec->x + n0, rec->x + n, 0.0);
        const bool held = rec->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM ||
                          rec->MIPstatus == QV_STATUS_FEASIBLE;
        if (rc == QVERR_OK && held) extend_point(rules, n0, m->MIPPam->feasTol, rec->x);
      }
    }
  }
  if (n > n0 && start != nullptr) {
    if (mem_realloc_doubles(&m->startPoint, n, "bnbsolve_sets", __LINE__) != QVERR_OK)
      mem_release(&m->startPoint);
    else
      std::fill(m->startPoint + n0, m->startPoint + n, 0.0);
  }
  return rc;
}

int bnbsolve_remove_sets_and_sc(QuorvModel* m, std::vector<SetMemberSave>* saves) {
  if (m == nullptr) return QVERR_OK;
  const int32_t cols = m->setColsAdded, rows = m->setRowsAdded;
  int rc = QVERR_OK;
  if (cols > 0 || rows > 0 || (saves != nullptr && !saves->empty())) {
    MipSolution* rec = m->mipsol;
    double* start = m->startPoint;
    m->mipsol = nullptr;
    m->startPoint = nullptr;
    if (cols > 0) {
      std::vector<int> list(static_cast<size_t>(cols));
      for (int32_t k = 0; k < cols; ++k) list[k] = m->numCols - cols + k;
      rc = QVdeleteVariables(m, cols, list.data());
    }
    if (rows > 0) {
      std::vector<int> list(static_cast<size_t>(rows));
      for (int32_t k = 0; k < rows; ++k) list[k] = m->numRows - rows + k;
      const int drc = QVdeleteConstraints(m, rows, list.data());
      if (rc == QVERR_OK) rc = drc;
    }
    if (saves != nullptr) {
      for (const SetMemberSave& s : *saves) {
        int32_t j = s.column;
        if (j >= m->numCols) continue;
        if (m->lower[j] != s.lower) QVmodifyLowerBounds(m, 1, &j, &s.lower);
        if (m->upper[j] != s.upper) QVmodifyUpperBounds(m, 1, &j, &s.upper);
        const char type = m->colTypes != nullptr ? m->colTypes[j] : 'C';
        if (type != s.type) QVmodifyVariableType(m, 1, &j, &s.type);
      }
      saves->clear();
    }
    m->mipsol = rec;
    m->startPoint = start;
  }
  m->setRowsAdded = m->setColsAdded = 0;
  m->setsAsRows = m->scAsRows = 0;
  return rc;
}

int SetRowsGuard::insert() {
  armed_ = true;
  return bnbsolve_insert_sets_and_sc(model_, &saves_);
}

int SetRowsGuard::remove() {
  if (!armed_) return QVERR_OK;
  armed_ = false;
  return bnbsolve_remove_sets_and_sc(model_, &saves_);
}

extern "C" QV_API int QVwriteWithSetsAndSC(QuorvModel* pModel, const char* pszFname,
                                           int nFormat) {
  try {
    if (pModel == nullptr) return QVERR_NULL_POINTER;
    SetRowsGuard guard(pModel);
    int rc = guard.insert();
    if (rc == QVERR_OK) rc = QVwriteMPSFile(pModel, pszFname, nFormat);
    const int removed = guard.remove();
    return rc != QVERR_OK ? rc : removed;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
