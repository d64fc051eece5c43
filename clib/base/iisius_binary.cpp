// The binary-search filters of the necessary-rows phase: instead of testing
// rows one at a time they switch off half of a set of rows and re-solve.
// When the model stays infeasible the whole half is deleted at once; when it
// becomes feasible the half holds a needed row and the search narrows into
// it. The generalized search keeps groups of rows, each known to hold a
// needed row, and splits the largest until every group holds one row; the
// depth-first search follows one half down to a single needed row, sets the
// other half aside and comes back for it. Both keep their row sets in the
// library's ordered map and, under the sensitivity filter, delete the rows
// of zero dual value in bulk after every infeasible test.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "clib/base/avl.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"

namespace {

const void* iis_tree_key(const void* item) { return item; }

void* iis_tree_copy(const void* item) {
  void* copy = std::malloc(sizeof(IisTreeItem));
  if (copy != nullptr) std::memcpy(copy, item, sizeof(IisTreeItem));
  return copy;
}

void iis_tree_free_item(void* item) { std::free(item); }

void* iis_tree_copy_out(void* destination, const void* item) {
  std::memcpy(destination, item, sizeof(IisTreeItem));
  return destination;
}

void* iis_tree_alloc(size_t bytes) { return std::malloc(bytes); }
void iis_tree_free(void* block) { std::free(block); }

const IisTreeItem& item_at(const AvlNode* node) {
  return *static_cast<const IisTreeItem*>(node->item);
}

// The items of a tree in its order, copied out: moving them to other trees
// may then delete from this one.
std::vector<IisTreeItem> items_of(const AvlTree* tree) {
  std::vector<IisTreeItem> items;
  items.reserve(static_cast<size_t>(avl_count(tree)));
  for (AvlNode* node = avl_next(avl_head(tree)); node != nullptr; node = avl_next(node))
    items.push_back(item_at(node));
  return items;
}

int insert(AvlTree* tree, const IisTreeItem& item) {
  return avl_insert(tree, &item, 0) != nullptr ? QVERR_OK : QVERR_NO_MEMORY;
}

IisTreeItem key_of_row(int row) { return IisTreeItem{row, -1, 0, -1}; }

bool holds(const AvlTree* tree, int row) {
  const IisTreeItem key = key_of_row(row);
  return avl_find(tree, &key) != nullptr;
}

// Moves every item of `from` into `to` and leaves `from` empty.
int move_all(AvlTree* from, AvlTree* to) {
  for (const IisTreeItem& item : items_of(from)) {
    const int rc = insert(to, item);
    if (rc != 0) return rc;
  }
  return avl_clear(from);
}

// The norms whose switching the filter knows.
bool norm_admitted(const IisWorkRecord* w, bool depthFirst) {
  return w->norm == IIS_NORM_ONE_OBJ || w->norm == IIS_NORM_ONE_BND ||
         (depthFirst && w->norm == IIS_NORM_ONE_ORG);
}

// Switches every row of a tree off or on; 2015 when a change fails.
int switch_tree(QuorvModel* model, IisWorkRecord* w, const AvlTree* tree, bool on) {
  for (AvlNode* node = avl_next(avl_head(tree)); node != nullptr; node = avl_next(node)) {
    if (iis_switch_row(model, w, item_at(node).row, on) != 0) {
      iis_modify_failed(model, w);
      return QVERR_INTERNAL;
    }
  }
  return QVERR_OK;
}

// The trees both searches use, the group arrays of the given capacity, and
// the first group.
int create_trees(IisWorkRecord* w, int capacity) {
  AvlTree** mine[] = {&w->treeDeleted, &w->treePending, &w->treeHalfC, &w->treeHalfD,
                      &w->treeMarked, &w->treeWorking};
  for (AvlTree** tree : mine) {
    *tree = iis_tree_create();
    if (*tree == nullptr) return QVERR_NO_MEMORY;
  }
  try {
    w->groups.assign(static_cast<size_t>(capacity), nullptr);
    w->groupSizes.assign(static_cast<size_t>(capacity), 0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  w->groups[0] = iis_tree_create();
  if (w->groups[0] == nullptr) return QVERR_NO_MEMORY;
  w->groupCount = 1;
  return QVERR_OK;
}

// Every row of the user's model as an undecided item of `tree`.
int fill_with_rows(IisWorkRecord* w, AvlTree* tree) {
  const int m = w->m, n = w->n;
  for (int i = 0; i < m; ++i) {
    const int k = iis_equality_position(w, i);
    const int rc = insert(tree, IisTreeItem{i, -1, n + i, k >= 0 ? n + m + k : -1});
    if (rc != 0) return rc;
  }
  return QVERR_OK;
}

void sync_group_sizes(IisWorkRecord* w) {
  for (int g = 0; g < w->groupCount; ++g) w->groupSizes[g] = avl_count(w->groups[g]);
}

// A new, empty group at the end of the arrays, which double when full.
int add_group(IisWorkRecord* w, AvlTree** group) {
  if (w->groupCount == static_cast<int>(w->groups.size())) {
    try {
      const size_t twice = 2 * w->groups.size();
      w->groups.resize(twice, nullptr);
      w->groupSizes.resize(twice, 0);
    } catch (const std::bad_alloc&) {
      return QVERR_NO_MEMORY;
    }
  }
  AvlTree* tree = iis_tree_create();
  if (tree == nullptr) return QVERR_NO_MEMORY;
  w->groups[w->groupCount] = tree;
  w->groupSizes[w->groupCount] = 0;
  ++w->groupCount;
  *group = tree;
  return QVERR_OK;
}

// The rows of `half` leave `from` for the deleted tree: they stay switched
// off for the rest of the phase.
int delete_half(QuorvModel* model, IisWorkRecord* w, const AvlTree* half, AvlTree* from) {
  IisResult* r = iis_result_of(model);
  for (IisTreeItem item : items_of(half)) {
    item.state = 0;
    const int rc = insert(w->treeDeleted, item);
    if (rc != 0) return rc;
    avl_delete(from, &item);
    if (r != nullptr) {
      ++r->rowsEliminated;
      --r->activeNode;
    }
  }
  return QVERR_OK;
}

// Splits the set into the halves: items alternately into D and C, D first.
int split_halves(IisWorkRecord* w, const AvlTree* set) {
  avl_clear(w->treeHalfC);
  avl_clear(w->treeHalfD);
  bool toD = true;
  for (AvlNode* node = avl_next(avl_head(set)); node != nullptr; node = avl_next(node)) {
    const int rc = insert(toD ? w->treeHalfD : w->treeHalfC, item_at(node));
    if (rc != 0) return rc;
    toD = !toD;
  }
  return QVERR_OK;
}

// One test with a half switched off: *feasible 1 when the rows still on
// admit a solution, 0 when they do not. A test that decides nothing ends the
// search: counting it either way could put a row wrongly in or out.
int test_half(QuorvModel* model, IisWorkRecord* w, int* feasible) {
  if (w->norm == IIS_NORM_ONE_BND && w->isLp) {
    const int rc = iis_load_stored_basis(model, w);
    if (rc != 0) return rc;
  }
  int verdict = -1;
  const int rc = iis_solve_and_test(model, w, &verdict);
  if (rc != 0) return rc;
  if (verdict == -1) return QVERR_NUMERIC;
  *feasible = verdict;
  return QVERR_OK;
}

// Deletes a row of zero dual value found in one of `trees` (it leaves all
// of them); a row that none holds must have been deleted before.
int sensitivity_delete(QuorvModel* model, IisWorkRecord* w, int row,
                       const std::vector<AvlTree*>& trees) {
  IisResult* r = iis_result_of(model);
  const IisTreeItem key = key_of_row(row);
  for (AvlTree* tree : trees) {
    AvlNode* node = avl_find(tree, &key);
    if (node == nullptr) continue;
    IisTreeItem item = item_at(node);
    if (item.state == 0) break;
    if (iis_switch_row(model, w, row, false) != 0) {
      iis_modify_failed(model, w);
      return QVERR_INTERNAL;
    }
    item.state = 0;
    const int rc = insert(w->treeDeleted, item);
    if (rc != 0) return rc;
    if (r != nullptr) {
      ++r->rowsEliminated;
      --r->activeNode;
    }
    if (w->printLevel >= 3) iis_logf(model, "\nSF-DELE_R(%7d)", row);
    for (AvlTree* other : trees) avl_delete(other, &key);
    return QVERR_OK;
  }
  return holds(w->treeDeleted, row) ? QVERR_OK : QVERR_INTERNAL;
}

// The rows of zero dual value in the last sub-solve (of zero weight in the
// proof of an infeasible one) leave the search, unless every row has a zero
// value (the solve then tells nothing).
int sensitivity_pass(QuorvModel* model, IisWorkRecord* w, const std::vector<AvlTree*>& trees) {
  const int m = w->m;
  std::vector<double> values;
  double tol = 0.0;
  if (!iis_row_sensitivities(model, w, &values, &tol)) return QVERR_OK;
  bool anyNonzero = false;
  for (int i = 0; i < m && !anyNonzero; ++i) anyNonzero = values[i] > tol;
  if (!anyNonzero) return QVERR_OK;
  for (int i = 0; i < m; ++i) {
    if (values[i] > tol) continue;
    const int rc = sensitivity_delete(model, w, i, trees);
    if (rc != 0) return rc;
  }
  return QVERR_OK;
}

// The rows known to be needed so far go to the result list: every row of a
// group that holds one row (generalized search) or of the needed-row tree
// (depth-first search). Written when a filter ends early, so that the list
// and its count agree.
void write_found_so_far(IisWorkRecord* w, int* nIisRows, int* rowList, bool depthFirst) {
  if (nIisRows == nullptr || rowList == nullptr) return;
  *nIisRows = 0;
  for (int g = 0; g < w->groupCount; ++g) {
    const AvlTree* group = w->groups[g];
    if (group == nullptr || (!depthFirst && avl_count(group) != 1)) continue;
    for (AvlNode* node = avl_next(avl_head(group)); node != nullptr; node = avl_next(node))
      rowList[(*nIisRows)++] = item_at(node).row;
  }
}

struct FilterArgs {
  QuorvModel* model;
  IisWorkRecord* w;
  int* nSufRows;
  int* nIisRows;
  int* rowList;
  int* nSufBnds;
  int* nIisBnds;
  int line(int force) const {
    return iis_filter_line(model, w, nSufRows, nIisRows, nSufBnds, nIisBnds, "BF", force);
  }
};

// Start of both filters: the trees, every row in `start`, the forced first
// progress line.
int start_filter(const FilterArgs& a, int capacity, bool depthFirst) {
  IisWorkRecord* w = a.w;
  int rc = create_trees(w, capacity);
  if (rc == 0) rc = fill_with_rows(w, depthFirst ? w->treeWorking : w->groups[0]);
  if (rc != 0) return rc;
  sync_group_sizes(w);
  if (w->printLevel >= 1 && iis_has_log(a.model)) w->linesSinceHeader = 0;
  w->phase = IIS_PHASE_NEC_ROWS;
  rc = a.line(1);
  if (rc != 0) return rc;
  *a.nIisRows = 0;
  return QVERR_OK;
}

int gbs_run(const FilterArgs& a) {
  QuorvModel* model = a.model;
  IisWorkRecord* w = a.w;
  if (!norm_admitted(w, false)) return QVERR_INTERNAL;
  int rc = start_filter(a, std::max(5, w->m / 10), false);
  if (rc != 0) return rc;
  int lastStatus = 0;
  for (;;) {
    rc = a.line(0);
    if (rc == 0 && lastStatus == 0 && w->sFilter) rc = iis_gbs_sensitivity_pass(model, w);
    if (rc != 0) return rc;

    // The pending rows, unless a group is larger; groups of one row are done.
    int chosenGroup = -1;
    AvlTree* chosen = nullptr;
    int chosenSize = 0;
    if (avl_count(w->treePending) >= 1) {
      chosen = w->treePending;
      chosenSize = avl_count(w->treePending);
    }
    int groupsInUse = 0;
    for (int g = 0; g < w->groupCount; ++g) {
      const int size = w->groupSizes[g];
      if (size > 0) ++groupsInUse;
      if (size > 1 && size > chosenSize) {
        chosen = w->groups[g];
        chosenGroup = g;
        chosenSize = size;
      }
    }
    *a.nIisRows = groupsInUse;
    if (chosen == nullptr) {
      rc = a.line(1);
      if (rc != 0) return rc;
      write_found_so_far(w, a.nIisRows, a.rowList, false);
      IisResult* r = iis_result_of(model);
      if (r != nullptr) r->activeNode -= *a.nIisRows;
      return QVERR_OK;
    }

    if (chosen == w->treePending && chosenSize == 1) {
      avl_clear(w->treeHalfC);
      avl_clear(w->treeHalfD);
      rc = insert(w->treeHalfC, item_at(avl_next(avl_head(chosen))));
    } else {
      rc = split_halves(w, chosen);
    }
    if (rc == 0) rc = switch_tree(model, w, w->treeHalfC, false);
    int feasible = 0;
    if (rc == 0) rc = test_half(model, w, &feasible);
    if (rc != 0) return rc;
    if (feasible == 0) {
      rc = delete_half(model, w, w->treeHalfC, chosen);
    } else {
      rc = iis_gbs_split_group(model, w, chosenGroup);
      if (rc == 0) rc = switch_tree(model, w, w->treeHalfC, true);
    }
    if (rc != 0) return rc;
    sync_group_sizes(w);
    lastStatus = feasible;
  }
}

int dfbs_run(const FilterArgs& a) {
  QuorvModel* model = a.model;
  IisWorkRecord* w = a.w;
  if (!norm_admitted(w, true)) return QVERR_INTERNAL;
  int rc = start_filter(a, 1, true);
  if (rc != 0) return rc;
  AvlTree* needed = w->groups[0];
  int lastStatus = 0;
  for (;;) {
    rc = a.line(0);
    if (rc == 0 && lastStatus == 0 && w->sFilter) rc = iis_dfbs_sensitivity_pass(model, w);
    if (rc != 0) return rc;

    if (avl_count(w->treeWorking) < 2) {
      const IisResult* r = iis_result_of(model);
      const int left = w->m - (r != nullptr ? r->rowsEliminated : 0);
      const int inIis = avl_count(needed);
      if (left == inIis) {
        rc = a.line(1);
        if (rc != 0) return rc;
        break;
      }
      // A single row left by a feasible test is needed; one left by an
      // infeasible test is tested on its own when it is the last candidate.
      if (left - inIis != 1 || lastStatus != 0) {
        rc = move_all(w->treeWorking, needed);
        if (rc == 0) rc = move_all(w->treePending, w->treeWorking);
        if (rc != 0) return rc;
        *a.nIisRows = avl_count(needed);
      }
      if (avl_count(w->treeWorking) == 0) {
        // Nothing left to split: whatever is set aside comes next, or the
        // search is done.
        if (avl_count(w->treePending) == 0) {
          rc = a.line(1);
          if (rc != 0) return rc;
          break;
        }
        rc = move_all(w->treePending, w->treeWorking);
        if (rc != 0) return rc;
      }
    }

    if (avl_count(w->treeWorking) == 1) {
      avl_clear(w->treeHalfC);
      avl_clear(w->treeHalfD);
      rc = insert(w->treeHalfD, item_at(avl_next(avl_head(w->treeWorking))));
    } else {
      rc = split_halves(w, w->treeWorking);
    }
    if (rc == 0) rc = switch_tree(model, w, w->treeHalfD, false);
    int feasible = 0;
    if (rc == 0) rc = test_half(model, w, &feasible);
    if (rc != 0) return rc;
    if (feasible == 0) {
      rc = delete_half(model, w, w->treeHalfD, w->treeWorking);
    } else {
      // D holds a needed row: the search goes on in D, C waits.
      for (const IisTreeItem& item : items_of(w->treeHalfC)) {
        if (rc == 0) rc = insert(w->treePending, item);
        avl_delete(w->treeWorking, &item);
      }
    }
    if (rc == 0) rc = iis_dfbs_restore_half(model, w, feasible);
    if (rc != 0) return rc;
    lastStatus = feasible;
  }
  sync_group_sizes(w);
  write_found_so_far(w, a.nIisRows, a.rowList, true);
  IisResult* r = iis_result_of(model);
  if (r != nullptr) r->activeNode -= *a.nIisRows;
  return QVERR_OK;
}

int run_filter(int (*body)(const FilterArgs&), bool depthFirst, QuorvModel* model,
               IisWorkRecord* w, int* nSufRows, int* nIisRows, int* rowList, int* nSufBnds,
               int* nIisBnds) {
  if (model == nullptr || w == nullptr) return QVERR_NULL_POINTER;
  if (nIisRows == nullptr || rowList == nullptr) return QVERR_NULL_POINTER;
  const FilterArgs args{model, w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds};
  int rc;
  try {
    rc = body(args);
  } catch (const std::bad_alloc&) {
    rc = QVERR_NO_MEMORY;
  }
  if (rc != 0) {
    sync_group_sizes(w);
    write_found_so_far(w, nIisRows, rowList, depthFirst);
  }
  return rc;
}

}  // namespace

int iis_compare_pair_desc(const void* a, const void* b) {
  const int ra = static_cast<const IisTreeItem*>(a)->row;
  const int rb = static_cast<const IisTreeItem*>(b)->row;
  if (ra > rb) return -1;
  if (ra < rb) return 1;
  return 0;
}

AvlTree* iis_tree_create() {
  return avl_create(iis_compare_pair_desc, iis_tree_key, iis_tree_copy, iis_tree_free_item,
                    iis_tree_copy_out, iis_tree_alloc, iis_tree_free);
}

void iis_destroy_trees(IisWorkRecord* w) {
  AvlTree** mine[] = {&w->treeDeleted, &w->treePending, &w->treeHalfC, &w->treeHalfD,
                      &w->treeMarked, &w->treeWorking};
  for (AvlTree** tree : mine) {
    if (*tree != nullptr) avl_destroy(*tree);
    *tree = nullptr;
  }
  for (AvlTree*& group : w->groups) {
    if (group != nullptr) avl_destroy(group);
    group = nullptr;
  }
  w->groups.clear();
  w->groupSizes.clear();
  w->groupCount = 0;
}

int iis_load_stored_basis(QuorvModel* model, IisWorkRecord* w) {
  if (w == nullptr) return QVERR_NULL_POINTER;
  return QVloadBasis(model, w->colStatus.data(), w->rowStatus.data());
}

int iis_tree_count(QuorvModel* /*model*/, IisWorkRecord* w, AvlTree* tree, int* out) {
  if (w == nullptr) return QVERR_NULL_POINTER;
  *out = avl_count(tree);
  return QVERR_OK;
}

int iis_gbs_sensitivity_pass(QuorvModel* model, IisWorkRecord* w) {
  std::vector<AvlTree*> trees{w->treePending};
  trees.insert(trees.end(), w->groups.begin(), w->groups.begin() + w->groupCount);
  const int rc = sensitivity_pass(model, w, trees);
  sync_group_sizes(w);
  return rc;
}

int iis_dfbs_sensitivity_pass(QuorvModel* model, IisWorkRecord* w) {
  return sensitivity_pass(model, w, {w->treePending, w->treeWorking, w->groups[0]});
}

// After a feasible test: the rows of C that carry violation (or, when none
// does, C's first row) hold a needed row and become a group of their own.
// From the pending rows they make a new group; from a group they remain its
// only rows and the others of the group are set aside.
int iis_gbs_split_group(QuorvModel* model, IisWorkRecord* w, int chosenGroup) {
  std::vector<double> x(static_cast<size_t>(model->numCols) + 1, 0.0);
  const int got = w->hasInt ? QVgetMIPPrimalSolution(model, x.data())
                            : QVgetPrimalSolution(model, x.data());
  if (got != 0) return QVERR_INTERNAL;
  avl_clear(w->treeMarked);
  const double tol = w->feasTol;
  int rc = QVERR_OK;
  for (AvlNode* node = avl_next(avl_head(w->treeHalfC)); node != nullptr && rc == 0;
       node = avl_next(node)) {
    const IisTreeItem& item = item_at(node);
    double v = x[item.elastic1];
    if (std::fabs(v) <= tol && item.elastic2 >= 0) v = x[item.elastic2];
    if (v > tol) rc = insert(w->treeMarked, item);
  }
  if (rc == 0 && avl_count(w->treeMarked) == 0)
    rc = insert(w->treeMarked, item_at(avl_next(avl_head(w->treeHalfC))));
  if (rc != 0) return rc;

  AvlTree* group = nullptr;
  if (chosenGroup < 0) {
    rc = add_group(w, &group);
    if (rc != 0) return rc;
    for (const IisTreeItem& item : items_of(w->treeMarked)) {
      rc = insert(group, item);
      if (rc != 0) return rc;
      avl_delete(w->treePending, &item);
    }
  } else {
    group = w->groups[chosenGroup];
    for (const IisTreeItem& item : items_of(w->treeMarked)) avl_delete(group, &item);
    rc = move_all(group, w->treePending);
    for (const IisTreeItem& item : items_of(w->treeMarked))
      if (rc == 0) rc = insert(group, item);
    if (rc != 0) return rc;
  }
  sync_group_sizes(w);
  return QVERR_OK;
}

int iis_dfbs_restore_half(QuorvModel* model, IisWorkRecord* w, int status) {
  if (status == 0) return QVERR_OK;
  return switch_tree(model, w, w->treeHalfD, true);
}

int iis_gbs_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                   int* rowList, int* nSufBnds, int* nIisBnds) {
  return run_filter(gbs_run, false, model, w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds);
}

int iis_dfbs_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                    int* rowList, int* nSufBnds, int* nIisBnds) {
  return run_filter(dfbs_run, true, model, w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds);
}
