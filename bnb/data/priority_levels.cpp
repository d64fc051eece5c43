// Branching priorities derived from the objective: the integer columns are
// ranked by a key taken from their objective coefficient, equal keys share a
// level, and at most the given number of levels is used.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

// A binary's key doubles a cost that pushes it to 0 and halves one that
// pushes it to 1.
constexpr double kBinaryUpFactor = 2.0;
constexpr double kBinaryDownFactor = 0.5;

int priority_use_obj_levels(QuorvModel* model, int levels) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (levels < 2) {
    QVloadVarPriorities(model, nullptr);
    return QVERR_OK;
  }
  int sense = 1;
  QVgetModelIntParameter(model, QV_IPARAM_OBJSENSE, &sense);
  const double s = sense == -1 ? -1.0 : 1.0;
  int n = 0;
  int rc = QVgetDimensions(model, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  struct Pair {
    int32_t col;
    double key;
  };
  std::vector<Pair> pairs;
  for (int j = 0; j < n; ++j) {
    char type = 'C';
    double c = 0.0, l = 0.0, u = 0.0;
    rc = QVgetLPVariableDataj(model, j, &type, &c, &l, &u, nullptr, nullptr, nullptr);
    if (rc != QVERR_OK) return rc;
    if (type == 'C') continue;
    double key = c;
    if (u - l == 1.0) {
      const double d = s * c;
      key = d > 0 ? kBinaryUpFactor * d : kBinaryDownFactor * d;
    }
    pairs.push_back({j, key});
  }
  if (pairs.empty()) return QVERR_OK;
  int32_t* priority = nullptr;
  if (mem_calloc(&priority, n) != QVERR_OK) return QVERR_NO_MEMORY;
  // Smallest key first, ties by column: a total order.
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.col < b.col;
  });
  int32_t level = levels - 1;
  double level_key = pairs.back().key;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (it->key != level_key && level > 0) {
      --level;
      level_key = it->key;
    }
    priority[it->col] = level;
  }
  // The computed levels are always handed over, whether or not every level
  // was used.
  rc = QVloadVarPriorities(model, priority);
  mem_free(priority);
  return rc;
}

}  // namespace

extern "C" {

QV_API int QVsetPriorityUseObjLevels(QuorvModel* pModel, int nPrioLevels) {
  return api_guarded([&] { return priority_use_obj_levels(pModel, nPrioLevels); });
}

}  // extern "C"
