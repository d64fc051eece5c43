// bnbdec_solve_with_linking_rows and its composite: the blocks of a model
// tied by linking columns are solved alone, appended side by side into one
// composite model (bnbdec_append_model), solved there together, and solved
// once more after the rows that make the copies of each linking column
// agree (bnbdec_append_linking_rows).
#include "bnb/dec/bnbdec_linked.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "clib/base/bnbdec_build.h"
#include "clib/base/dual_model.h"
#include "clib/base/model.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "quorv.h"

namespace {

// The block count is only what is asked of QVfindBlockStructure; the loops below run over the
// count that QVgetBlockStructure reports back.
constexpr int kLinkedBlocks = 3;
constexpr int kTypeLinkingColumns = 3;

// One pointer for the whole process, so a hook set here runs in each later linked solve until it
// is replaced or set to null.
void (*g_composite_hook)(QuorvModel*) = nullptr;

// Names of a model's columns or rows as held (empty where none).
std::vector<std::string> names_of(char** names, int32_t count) {
  // Copies are taken so that names can be changed without touching the model. A missing name stays
  // as an empty string at its index, which keeps names and columns or rows aligned.
  std::vector<std::string> out(static_cast<size_t>(count));
  if (names == nullptr) return out;
  for (int32_t i = 0; i < count; ++i)
    if (names[i] != nullptr) out[static_cast<size_t>(i)] = names[i];
  return out;
}

// A name not in `taken`: the wanted one, else with "_<k>" for k = 2, 3, ...
std::string free_name(const std::string& wanted, const std::set<std::string>& taken) {
  // The suffix goes on the wanted name, not on the last try: with "x" and "x_2" taken the result
  // is "x_3", not "x_2_3". The set is finite, so the loop ends. The caller must add the result to
  // the set before asking for the next name.
  std::string name = wanted;
  for (int k = 2; taken.count(name) != 0; ++k) name = wanted + "_" + std::to_string(k);
  return name;
}

// The block's column names, its copies of linking columns renamed so that
// no two columns of the composite share a name: the block's digit over the
// second character, or the name with "_<block>" where that is not free.
int block_column_names(QuorvModel* composite, QuorvModel* block, QuorvModel* source,
                       std::vector<std::string>* out) {
  // Works on the block's names by column index, so the result lines up with the column arrays that
  // bnbdec_append_model passes on. For block 2, a linking column "x15" becomes "x25"; if that is
  // taken it becomes "x15_2", and then "x15_2_2". A one-letter "x" goes straight to "x_2".
  std::vector<std::string> names = names_of(block->colNames, block->numCols);
  const BlockStructure* bs = block->blocks;
  if (bs == nullptr || bs->colBlock == nullptr) return QVERR_NOT_AVAILABLE;
  std::set<std::string> taken;
  for (const std::string& s : names_of(composite->colNames, composite->numCols)) taken.insert(s);
  // The source's own columns keep their names in the composite; a linking
  // column's name is free for one copy.
  const BlockStructure* ss = source != nullptr ? source->blocks : nullptr;
  // Names of blocks not yet appended count as taken too, so a copy renamed now cannot collide with
  // a column that arrives later. With a null source only the composite's present names are
  // avoided.
  if (source != nullptr)
    for (int32_t j = 0; j < source->numCols; ++j)
      if (ss == nullptr || ss->colBlock == nullptr || ss->colBlock[j] != 0)
        taken.insert(source->colNames != nullptr && source->colNames[j] != nullptr
                         ? source->colNames[j]
                         : "");
  const int32_t b = block->blockNumber;
  for (int32_t j = 0; j < block->numCols; ++j) {
    // A negative entry marks a copy of a linking column. The block's own columns are skipped and
    // keep their names.
    if (bs->colBlock[j] >= 0) continue;
    std::string& name = names[static_cast<size_t>(j)];
    std::string wanted;
    // The digit form needs a second character to overwrite and a block number of one digit; other
    // cases fall through to the suffix.
    if (name.size() >= 2 && b >= 0 && b <= 9) {
      wanted = name;
      wanted[1] = static_cast<char>('0' + b);
    }
    if (wanted.empty() || taken.count(wanted) != 0)
      wanted = free_name(name + "_" + std::to_string(b), taken);
    // Recorded at once, so that two copies within the same block cannot be given one name either.
    taken.insert(wanted);
    name = wanted;
  }
  *out = std::move(names);
  return QVERR_OK;
}

std::vector<char*> pointers(std::vector<std::string>& names) {
  // The pointers reach into the strings, so the name vector must stay alive and unchanged while
  // the array is in use. An unnamed entry gives a pointer to an empty string, not a null pointer;
  // only the extra last slot is null.
  std::vector<char*> out;
  out.reserve(names.size() + 1);
  for (std::string& s : names) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The block's linear data as QVgetLPData hands it out.
struct LpData {
  int sense = 1;
  double constant = 0.0;
  std::vector<double> cost, rhs, values, lower, upper;
  std::vector<char> rowTypes, colTypes;
  std::vector<int> colStart, colLen, rowIndex;
};

int read_lp(QuorvModel* block, int n, int m, int nnz, LpData* d) {
  // The additional element keeps each data() pointer usable when the block has no columns, rows or
  // nonzeros, and gives colStart its end entry.
  d->cost.assign(static_cast<size_t>(n) + 1, 0.0);
  d->lower.assign(static_cast<size_t>(n) + 1, 0.0);
  d->upper.assign(static_cast<size_t>(n) + 1, 0.0);
  d->rhs.assign(static_cast<size_t>(m) + 1, 0.0);
  d->rowTypes.assign(static_cast<size_t>(m) + 1, '\0');
  d->colStart.assign(static_cast<size_t>(n) + 1, 0);
  d->colLen.assign(static_cast<size_t>(n) + 1, 0);
  d->rowIndex.assign(static_cast<size_t>(nnz) + 1, 0);
  d->values.assign(static_cast<size_t>(nnz) + 1, 0.0);
  d->colTypes.assign(static_cast<size_t>(n) + 1, '\0');
  int rc = QVgetLPData(block, &d->sense, &d->constant, d->cost.data(), d->rhs.data(),
                       d->rowTypes.data(), d->colStart.data(), d->colLen.data(), d->values.data(),
                       d->rowIndex.data(), d->lower.data(), d->upper.data());
  if (rc != QVERR_OK) return rc;
  return QVgetVarType(block, d->colTypes.data());
}

// Stdout lines of the solve, formatted in the "C" locale.
template <typename... A>
void out(const char* fmt, A... args) {
  std::fputs(bb_format(fmt, args...).c_str(), stdout);
  // Flushed line by line so that progress shows before the next long solve begins.
  std::fflush(stdout);
}

// Status and objective of a solved model; 12 and 0 where it has none.
void solve_result(QuorvModel* model, int* status, double* objective) {
  *status = QV_STATUS_UNKNOWN;
  *objective = 0.0;
  int s = QV_STATUS_UNKNOWN;
  if (QVgetMIPSolutionStatus(model, &s) == QVERR_OK) *status = s;
  double v = 0.0;
  if (QVgetInfo(model, QV_DINFO_MIP_OBJ, &v) == QVERR_OK) *objective = v;
}

// The composite's MIP callback. Only with the linking rows in are its points
// points of the model: then the user's callback sees them over the model's
// columns (a linking column takes its block-1 copy's value), with the
// composite's objective, which is the model's there.
struct CompositeBridge {
  QuorvModel* model = nullptr;
  // Filled block by block in append order, because the position in this vector is the composite's
  // column index.
  std::vector<int32_t> column;  // model column of each composite column, -1 none
  std::vector<double> point;
  bool active = false;
};

int composite_mip_callback(QuorvModel* composite, void* data, double objective, double* x) {
  // Entries of -1, the copies from later blocks, are passed over, so the value of the block-1 copy
  // stands. The callback's return value goes back to the composite's solve unchanged.
  auto* bridge = static_cast<CompositeBridge*>(data);
  QuorvModel* m = bridge->model;
  if (!bridge->active || m->mipCallback == nullptr) return 0;
  const int32_t cols =
      std::min<int32_t>(composite->numCols, static_cast<int32_t>(bridge->column.size()));
  for (int32_t c = 0; c < cols; ++c) {
    const int32_t j = bridge->column[static_cast<size_t>(c)];
    if (j >= 0) bridge->point[static_cast<size_t>(j)] = x[c];
  }
  return m->mipCallback(m, m->mipCallbackData, objective, bridge->point.data());
}

int solve_linked(QuorvModel* m) {
  int rc = QVfindBlockStructure(m, kLinkedBlocks, kTypeLinkingColumns);
  if (rc != QVERR_OK) return rc;
  int blocks = 0, type = 0;
  rc = QVgetBlockStructure(m, &blocks, nullptr, nullptr, &type);
  if (rc != QVERR_OK) return rc;
  QuorvModel* composite = QVcreateModel(m->env, &rc);
  if (composite == nullptr) return rc != QVERR_OK ? rc : QVERR_NO_MEMORY;
  // One slot per block, slot 0 unused.
  std::vector<QuorvModel*> table(static_cast<size_t>(blocks) + 1, nullptr);
  CompositeBridge bridge;
  bridge.model = m;
  bridge.point.assign(static_cast<size_t>(m->numCols) + 1, 0.0);

  // The work sits in a lambda so that its early returns all lead to the one release of sub-models
  // and composite below.
  auto run = [&]() -> int {
    double sobj = 0.0;
    bool appended_all = true;
    for (int k = 1; k <= blocks; ++k) {
      int code = QVERR_OK;
      QuorvModel* sub = QVcreateModel(m->env, &code);
      if (sub == nullptr) return code != QVERR_OK ? code : QVERR_NO_MEMORY;
      table[static_cast<size_t>(k)] = sub;
      code = bnbdec_build_linked_block_model(m, sub, k, 1);
      if (code != QVERR_OK) return code;
      // This solve feeds only the printed line and the sum. The append takes the block's data, not
      // its point, so a block without a solution still goes into the composite.
      QVsolveMIP(sub, nullptr);
      int stat = QV_STATUS_UNKNOWN;
      double obj = 0.0;
      solve_result(sub, &stat, &obj);
      sobj += obj;
      const int32_t base = composite->numCols;
      // Once one append fails, the short circuit stops all later ones, while the remaining blocks
      // are still built, solved and reported. The column count is compared as well, since the
      // bridge relies on exact offsets.
      appended_all = appended_all && bnbdec_append_model(composite, sub, m) == QVERR_OK &&
                     composite->numCols == base + sub->numCols;
      if (appended_all) {
        for (int32_t j = 0; j < sub->numCols; ++j) {
          const int32_t src = sub->blocks->colBlock[j];
          // A linking column j is held as -1 - j: an entry of -4 gives model column 3 in block 1
          // and -1 in the later blocks.
          bridge.column.push_back(src >= 0 ? src : (k == 1 ? -1 - src : -1));
        }
      }
      int32_t nc0 = 0, nb0 = 0, ni0 = 0, nc = 0, nb = 0, ni = 0;
      query_count_var_types(sub, &nc0, &nb0, &ni0);
      query_count_var_types(composite, &nc, &nb, &ni);
      out("k=%d, (obj=%f, sobj=%f, stat=%d), (nc0,nb0,ni0)=(%d,%d,%d), (nc,nb,ni)=(%d,%d,%d)\n", k,
          obj, sobj, stat, nc0, nb0, ni0, nc, nb, ni);
    }
    composite->callback = m->callback;
    composite->callbackData = m->callbackData;
    composite->logFunc = m->logFunc;
    composite->logData = m->logData;
    composite->logDispatch = m->logDispatch;
    composite->objPrintMul = m->objPrintMul;
    if (m->mipCallback != nullptr) {
      composite->mipCallback = composite_mip_callback;
      composite->mipCallbackData = &bridge;
    }
    // The bridge maps the composite's columns only when every append went in.
    const bool mapped =
        appended_all && static_cast<int32_t>(bridge.column.size()) == composite->numCols;

    out("\nsolving without linking rows\n");
    // Here the copies of a linking column may still take different values, so the bridge stays
    // inactive during this solve.
    QVsolveMIP(composite, nullptr);
    int stat = QV_STATUS_UNKNOWN;
    double obj = 0.0;
    solve_result(composite, &stat, &obj);
    out("k=%d, obj=%f, stat=%d\n", 0, obj, stat);

    out("\nappending linking rows\n");
    // The code only decides whether the bridge is switched on; the second solve runs either way.
    const int appended = bnbdec_append_linking_rows(composite, table.data(), blocks);
    if (g_composite_hook != nullptr) g_composite_hook(composite);
    out("\nsolving with linking rows\n");
    bridge.active = mapped && appended == QVERR_OK;
    QVsolveMIP(composite, nullptr);
    bridge.active = false;
    solve_result(composite, &stat, &obj);
    out("k=%d, obj=%f, stat=%d\n", 0, obj, stat);
    return QVERR_OK;
  };
  rc = run();
  // Slot 0 and the slots of blocks never reached are null and are skipped.
  for (QuorvModel*& sub : table)
    if (sub != nullptr) QVdeleteModel(&sub);
  // The composite holds a pointer to the local bridge as callback data, so it must be gone before
  // this function returns.
  QVdeleteModel(&composite);
  return rc;
}

}  // namespace

int bnbdec_append_model(QuorvModel* composite, QuorvModel* block, QuorvModel* source) {
  if (composite == nullptr || block == nullptr) return QVERR_NULL_POINTER;
  // Serves as a probe: QVERR_NOT_AVAILABLE is taken to mean that the composite holds no data yet,
  // which selects loading over appending.
  int rc = QVgetDimensions(composite, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr);
  if (rc != QVERR_OK && rc != QVERR_NOT_AVAILABLE) return rc;
  const bool first = rc == QVERR_NOT_AVAILABLE;
  int n = 0, m = 0, nnz = 0;
  rc = QVgetDimensions(block, &n, &m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  LpData d;
  rc = read_lp(block, n, m, nnz, &d);
  if (rc != QVERR_OK) return rc;
  std::vector<std::string> colNames;
  rc = block_column_names(composite, block, source, &colNames);
  if (rc != QVERR_OK) return rc;
  std::vector<std::string> rowNames = names_of(block->rowNames, m);
  std::vector<char*> cn = pointers(colNames);
  std::vector<char*> rn = pointers(rowNames);

  if (first) {
    // The first block sets the composite's objective sense and constant. Later appends pass
    // neither, so the constant is counted once.
    rc = QVloadLPData(composite, m, n, d.sense, d.constant, d.cost.data(), d.rhs.data(),
                      d.rowTypes.data(), nnz, d.colStart.data(), d.colLen.data(), d.values.data(),
                      d.rowIndex.data(), d.lower.data(), d.upper.data());
    if (rc == QVERR_OK) rc = QVloadVarType(composite, d.colTypes.data());
    if (rc == QVERR_OK)
      rc = QVloadNameData(composite, nullptr, nullptr, nullptr, nullptr, nullptr, rn.data(),
                          cn.data(), nullptr);
    return rc;
  }
  // Must be read before QVaddVariables raises the column count. With 10 columns already present,
  // the block's column 3 becomes 13.
  const int32_t shift = composite->numCols;
  std::vector<int32_t> rowStart(static_cast<size_t>(m) + 1, 0);
  std::vector<int32_t> colIndex(static_cast<size_t>(nnz) + 1, 0);
  std::vector<double> rowValues(static_cast<size_t>(nnz) + 1, 0.0);
  // QVaddConstraints takes its entries by row while the block's data is by column, hence the
  // transpose.
  rc = optimize_transpose_matrix(m, n, d.colStart.data(), d.colLen.data(), d.rowIndex.data(),
                                 d.values.data(), rowStart.data(), colIndex.data(),
                                 rowValues.data());
  if (rc != QVERR_OK) return rc;
  for (int32_t q = 0; q < nnz; ++q) colIndex[static_cast<size_t>(q)] += shift;
  // The columns go in without matrix entries, which arrive with the rows. They must come first,
  // because the shifted row entries refer to them.
  rc = QVaddVariables(composite, n, d.colTypes.data(), cn.data(), nullptr, nullptr, nullptr,
                      nullptr, d.cost.data(), d.lower.data(), d.upper.data());
  if (rc != QVERR_OK) return rc;
  if (m == 0) return QVERR_OK;
  return QVaddConstraints(composite, m, d.rowTypes.data(), rn.data(), rowStart.data(),
                          rowValues.data(), colIndex.data(), d.rhs.data());
}

// Chains neighbouring blocks with rows x - y = 0, which makes all copies of a linking column
// equal. Each block must hold its linking columns first and in the same order. With blocks of 5, 6
// and 4 columns and two linking columns, the rows pair columns 0-5, 1-6, 5-11 and 6-12.
int bnbdec_append_linking_rows(QuorvModel* composite, QuorvModel* const* table, int blocks) {
  if (composite == nullptr || table == nullptr) return QVERR_NULL_POINTER;
  // L from the blocks' maps, the last block's count standing.
  int32_t linking = 0;
  for (int k = 1; k <= blocks; ++k) {
    const QuorvModel* sub = table[k];
    if (sub == nullptr || sub->blocks == nullptr || sub->blocks->colBlock == nullptr)
      return QVERR_INTERNAL;
    int32_t count = 0;
    for (int32_t j = 0; j < sub->numCols; ++j)
      if (sub->blocks->colBlock[j] < 0) ++count;
    linking = count;
  }
  const int64_t want = static_cast<int64_t>(blocks > 1 ? blocks - 1 : 0) * linking;
  std::vector<int> rowStart{0}, cols, copies;
  std::vector<double> values;
  int32_t base = 0;
  for (int k = 1; k < blocks; ++k) {
    const QuorvModel* here = table[k];
    const QuorvModel* next = table[k + 1];
    const int32_t nextBase = base + here->numCols;
    for (int32_t t = 0; t < linking; ++t) {
      // The t-th columns of both blocks must be copies of one linking column.
      if (t >= here->numCols || t >= next->numCols) continue;
      const int32_t a = here->blocks->colBlock[t];
      if (a >= 0 || a != next->blocks->colBlock[t]) continue;
      cols.push_back(base + t);
      values.push_back(1.0);
      cols.push_back(nextBase + t);
      values.push_back(-1.0);
      rowStart.push_back(static_cast<int>(cols.size()));
      copies.push_back(nextBase + t);
    }
    base = nextBase;
  }
  const int64_t rows = static_cast<int64_t>(rowStart.size()) - 1;
  // A pair skipped above leaves the count short. The composite is then left without any linking
  // row rather than coupled in part.
  if (rows != want || static_cast<int64_t>(values.size()) != 2 * want) return QVERR_INTERNAL;
  if (rows == 0) return QVERR_OK;
  // The offsets hold only if the composite consists of exactly these blocks in table order: 5 + 6
  // + 4 must equal its 15 columns.
  if (base + table[blocks]->numCols != composite->numCols) return QVERR_INTERNAL;

  std::set<std::string> taken;
  for (const std::string& s : names_of(composite->rowNames, composite->numRows)) taken.insert(s);
  std::vector<std::string> names;
  for (int64_t r = 0; r < rows; ++r) {
    // Numbering starts at L0000000; if the composite already has a row of that name, the new one
    // becomes L0000000_2.
    std::string name = free_name(bb_format("L%07d", static_cast<int>(r)), taken);
    taken.insert(name);
    names.push_back(std::move(name));
  }
  std::vector<char*> rn = pointers(names);
  const std::string types(static_cast<size_t>(rows), 'E');
  const std::vector<double> rhs(static_cast<size_t>(rows), 0.0);
  int rc = QVaddConstraints(composite, static_cast<int>(rows), types.data(), rn.data(),
                            rowStart.data(), values.data(), cols.data(), rhs.data());
  if (rc != QVERR_OK) return rc;
  // Copies from block 2 onward lose their cost, so a linking column is charged once, through its
  // block-1 copy. The rows go in first: if adding them fails, the costs stay as they were.
  const std::vector<double> zeros(copies.size(), 0.0);
  return QVmodifyObjective(composite, static_cast<int>(copies.size()), copies.data(), zeros.data());
}

void bnbdec_set_composite_hook(void (*hook)(QuorvModel* composite)) { g_composite_hook = hook; }

int bnbdec_solve_with_linking_rows(QuorvModel* model, int type) {
  (void)type;  // the solve always asks for three blocks tied by linking columns
  if (model == nullptr) return QVERR_NULL_POINTER;
  try {
    // QVERR_OK means that both composite solves were run, not that they found a solution. Their
    // outcome shows in the printed status and objective, and their points reach the user through
    // the MIP callback.
    return solve_linked(model);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
