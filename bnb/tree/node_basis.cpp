// The basis store of the branch-and-bound's nodes.
#include "bnb/tree/node_basis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Basis status codes.
constexpr int32_t kAtLower = -1;
constexpr int32_t kAtUpper = -2;
constexpr int32_t kFree = -3;
constexpr int32_t kSuperbasic = -4;
// Two-bit column codes of the compact form.
constexpr uint8_t kCodeLower = 0;
// Code 0 stands for the lower bound, so a cleared record already reads as all columns at lower and
// the store only has to OR bits in.
constexpr uint8_t kCodeBasic = 1;
constexpr uint8_t kCodeUpper = 2;
constexpr uint8_t kCodeFree = 3;
// Compaction starts when more released slots or words than these pile up.
constexpr int32_t kCompactSlots = 10;
constexpr int32_t kCompactWords = 1000;
constexpr int32_t kMinSlots = 64;

// Rounds up for a >= 0 and b > 0: 10 columns at four per byte take (10 + 3) / 4 = 3 bytes.
int32_t ceil_div(int32_t a, int32_t b) { return (a + b - 1) / b; }

// -3 for a column free by its model bounds (or without a model), else -4.
int32_t free_status(const QuorvModel* model, int32_t j) {
  if (model == nullptr || model->lower == nullptr) return kFree;
  return model->lower[j] <= -1e30 && model->upper[j] >= 1e30 ? kFree : kSuperbasic;
}

void release_all(BasisStore* s) {
  mem_release(&s->data);
  mem_release(&s->free_slots);
  mem_release(&s->slot_rows);
  mem_release(&s->words);
  mem_release(&s->spans);
  mem_release(&s->free_list);
  mem_release(&s->refcount);
}

// Compact form: one more batch of slots.
bool grow_compact(BasisStore* s, int32_t add) {
  const int64_t cap = int64_t{s->capacity} + add;
  if (cap > INT32_MAX / std::max(s->stride, 1)) return false;
  if (mem_realloc(&s->data, cap * s->stride) != QVERR_OK) return false;
  if (mem_realloc(&s->free_slots, cap) != QVERR_OK) return false;
  if (mem_realloc(&s->slot_rows, cap) != QVERR_OK) return false;
  if (mem_realloc(&s->refcount, cap) != QVERR_OK) return false;
  std::memset(s->data + int64_t{s->capacity} * s->stride, 0,
              static_cast<size_t>((cap - s->capacity) * s->stride));
  // The capacity changes only after all four arrays have grown, so a failure part-way leaves the
  // old slot count in force.
  s->capacity = static_cast<int32_t>(cap);
  return true;
}

// List form: slot arrays to `cap` slots.
bool grow_slots(BasisStore* s, int32_t cap) {
  if (mem_realloc(&s->spans, 2 * int64_t{cap}) != QVERR_OK) return false;
  if (mem_realloc(&s->free_list, 2 * int64_t{cap}) != QVERR_OK) return false;
  if (mem_realloc(&s->refcount, cap) != QVERR_OK) return false;
  s->slot_cap = cap;
  return true;
}

void remove_free_entry(BasisStore* s, int32_t pos) {
  s->free_list[pos] = s->free_list[s->list_free_count - 1];
  --s->list_free_count;
}

// Slides the live lists to the front of the pool; released slots give up
// their words.
void compact_lists(BasisStore* s) {
  // An entry e >= 0 is a released slot that still owns its words, and ~slot marks one that owns
  // none; the complement keeps slot 0 distinct, which a minus sign would not. The zero length
  // keeps the slot out of the live list below.
  for (int32_t p = 0; p < s->list_free_count; ++p) {
    int32_t& e = s->free_list[p];
    const int32_t slot = e >= 0 ? e : ~e;
    s->spans[2 * slot + 1] = 0;
    e = ~slot;
  }
  std::vector<std::pair<int32_t, int32_t>> live;  // (start, slot)
  for (int32_t slot = 0; slot < s->slots_used; ++slot)
    if (s->spans[2 * slot + 1] > 0) live.push_back({s->spans[2 * slot], slot});
  // In ascending order of start, a list moves forward or stays, so it cannot overwrite one that
  // has yet to move. If the first 10 words were released, lists of 15 words at 10 and 5 words at
  // 30 land at 0 and 15, and words_used becomes 20.
  std::sort(live.begin(), live.end());
  int32_t at = 0;
  for (auto& lv : live) {
    const int32_t start = lv.first;
    const int32_t reserved = s->spans[2 * lv.second + 1];
    int32_t len = std::abs(s->words[start]);
    // A slot taken but not packed yet keeps its whole reservation.
    if (len < 2 || len > reserved) len = reserved;
    std::memmove(s->words + at, s->words + start, sizeof(int32_t) * len);
    lv.first = at;
    s->spans[2 * lv.second] = at;
    s->spans[2 * lv.second + 1] = len;
    at += len;
  }
  s->free_words = 0;
  s->words_used = at;
}

// Tries a released slot with enough words, then compaction, then one doubling of the pool, and
// otherwise takes `need` words at the pool's end; -1 means no step gave a slot. Lists can move
// during the call, so a word offset or pointer read before it must be fetched again through spans.
int32_t alloc_list_slot(BasisStore* s, int32_t need, int32_t grow) {
  // Best fit among the released slots that kept their words.
  int32_t best = -1;
  for (int32_t p = 0; p < s->list_free_count; ++p) {
    const int32_t e = s->free_list[p];
    if (e < 0) continue;
    const int32_t len = s->spans[2 * e + 1];
    if (len >= need && (best < 0 || len < s->spans[2 * s->free_list[best] + 1])) best = p;
  }
  if (best >= 0) {
    const int32_t slot = s->free_list[best];
    remove_free_entry(s, best);
    // The slot keeps its full span, while free_words counts by packed length. Releasing a 50-word
    // list adds 50, reusing it for 30 leaves 20 counted, and the next release adds 30 again.
    s->free_words -= need;
    return slot;
  }
  bool none_without_words = true;
  for (int32_t p = 0; p < s->list_free_count; ++p)
    if (s->free_list[p] < 0) none_without_words = false;
  // A full slot array matters only when no free entry lacks words, because such an entry can lend
  // its slot number to new words. Compaction turns entries with short spans into that kind, but it
  // walks the whole pool, so it waits for more than 10 entries or 1000 words.
  if ((s->word_cap <= s->words_used + need ||
       (s->slots_used == s->slot_cap && none_without_words)) &&
      (s->list_free_count > kCompactSlots || s->free_words > kCompactWords))
    compact_lists(s);
  if (s->word_cap <= s->words_used + need) {
    if (grow == 0) return -1;
    const int64_t cap = 2 * int64_t{std::max(s->word_cap, 1)};
    if (cap > INT32_MAX - 1 || mem_realloc(&s->words, cap + 1) != QVERR_OK) return -1;
    s->word_cap = static_cast<int32_t>(cap);
  }
  int32_t slot = -1;
  if (s->list_free_count > 0 && s->words_used + need < s->word_cap) {
    for (int32_t p = 0; p < s->list_free_count; ++p) {
      if (s->free_list[p] < 0) {
        slot = ~s->free_list[p];
        remove_free_entry(s, p);
        break;
      }
    }
  }
  if (slot < 0) {
    if (s->slots_used == s->slot_cap && s->words_used + need < s->word_cap) {
      const int32_t cap = s->slot_cap > 0 ? 2 * s->slot_cap : kMinSlots;
      if (!grow_slots(s, cap)) return -1;
    }
    if (s->slots_used < s->slot_cap && s->words_used + need < s->word_cap) slot = s->slots_used++;
  }
  if (slot < 0) return -1;
  s->spans[2 * slot] = s->words_used;
  s->spans[2 * slot + 1] = need;
  s->words_used += need;
  return slot;
}

void pack_fault(QuorvModel* model, const char* text) {
  bb_log_text(model, text);
  bb_log_text(model, "\n contact Quorv Systems Inc.");
}

}  // namespace

int node_basis_store_init(BasisStore* s, int32_t slots, int32_t ncols, int32_t rows,
                          int32_t extra_rows) {
  // Pointers already in the struct are overwritten without release, so a store in use must go
  // through node_basis_store_free before it is initialised again.
  std::memset(s, 0, sizeof(*s));
  s->ncols = ncols;
  // Estimated words per basis: e for a list of nonbasics, f for the bit record, g for a list of
  // basics plus one percent of the rest. With 1000 columns and 100 rows, f = (250 + 12 + 3) / 4 =
  // 66 is below g = 100 + 9 + 2 = 111, so the compact form is chosen. With 10 columns and 1000
  // rows, e = 12 is below f = 32 and g = 993, which selects list mode 2.
  const int32_t e = ncols + 2;
  const int32_t f = (ncols / 4 + (rows + extra_rows) / 8 + 3) / 4;
  int32_t g = rows + (ncols - rows) / 100 + 2;
  if (e < f && e < g) {
    s->list_mode = 2;
    g = e;
  }
  s->compact = f < g ? 1 : 0;
  if (s->compact) {
    // One leading byte, then four columns per byte, then eight rows per byte: 1000 columns and 100
    // rows give 250 + 13 + 1 = 264 bytes.
    s->stride = ceil_div(ncols, 4) + ceil_div(rows + extra_rows, 8) + 1;
    s->row_cap = rows + extra_rows;
    if (slots > 0) {
      if (mem_calloc(&s->data, int64_t{slots} * s->stride) != QVERR_OK ||
          mem_calloc(&s->free_slots, slots) != QVERR_OK ||
          mem_calloc(&s->slot_rows, slots) != QVERR_OK ||
          mem_calloc(&s->refcount, slots) != QVERR_OK) {
        release_all(s);
        return QVERR_NO_MEMORY;
      }
      s->capacity = slots;
    }
  } else if (slots > 0) {
    if (mem_calloc(&s->words, int64_t{slots} * f + 1) != QVERR_OK ||
        mem_calloc(&s->spans, 2 * int64_t{slots}) != QVERR_OK ||
        mem_calloc(&s->free_list, 2 * int64_t{slots}) != QVERR_OK ||
        mem_calloc(&s->refcount, slots) != QVERR_OK) {
      release_all(s);
      return QVERR_NO_MEMORY;
    }
    s->slot_cap = slots;
    s->word_cap = slots * f;
  }
  return QVERR_OK;
}

void node_basis_store_free(BasisStore* s) {
  if (s == nullptr) return;
  release_all(s);
  s->capacity = s->used = s->free_count = 0;
  s->slot_cap = s->word_cap = s->slots_used = s->words_used = 0;
  s->list_free_count = s->free_words = 0;
}

int32_t node_basis_alloc_slot(BasisStore* s, int32_t num_ints, int32_t grow) {
  if (!s->compact) {
    try {
      return alloc_list_slot(s, num_ints, grow);
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  if (s->free_count > 0) return s->free_slots[--s->free_count];
  if (s->used < s->capacity) return s->used++;
  if (grow == 0) return -1;
  // A grow of 1 doubles the capacity and a larger value adds that many slots; doubling an empty
  // store would give 0, so it starts with 64.
  int32_t add = grow == 1 ? s->capacity : grow;
  if (add <= 0) add = kMinSlots;
  if (!grow_compact(s, add)) return -1;
  return s->used++;
}

// Does not look at the reference count. A slot must be released only once, since a second entry
// would hand it to two owners, and in the list form it must have been packed, because its length
// is read from the header. The result is the number of waiting slots in the compact form and the
// words given up in the list form.
int32_t node_basis_free_slot(BasisStore* s, int32_t slot) {
  if (s->compact) {
    s->free_slots[s->free_count++] = slot;
    return s->free_count;
  }
  s->free_list[s->list_free_count++] = slot;
  const int32_t len = std::abs(s->words[s->spans[2 * slot]]);
  s->free_words += len;
  return len;
}

// The compact form writes the record and then returns 1 if the number of basics is not row_cap.
// The list form checks the counts first and returns QVERR_INTERNAL with the pool words untouched.
// Both reset the reference count to 0, so references must be taken after the store.
int node_basis_store(BasisStore* s, int32_t slot, const int32_t* colstat, const int32_t* rowstat,
                     int32_t nrows, int32_t ncols, int32_t num_ints, int32_t type,
                     QuorvModel* log_model) {
  s->refcount[slot] = 0;
  if (s->compact) {
    s->slot_rows[slot] = nrows;
    uint8_t* rec = s->data + int64_t{slot} * s->stride;
    std::memset(rec, 0, static_cast<size_t>(s->stride));
    uint8_t* cols = rec + 1;
    uint8_t* rows = cols + ceil_div(ncols, 4);
    int32_t basic = 0;
    for (int32_t j = 0; j < ncols; ++j) {
      const int32_t st = colstat[j];
      const uint8_t code = st >= 0 ? kCodeBasic
                           : st == kAtLower ? kCodeLower
                           : st == kAtUpper ? kCodeUpper
                                            : kCodeFree;
      if (code == kCodeBasic) ++basic;
      cols[j / 4] |= static_cast<uint8_t>(code << (2 * (j % 4)));
    }
    // Rows from nrows up to row_cap are stored as basic, so a complete basis has exactly row_cap
    // basics: with row_cap 5 and nrows 3, rows 3 and 4 add two.
    for (int32_t i = 0; i < s->row_cap; ++i) {
      if (i >= nrows || rowstat[i] >= 0) {
        rows[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        ++basic;
      }
    }
    return basic != s->row_cap ? 1 : 0;
  }
  const int32_t start = s->spans[2 * slot];
  const int32_t reserved = s->spans[2 * slot + 1];
  char text[128];
  if (reserved < num_ints) {
    std::snprintf(text, sizeof(text), "\n fatal fault in basic pack2 nnz=%u num_ints=%u ",
                  static_cast<unsigned>(reserved), static_cast<unsigned>(num_ints));
    pack_fault(log_model, text);
    return QVERR_INTERNAL;
  }
  if (s->list_mode == 2) type = 2;
  // The list: the basic part (front) and then the nonbasic entries the type
  // keeps (back). The walk counts first and writes once the counts fit the
  // slot, so a store allocates nothing.
  const int32_t explicit_bound = type == 1 ? kAtUpper : kAtLower;
  auto walk = [&](int32_t* front, int32_t* back, int32_t* nfront, int32_t* nback) {
    int32_t f = 0, b = 0;
    auto to_front = [&](int32_t e) {
      if (front != nullptr) front[f] = e;
      ++f;
    };
    auto to_back = [&](int32_t e) {
      if (back != nullptr) back[b] = e;
      ++b;
    };
    if (type == 2) {
      for (int32_t j = 0; j < ncols; ++j) {
        const int32_t st = colstat[j];
        if (st >= 0) continue;
        // With 10 columns, column 3 is stored as 3 at lower, ~13 = -14 at upper and ~3 = -4
        // otherwise, and nonbasic row 2 as 12. The ranges do not overlap, so the load can tell the
        // cases apart.
        to_back(st == kAtLower ? j : st == kAtUpper ? ~(ncols + j) : ~j);
      }
      for (int32_t i = 0; i < nrows; ++i)
        if (rowstat[i] < 0) to_back(ncols + i);
    } else {
      // Only one bound is written out and the other is implied by absence: type 1 lists columns at
      // upper and the load fills in lower, type 0 the reverse. Nonbasic rows are not listed
      // either.
      for (int32_t j = 0; j < ncols; ++j) {
        const int32_t st = colstat[j];
        if (st >= 0)
          to_front(j);
        else if (st == explicit_bound)
          to_back(j);
        else if (st != kAtLower && st != kAtUpper)
          to_back(~j);
      }
      for (int32_t i = 0; i < nrows; ++i)
        if (rowstat[i] >= 0) to_front(ncols + i);
    }
    *nfront = f;
    *nback = b;
  };
  int32_t nfront = 0, nback = 0;
  walk(nullptr, nullptr, &nfront, &nback);
  const int32_t written = nfront + nback;
  // The basic part of a list takes exactly nrows positions.
  if (written != num_ints - 2 || (type != 2 && nfront != nrows)) {
    std::snprintf(text, sizeof(text), "\n fatal fault 2 in basic pack2 nnz=%u!=num_ints-2=%u",
                  static_cast<unsigned>(written), static_cast<unsigned>(num_ints - 2));
    pack_fault(log_model, text);
    return QVERR_INTERNAL;
  }
  int32_t* w = s->words + start;
  // The size includes the two header words and the minus sign marks types 1 and 2: 9 words of type
  // 1 give -9, from which the load gets 7 entries.
  w[0] = type != 0 ? -num_ints : num_ints;
  w[1] = nrows;
  walk(w + 2, w + 2 + nfront, &nfront, &nback);
  return QVERR_OK;
}

// Returns 1 for a usable basis, unlike node_basis_store, where 0 is success. The compact form
// returns 0 unless the basics number exactly n_cons; the list form returns 1 without such a check.
// Basics come back as 0, or as their position in the list for types 0 and 1, so callers can rely
// only on the sign.
int node_basis_load(BasisStore* s, int32_t slot, int32_t* colstat, int32_t* rowstat,
                    int32_t n_cons, int32_t ncols, int32_t* out_nrows, QuorvModel* model) {
  if (s->compact) {
    const uint8_t* rec = s->data + int64_t{slot} * s->stride;
    const uint8_t* cols = rec + 1;
    const uint8_t* rows = cols + ceil_div(ncols, 4);
    int32_t basic = 0;
    for (int32_t j = 0; j < ncols; ++j) {
      const uint8_t code = (cols[j / 4] >> (2 * (j % 4))) & 3u;
      switch (code) {
        case kCodeBasic: colstat[j] = 0; ++basic; break;
        case kCodeLower: colstat[j] = kAtLower; break;
        case kCodeUpper: colstat[j] = kAtUpper; break;
        default: colstat[j] = free_status(model, j); break;
      }
    }
    for (int32_t i = 0; i < n_cons; ++i) {
      // Rows beyond the stored records came after the basis: basic.
      const bool bit = i >= s->row_cap || ((rows[i / 8] >> (i % 8)) & 1u);
      rowstat[i] = bit ? 0 : kAtLower;
      if (bit) ++basic;
    }
    if (basic < n_cons) {
      char text[96];
      std::snprintf(text, sizeof(text), "\n fault in unpack1 ib=%u n_cons=%u\n",
                    static_cast<unsigned>(basic), static_cast<unsigned>(n_cons));
      bb_log_text(model, text);
    }
    if (out_nrows != nullptr) *out_nrows = s->slot_rows[slot];
    return basic == n_cons ? 1 : 0;
  }
  const int32_t* w = s->words + s->spans[2 * slot];
  const int32_t header = w[0];
  const int32_t nrows = w[1];
  const int32_t count = std::abs(header) - 2;
  if (out_nrows != nullptr) *out_nrows = nrows;
  for (int32_t i = nrows; i < n_cons; ++i) rowstat[i] = 0;
  const int32_t* list = w + 2;
  // The header cannot choose the decoder, since types 1 and 2 both store it negative, so list_mode
  // does.
  if (s->list_mode == 2) {
    for (int32_t j = 0; j < ncols; ++j) colstat[j] = 0;
    for (int32_t i = 0; i < nrows && i < n_cons; ++i) rowstat[i] = 0;
    for (int32_t p = 0; p < count; ++p) {
      const int32_t e = list[p];
      if (e >= ncols) {
        if (e - ncols < n_cons) rowstat[e - ncols] = kAtLower;
      } else if (e >= 0) {
        colstat[e] = kAtLower;
      } else if (~e < ncols) {
        colstat[~e] = kFree;
      } else {
        colstat[~e - ncols] = kAtUpper;
      }
    }
    return 1;
  }
  const bool type1 = header < 0;
  // The implied statuses are filled in first and the list then overwrites them, so this has to
  // come before the loop over the entries.
  for (int32_t j = 0; j < ncols; ++j) colstat[j] = type1 ? kAtLower : kAtUpper;
  for (int32_t i = 0; i < nrows && i < n_cons; ++i) rowstat[i] = kAtLower;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t e = list[p];
    if (p < nrows) {
      if (e >= ncols) {
        if (e - ncols < n_cons) rowstat[e - ncols] = p;
      } else {
        colstat[e] = p;
      }
    } else if (e >= 0) {
      colstat[e] = type1 ? kAtUpper : kAtLower;
    } else {
      colstat[~e] = free_status(model, ~e);
    }
  }
  return 1;
}

int32_t node_basis_refcount(const BasisStore* s, int32_t slot) {
  if (slot < 0) return -1;
  return s->refcount[slot];
}

void node_basis_ref(BasisStore* s, int32_t slot) {
  if (slot >= 0) ++s->refcount[slot];
}

// Reaching zero does not release the slot; that takes a separate call to node_basis_free_slot.
void node_basis_unref(BasisStore* s, int32_t slot) {
  if (slot >= 0) --s->refcount[slot];
}

// Orders elements by their leading int32_t in the style qsort expects. It compares instead of
// subtracting, because a difference such as INT32_MIN - 1 would overflow.
int cmp_first_int_asc(const void* a, const void* b) {
  const int32_t x = static_cast<const int32_t*>(a)[0];
  const int32_t y = static_cast<const int32_t*>(b)[0];
  return x < y ? -1 : (x > y ? 1 : 0);
}
