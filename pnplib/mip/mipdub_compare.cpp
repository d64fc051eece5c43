// The sort order of (key, value) records used by the duplicate passes:
// ascending by value, values within 1e-10 of each other counting as equal,
// then ascending by key.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pnplib/mip/mipdub.h"

namespace {
constexpr double kValueTie = 1e-10;
}

int mipdub_compare_by_value(const void* a, const void* b) {
  const MipdubKeyValue* p = static_cast<const MipdubKeyValue*>(a);
  const MipdubKeyValue* q = static_cast<const MipdubKeyValue*>(b);
  if (std::fabs(p->value - q->value) > kValueTie) return p->value < q->value ? -1 : 1;
  if (p->key != q->key) return p->key < q->key ? -1 : 1;
  return 0;
}

// A comparator with a tolerance is not a strict weak order, so the records
// are sorted exactly first; then runs of values each within the tolerance
// of its neighbour take the run's first value, and a second sort orders
// the runs by that value and each run by key.
void mipdub_sort_by_value(MipdubKeyValue* records, int32_t count) {
  if (count < 2) return;
  std::sort(records, records + count, [](const MipdubKeyValue& p, const MipdubKeyValue& q) {
    if (p.value != q.value) return p.value < q.value;
    return p.key < q.key;
  });
  std::vector<double> rep(static_cast<size_t>(count));
  rep[0] = records[0].value;
  for (int32_t i = 1; i < count; ++i)
    rep[i] = records[i].value - records[i - 1].value <= kValueTie ? rep[i - 1] : records[i].value;
  std::vector<int32_t> order(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int32_t i, int32_t j) {
    if (rep[i] != rep[j]) return rep[i] < rep[j];
    return records[i].key < records[j].key;
  });
  std::vector<MipdubKeyValue> sorted(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) sorted[i] = records[order[i]];
  std::copy(sorted.begin(), sorted.end(), records);
}
