// The kept factorization: a copy of one factorization together with
// everything the elimination read to make it. The simplex keeps the
// factorization of a basis handed to it from outside; when the same basis is
// handed over again (the node's basis before every strong-branching trial,
// say) the copy is put back instead of factorizing that basis once more. A
// few more hold the last factorizations that opened or closed a run: the
// run's end empties the factor, and the basis solves that follow (branching
// penalties, tableau rows of the cut passes) or a later run on the same
// basis want that very factor again; a loaded basis's copy that a new load
// replaces joins them, since the search loads its nodes' bases again. A
// copy is taken only from a fresh factorization and put back only when the
// inputs agree bit for bit, so the factor after a restore is the factor the
// elimination would have built, down to the layout of the file. While the
// factor at hand still is the copy, unchanged, a request for it only redoes
// the bookkeeping.
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "lu_factor.h"

struct LuKept {
  // What the factorization read; headHash (head_hash of head) turns most
  // copies of other bases away before the comparison.
  uint64_t headHash = 0;
  int32_t m = 0;
  int32_t cap = 0;
  double dropTol = 0.0;
  int32_t ratRange = 0;
  std::vector<int32_t> head;
  std::vector<int64_t> colStart;  // [m + 1] into colIndex / colValue, by position
  std::vector<int32_t> colIndex;
  std::vector<double> colValue;

  // What it left: the file's bottom region [0, used) and top region
  // [top, cap), the vectors into them and the pivot sequences.
  int32_t used = 0;
  int32_t top = 0;
  std::vector<int32_t> lowIdx, highIdx;
  std::vector<double> lowVal, highVal;
  std::vector<LuVec> multCols, multRows, pivCols, pivRows;
  std::vector<int32_t> pivotRowSeq, pivotColSeq;
};

namespace {

// The copies of the runs' factorizations form a ring: a strong-branching
// trial comes back to the node's basis after the factorization that closed
// the trial before it, a dive to its parent's, and a child node repeats the
// trial that chose its branch, pivot for pivot, a few dozen factorizations
// later. A copy of at most kRingSmallEntries file entries may use every
// slot, one of at most kRingEntriesMax a few, a larger factor keeps the last
// one only.
constexpr int64_t kRingSmallEntries = 1 << 13;
constexpr int64_t kRingEntriesMax = 1 << 16;
constexpr int32_t kRingMiddleSlots = 4;

uint64_t head_hash(const int32_t* basisHead, int32_t m) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(m);
  for (int32_t p = 0; p < m; ++p) {
    h ^= static_cast<uint32_t>(basisHead[p]);
    h *= 1099511628211ull;
  }
  return h;
}

int64_t kept_entries(const LuKept& k) { return static_cast<int64_t>(k.used) + k.cap - k.top; }

bool same_bits(const double* a, const double* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(double)) == 0;
}

bool same_words(const int32_t* a, const int32_t* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(int32_t)) == 0;
}

// Whether lu_factor would now read exactly what it read for the copy.
bool kept_matches(const LuFactor* lu, const LuKept& k, const SpxMatrix* cols,
                  const int32_t* basisHead) {
  const int32_t m = lu->m;
  if (k.m != m || k.cap != lu->file.cap || k.ratRange != lu->ratRange) return false;
  if (!same_bits(&k.dropTol, &lu->dropTol, 1)) return false;
  if (cols == nullptr || basisHead == nullptr || cols->numRows != m) return false;
  if (!same_words(k.head.data(), basisHead, static_cast<size_t>(m))) return false;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t var = basisHead[p];
    if (var < 0 || var >= cols->numVec) return false;
    const SpxMatVec& v = cols->vec[var];
    const int64_t from = k.colStart[p];
    if (k.colStart[p + 1] - from != v.count) return false;
    if (!same_words(k.colIndex.data() + from, v.index, static_cast<size_t>(v.count)) ||
        !same_bits(k.colValue.data() + from, v.value, static_cast<size_t>(v.count)))
      return false;
  }
  return true;
}

template <typename T>
void put_back(const std::vector<T>& from, T* to) {
  if (!from.empty()) std::memcpy(to, from.data(), from.size() * sizeof(T));
}

// Copies the fresh factorization into *slot (made on first use); the slot is
// forgotten when the copy fails half way.
int keep_into(LuKept** slot, LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead) {
  if (lu == nullptr || cols == nullptr || basisHead == nullptr) return 1;
  if (lu->status != LU_STATUS_FACTORED || lu->etaCount != 0 || cols->numRows != lu->m) return 1;
  const int32_t m = lu->m;
  const LuFile& f = lu->file;
  if (f.used < 0 || f.top < f.used || f.top > f.cap) return 1;
  // The slot may be the one the factor at hand was: it is written over.
  if (lu->atHand == *slot) lu->atHand = nullptr;
  LuKept* k = *slot;
  if (k == nullptr) {
    k = new (std::nothrow) LuKept;
    if (k == nullptr) return 2;
    *slot = k;
  }
  try {
    k->headHash = head_hash(basisHead, m);
    k->m = m;
    k->cap = f.cap;
    k->dropTol = lu->dropTol;
    k->ratRange = lu->ratRange;
    k->head.assign(basisHead, basisHead + m);
    k->colStart.assign(static_cast<size_t>(m) + 1, 0);
    for (int32_t p = 0; p < m; ++p) {
      const int32_t var = basisHead[p];
      if (var < 0 || var >= cols->numVec) {
        delete *slot;
        *slot = nullptr;
        return 1;
      }
      k->colStart[p + 1] = k->colStart[p] + cols->vec[var].count;
    }
    k->colIndex.resize(static_cast<size_t>(k->colStart[m]));
    k->colValue.resize(static_cast<size_t>(k->colStart[m]));
    for (int32_t p = 0; p < m; ++p) {
      const SpxMatVec& v = cols->vec[basisHead[p]];
      if (v.count == 0) continue;
      std::memcpy(k->colIndex.data() + k->colStart[p], v.index, v.count * sizeof(int32_t));
      std::memcpy(k->colValue.data() + k->colStart[p], v.value, v.count * sizeof(double));
    }
    k->used = f.used;
    k->top = f.top;
    k->lowIdx.assign(f.idx, f.idx + f.used);
    k->lowVal.assign(f.val, f.val + f.used);
    k->highIdx.assign(f.idx + f.top, f.idx + f.cap);
    k->highVal.assign(f.val + f.top, f.val + f.cap);
    k->multCols.assign(lu->multCols, lu->multCols + m);
    k->multRows.assign(lu->multRows, lu->multRows + m);
    k->pivCols.assign(lu->pivCols, lu->pivCols + m);
    k->pivRows.assign(lu->pivRows, lu->pivRows + m);
    k->pivotRowSeq.assign(lu->pivotRowSeq, lu->pivotRowSeq + m);
    k->pivotColSeq.assign(lu->pivotColSeq, lu->pivotColSeq + m);
  } catch (const std::bad_alloc&) {
    delete *slot;
    *slot = nullptr;
    return 2;
  }
  lu->atHand = k;
  return 0;
}

// Puts back a copy that matches what lu_factor would read now (find_kept).
int restore_from(const LuKept* kept, LuFactor* lu) {
  if (kept == nullptr) return 1;
  const LuKept& k = *kept;

  if (lu->atHand == kept && lu->etaCount == 0 && lu->status == LU_STATUS_FACTORED) {
    // The factor at hand is this copy, as the elimination would build it
    // again: no update held, nothing to put back.
    lu->pNnz = 0;
    lu_close_cycle(lu, 0);
    ++lu->keptRestores;
    return 0;
  }

  // What lu_factor does around the elimination: the update entries held
  // before it count as the closing cycle's, and the old factor is gone.
  int64_t held = 0;
  for (int32_t e = 0; e < lu->etaCount; ++e) held += lu->etas[e].len;
  lu->pNnz = held > INT32_MAX ? INT32_MAX : static_cast<int32_t>(held);
  const int32_t cycleUpdates = lu->etaCount;
  lu_drop_factor(lu);

  LuFile& f = lu->file;
  put_back(k.lowIdx, f.idx);
  put_back(k.lowVal, f.val);
  put_back(k.highIdx, f.idx + k.top);
  put_back(k.highVal, f.val + k.top);
  f.used = k.used;
  f.top = k.top;
  put_back(k.multCols, lu->multCols);
  put_back(k.multRows, lu->multRows);
  put_back(k.pivCols, lu->pivCols);
  put_back(k.pivRows, lu->pivRows);
  put_back(k.pivotRowSeq, lu->pivotRowSeq);
  put_back(k.pivotColSeq, lu->pivotColSeq);
  lu_close_cycle(lu, cycleUpdates);
  lu->status = LU_STATUS_FACTORED;
  lu->atHand = kept;
  ++lu->keptRestores;
  return 0;
}

// The copy among those kept that answers for this basis (its hash equal and
// kept_matches), null when none does.
const LuKept* find_kept(const LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead) {
  if (basisHead == nullptr) return nullptr;
  const uint64_t h = head_hash(basisHead, lu->m);
  if (lu->kept != nullptr && lu->kept->headHash == h && kept_matches(lu, *lu->kept, cols, basisHead))
    return lu->kept;
  for (const LuKept* k : lu->lastKept)
    if (k != nullptr && k->headHash == h && kept_matches(lu, *k, cols, basisHead)) return k;
  return nullptr;
}

// Takes the next slot of the ring for a copy of this many entries.
LuKept** next_ring_slot(LuFactor* lu, int64_t entries) {
  const int32_t slots = lu_last_kept_slots(entries);
  int32_t& next = lu->lastKeptNext;
  if (next < 0 || next >= slots) next = 0;
  LuKept** slot = &lu->lastKept[next];
  next = (next + 1) % slots;
  return slot;
}

}  // namespace

int32_t lu_last_kept_slots(int64_t entries) {
  if (entries <= kRingSmallEntries) return LU_LAST_KEPT_SLOTS;
  return entries <= kRingEntriesMax ? kRingMiddleSlots : 1;
}

int lu_keep_factor(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead) {
  if (lu == nullptr) return 1;
  if (lu->kept != nullptr && lu->status == LU_STATUS_FACTORED && lu->etaCount == 0 &&
      !(basisHead != nullptr && lu->kept->headHash == head_hash(basisHead, lu->m) &&
        kept_matches(lu, *lu->kept, cols, basisHead))) {
    // The copy of the basis loaded before joins the runs' copies; the
    // ring's oldest takes its place and is written over.
    LuKept** slot = next_ring_slot(lu, kept_entries(*lu->kept));
    std::swap(lu->kept, *slot);
  }
  return keep_into(&lu->kept, lu, cols, basisHead);
}

int lu_keep_last_factor(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead) {
  if (lu == nullptr || lu->status != LU_STATUS_FACTORED || lu->etaCount != 0) return 1;
  // A copy that already answers for this factorization is not made twice;
  // the fresh factor is that copy then.
  if (const LuKept* k = find_kept(lu, cols, basisHead)) {
    lu->atHand = k;
    return 0;
  }
  // A large factor keeps few copies: each copy is the factor's size.
  const int32_t before = lu->lastKeptNext;
  const int64_t entries = static_cast<int64_t>(lu->file.used) + lu->file.cap - lu->file.top;
  const int rc = keep_into(next_ring_slot(lu, entries), lu, cols, basisHead);
  if (rc != 0) lu->lastKeptNext = before;
  return rc;
}

int lu_restore_kept(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead) {
  if (lu == nullptr) return 1;
  return restore_from(find_kept(lu, cols, basisHead), lu);
}

void lu_drop_kept(LuFactor* lu) {
  if (lu == nullptr) return;
  lu->atHand = nullptr;
  delete lu->kept;
  lu->kept = nullptr;
  for (LuKept*& k : lu->lastKept) {
    delete k;
    k = nullptr;
  }
  lu->lastKeptNext = 0;
}

struct LuKeptSet {
  LuKept* kept = nullptr;
  LuKept* lastKept[LU_LAST_KEPT_SLOTS] = {};
  int32_t lastKeptNext = 0;
};

LuKeptSet* lu_release_kept(LuFactor* lu) {
  if (lu == nullptr) return nullptr;
  bool any = lu->kept != nullptr;
  for (const LuKept* k : lu->lastKept) any = any || k != nullptr;
  if (!any) return nullptr;
  LuKeptSet* set = new (std::nothrow) LuKeptSet;
  // Without room for the set the copies go with the factor.
  if (set == nullptr) return nullptr;
  set->kept = std::exchange(lu->kept, nullptr);
  for (int32_t s = 0; s < LU_LAST_KEPT_SLOTS; ++s)
    set->lastKept[s] = std::exchange(lu->lastKept[s], nullptr);
  set->lastKeptNext = std::exchange(lu->lastKeptNext, 0);
  lu->atHand = nullptr;
  return set;
}

void lu_adopt_kept(LuFactor* lu, LuKeptSet* set) {
  if (set == nullptr) return;
  if (lu == nullptr) {
    lu_free_kept_set(set);
    return;
  }
  lu_drop_kept(lu);
  lu->kept = std::exchange(set->kept, nullptr);
  for (int32_t s = 0; s < LU_LAST_KEPT_SLOTS; ++s)
    lu->lastKept[s] = std::exchange(set->lastKept[s], nullptr);
  lu->lastKeptNext = set->lastKeptNext;
  delete set;
}

void lu_free_kept_set(LuKeptSet* set) {
  if (set == nullptr) return;
  delete set->kept;
  for (LuKept* k : set->lastKept) delete k;
  delete set;
}
