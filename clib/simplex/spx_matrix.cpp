// The simplex's column store, built from a column-wise LP matrix with the
// logical columns appended.
#include "spx_matrix.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

namespace {

// Copies a column-wise matrix into three shared pools, with one vector record per column pointing
// into them, and derives from it a second layout sorted by column length for fast products against
// a dense vector. The store owns the pools and at most one such pack, which is built on request,
// reused while the requested count stays the same and freed with the store. The pack holds copies
// of short columns but only the numbers of long ones, so a product needs both the pack and the
// store's vectors. Changed entries call for dropping the pack before the next request.
void release_parts(SpxMatrix* a) {
  mem_release(&a->vec);
  mem_release(&a->indexPool);
  mem_release(&a->posPool);
  mem_release(&a->valuePool);
  spx_matrix_drop_length_pack(a);
}

}  // namespace

int spx_cols_build(SpxMatrix** out, int32_t m, int32_t n, const int32_t* colStart,
                   const int32_t* rowIndex, const double* value) {
  if (out == nullptr || m < 0 || n < 0) return QVERR_INTERNAL;
  if (n > 0 && colStart == nullptr) return QVERR_INTERNAL;
  // The sum is formed in 64 bits because numVec and the logical numbers n + i must fit in int32_t.
  if (static_cast<int64_t>(m) + n > INT32_MAX) return QVERR_INTERNAL;
  // Starts need not begin at zero: colStart 3, 5, 6 gives 3 entries, read from places 3 to 5 and
  // stored from pool place 0.
  int64_t structural = n > 0 ? static_cast<int64_t>(colStart[n]) - colStart[0] : 0;
  for (int32_t j = 0; j < n; ++j) {
    if (colStart[j + 1] < colStart[j]) return QVERR_INDEX_RANGE;
  }
  // With nondecreasing starts a zero total means that every column is empty, so null arrays are
  // accepted then.
  if (structural > 0 && (rowIndex == nullptr || value == nullptr)) return QVERR_INTERNAL;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = colStart[j]; k < colStart[j + 1]; ++k) {
      if (rowIndex[k] < 0 || rowIndex[k] >= m) return QVERR_INDEX_RANGE;
    }
  }

  SpxMatrix* a = nullptr;
  if (mem_calloc(&a, 1) != 0) return QVERR_NO_MEMORY;
  const int64_t total = structural + m;
  const int32_t numVec = n + m;
  if (mem_calloc(&a->vec, numVec) != 0 || mem_malloc(&a->indexPool, total) != 0 ||
      mem_malloc(&a->posPool, total) != 0 || mem_malloc(&a->valuePool, total) != 0) {
    // The pools are reachable only through the record, so they go first.
    release_parts(a);
    mem_free(a);
    return QVERR_NO_MEMORY;
  }
  a->numRows = m;
  a->numCols = n;
  a->numVec = numVec;
  a->nnz = total;

  int64_t at = 0;
  for (int32_t j = 0; j < n; ++j) {
    SpxMatVec& v = a->vec[j];
    v.count = colStart[j + 1] - colStart[j];
    v.index = a->indexPool + at;
    v.pos = a->posPool + at;
    v.value = a->valuePool + at;
    for (int32_t k = 0; k < v.count; ++k) {
      v.index[k] = rowIndex[colStart[j] + k];
      v.pos[k] = -1;
      v.value[k] = value[colStart[j] + k];
    }
    at += v.count;
  }
  // The logical entries follow the structural ones in the pools, so at ends at total.
  for (int32_t i = 0; i < m; ++i) {
    SpxMatVec& v = a->vec[n + i];
    v.count = 1;
    v.index = a->indexPool + at;
    v.pos = a->posPool + at;
    v.value = a->valuePool + at;
    v.index[0] = i;
    v.pos[0] = -1;
    v.value[0] = 1.0;
    ++at;
  }
  *out = a;
  return QVERR_OK;
}

void spx_matrix_free(SpxMatrix** pm) {
  if (pm == nullptr || *pm == nullptr) return;
  release_parts(*pm);
  mem_free(*pm);
  *pm = nullptr;
}

// A second call returns at once because lengthPack is nulled. Pointers handed out earlier by
// spx_matrix_length_pack dangle afterwards.
void spx_matrix_drop_length_pack(SpxMatrix* a) {
  if (a == nullptr || a->lengthPack == nullptr) return;
  SpxLengthPack* pack = a->lengthPack;
  mem_release(&pack->vecs);
  mem_release(&pack->index);
  mem_release(&pack->value);
  mem_release(&pack->longVecs);
  mem_free(pack);
  a->lengthPack = nullptr;
}

// A counting sort by length: count, turn counts into starts, then place. Only the count is
// compared for reuse, not the values, and asking for another count frees the earlier pack.
const SpxLengthPack* spx_matrix_length_pack(SpxMatrix* a, int32_t count) {
  if (a == nullptr || count <= 0 || count > a->numVec) return nullptr;
  if (a->lengthPack != nullptr && a->lengthPack->count == count) return a->lengthPack;
  spx_matrix_drop_length_pack(a);
  SpxLengthPack* pack = nullptr;
  if (mem_calloc(&pack, 1) != 0) return nullptr;
  // Attached before it is filled, so that each failure below can release a half-built pack through
  // the store.
  a->lengthPack = pack;
  pack->count = count;
  int64_t entries = 0;
  int32_t packed = 0;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t len = a->vec[j].count;
    // Lengths index groupStart and fill, so a negative one must stop the build.
    if (len < 0) {
      spx_matrix_drop_length_pack(a);
      return nullptr;
    }
    if (len > kSpxPackLongest) {
      ++pack->longCount;
      continue;
    }
    // Counted one place up, so that the running sum leaves starts: lengths 2, 1, 2 give
    // groupStart[1] = 0, groupStart[2] = 1 and groupStart[3] = 3.
    ++pack->groupStart[len + 1];
    entries += len;
    ++packed;
  }
  for (int32_t len = 0; len <= kSpxPackLongest; ++len) {
    pack->groupStart[len + 1] += pack->groupStart[len];
  }
  if ((packed > 0 && mem_malloc(&pack->vecs, packed) != 0) ||
      (entries > 0 && (mem_malloc(&pack->index, entries) != 0 ||
                       mem_malloc(&pack->value, entries) != 0)) ||
      (pack->longCount > 0 && mem_malloc(&pack->longVecs, pack->longCount) != 0)) {
    spx_matrix_drop_length_pack(a);
    return nullptr;
  }
  int32_t fill[kSpxPackLongest + 1];
  int64_t entryStart[kSpxPackLongest + 1];
  int64_t at = 0;
  for (int32_t len = 0; len <= kSpxPackLongest; ++len) {
    fill[len] = pack->groupStart[len];
    entryStart[len] = at;
    at += static_cast<int64_t>(len) * (pack->groupStart[len + 1] - pack->groupStart[len]);
  }
  int32_t longAt = 0;
  // Rising j keeps index order within a group. For lengths 2, 1, 2 the slots are 1, 0, 2 and the
  // entries start at 1, 0, 3.
  for (int32_t j = 0; j < count; ++j) {
    const SpxMatVec& v = a->vec[j];
    if (v.count > kSpxPackLongest) {
      pack->longVecs[longAt++] = j;
      continue;
    }
    const int32_t slot = fill[v.count]++;
    pack->vecs[slot] = j;
    const int64_t first =
        entryStart[v.count] + static_cast<int64_t>(v.count) * (slot - pack->groupStart[v.count]);
    for (int32_t k = 0; k < v.count; ++k) {
      pack->index[first + k] = v.index[k];
      pack->value[first + k] = v.value[k];
    }
  }
  return pack;
}

namespace {

// a_j'y from 0.0 in each column's own entry order, for the packed columns
// of one length.
template <int32_t kLen>
void dot_group(const int32_t* vecs, int32_t count, const int32_t* __restrict index,
               const double* __restrict value, const double* __restrict y,
               double* __restrict out) {
  // Entries are read in sequence while results scatter through vecs; out must not overlap y, as
  // __restrict promises.
  for (int32_t g = 0; g < count; ++g) {
    double sum = 0.0;
    for (int32_t k = 0; k < kLen; ++k) sum += y[index[k]] * value[k];
    out[vecs[g]] = sum;
    index += kLen;
    value += kLen;
  }
}

// Same sums as dot_group with the length known only at run time, used for lengths 9 to 32.
void dot_group_any(int32_t len, const int32_t* vecs, int32_t count,
                   const int32_t* __restrict index, const double* __restrict value,
                   const double* __restrict y, double* __restrict out) {
  for (int32_t g = 0; g < count; ++g) {
    double sum = 0.0;
    for (int32_t k = 0; k < len; ++k) sum += y[index[k]] * value[k];
    out[vecs[g]] = sum;
    index += len;
    value += len;
  }
}

}  // namespace

void spx_length_pack_products(const SpxLengthPack& pack, const SpxMatVec* columns,
                              const double* y, double* out) {
  const int32_t* index = pack.index;
  const double* value = pack.value;
  for (int32_t len = 0; len <= kSpxPackLongest; ++len) {
    const int32_t first = pack.groupStart[len];
    const int32_t count = pack.groupStart[len + 1] - first;
    if (count == 0) continue;
    const int32_t* vecs = pack.vecs + first;
    switch (len) {
      case 0:
        // Empty columns have no entries to sum, but their results must still overwrite what out
        // held.
        for (int32_t g = 0; g < count; ++g) out[vecs[g]] = 0.0;
        break;
      case 1: dot_group<1>(vecs, count, index, value, y, out); break;
      case 2: dot_group<2>(vecs, count, index, value, y, out); break;
      case 3: dot_group<3>(vecs, count, index, value, y, out); break;
      case 4: dot_group<4>(vecs, count, index, value, y, out); break;
      case 5: dot_group<5>(vecs, count, index, value, y, out); break;
      case 6: dot_group<6>(vecs, count, index, value, y, out); break;
      case 7: dot_group<7>(vecs, count, index, value, y, out); break;
      case 8: dot_group<8>(vecs, count, index, value, y, out); break;
      default: dot_group_any(len, vecs, count, index, value, y, out); break;
    }
    // The helpers advance only their own copies of the pointers, so the group's entries are
    // stepped over here. Groups skipped as empty own no entries.
    index += static_cast<int64_t>(len) * count;
    value += static_cast<int64_t>(len) * count;
  }
  // Long columns are read from the store itself, so columns must be the vectors the pack was built
  // from.
  for (int32_t t = 0; t < pack.longCount; ++t) {
    const int32_t j = pack.longVecs[t];
    const SpxMatVec& col = columns[j];
    double sum = 0.0;
    for (int32_t e = 0; e < col.count; ++e) sum += y[col.index[e]] * col.value[e];
    out[j] = sum;
  }
}
