// The LU factor object: creation and release, the file estimate, the
// product-form update records and their upkeep, and the small queries.
#include "lu_factor.h"

#include <algorithm>
#include <cmath>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

namespace {

// The elimination's work arrays per row of the basis: thirteen arrays of
// 4-byte words and one of doubles by row or by column, and three arrays of
// words over rows and columns together (where each line's elements lie).
constexpr int64_t kScratchBytesPerRow = 13 * 4 + 8 + 3 * 2 * 4;
// Extra bytes of the scratch block: room for the 8-byte alignment of the
// elimination's arrays.
constexpr int64_t kScratchSlack = 256;

// Attempts at a smaller file when the estimate cannot be had.
constexpr int kFileAttempts = 10;

// Updates after which a full file is answered with a refactorization rather
// than a larger file.
constexpr int32_t kGrowUpdateLimit = 30;

int32_t saturate32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void release_arrays(LuFactor* lu) {
  lu_drop_kept(lu);
  mem_release(&lu->lines.idx);
  lu->lines.cap = 0;
  lu->lines.used = 0;
  mem_release(&lu->scratch.base);
  lu->scratch.cap = 0;
  lu->scratch.handed = 0;
  mem_release(&lu->multCols);
  mem_release(&lu->multRows);
  mem_release(&lu->pivCols);
  mem_release(&lu->pivRows);
  mem_release(&lu->etas);
  mem_release(&lu->rowEtaHead);
  mem_release(&lu->pivotRowSeq);
  mem_release(&lu->pivotColSeq);
  mem_release(&lu->solveWork);
  mem_release(&lu->solveMark);
  mem_release(&lu->solveList);
  mem_release(&lu->etaPending);
  mem_release(&lu->etaAcc);
  mem_release(&lu->queueRing);
  mem_release(&lu->ftranMultSteps);
  mem_release(&lu->ftranPivSteps);
  mem_release(&lu->btranPivSteps);
  mem_release(&lu->btranMultSteps);
  mem_release(&lu->rowStep);
  mem_release(&lu->colStep);
  mem_release(&lu->stepMark);
  lu->stepTablesValid = 0;
  mem_release(&lu->file.idx);
  mem_release(&lu->file.val);
  lu->file.cap = 0;
  lu->file.used = 0;
  lu->file.top = -1;
}

int alloc_arrays(LuFactor* lu) {
  const int64_t m = lu->m;
  const int64_t k = lu->etaCapacity;
  bool ok = mem_calloc(&lu->multCols, m) == 0 && mem_calloc(&lu->multRows, m) == 0 &&
            mem_calloc(&lu->pivCols, m) == 0 && mem_calloc(&lu->pivRows, m) == 0 &&
            mem_calloc(&lu->etas, k) == 0 && mem_malloc(&lu->rowEtaHead, m) == 0 &&
            mem_calloc(&lu->pivotRowSeq, m) == 0 && mem_calloc(&lu->pivotColSeq, m) == 0 &&
            mem_calloc(&lu->solveWork, m) == 0 && mem_calloc(&lu->solveMark, m) == 0 &&
            mem_calloc(&lu->solveList, m) == 0 && mem_calloc(&lu->etaPending, k + 1) == 0 &&
            mem_calloc(&lu->etaAcc, k + 1) == 0 && mem_calloc(&lu->queueRing, k + m + 1) == 0 &&
            mem_calloc(&lu->ftranMultSteps, m) == 0 && mem_calloc(&lu->ftranPivSteps, m) == 0 &&
            mem_calloc(&lu->btranPivSteps, m) == 0 && mem_calloc(&lu->btranMultSteps, m) == 0 &&
            mem_calloc(&lu->rowStep, m) == 0 && mem_calloc(&lu->colStep, m) == 0 &&
            mem_calloc(&lu->stepMark, m) == 0;
  if (!ok) return QVERR_NO_MEMORY;
  std::fill(lu->rowEtaHead, lu->rowEtaHead + m, -1);
  const int64_t bytes = kScratchBytesPerRow * m + kScratchSlack;
  if (mem_calloc(&lu->scratch.base, bytes) != 0) return QVERR_NO_MEMORY;
  lu->scratch.cap = bytes;
  lu->scratch.handed = 0;
  return QVERR_OK;
}

// g of the file estimate, before the attempts turn it into a capacity.
int64_t file_estimate_g(int32_t m, int32_t n, int64_t z, int32_t p) {
  using Wide = __int128;
  double d;
  if (m < n) {
    d = static_cast<double>(z) / n;
  } else {
    const int64_t cols = static_cast<int64_t>(n) + m;
    d = cols > 0 ? static_cast<double>(z + m) / static_cast<double>(cols) : 0.0;
  }
  d = lu_density_power(d, m);
  const double eReal = m < n ? d * m : static_cast<double>(m - n) + n * d;
  const int64_t e = static_cast<int64_t>(std::floor(std::min(eReal, 4.0e18)));
  const Wide small = std::min(m, n);
  const Wide large = std::max(m, n);
  const Wide f = (m <= 100 ? 10 : 4) * static_cast<Wide>(z) * small / (large + 1);
  const Wide l = std::max<Wide>(e, f);
  Wide perColumn;
  if (m < n) {
    perColumn = z / n;
  } else {
    const int64_t cols = static_cast<int64_t>(n) + m;
    perColumn = cols > 0 ? (static_cast<Wide>(z) + m) / cols : 0;
  }
  const Wide t = 4 * l + 2 * static_cast<Wide>(p) * m * perColumn;
  Wide g = 4 * t / 3 + 2;
  // Anything beyond the addressable file is as good as the largest file.
  const Wide ceiling = static_cast<Wide>(LU_FILE_MAX_CAP) * 2;
  if (g > ceiling) g = ceiling;
  if (g < 0) g = 0;
  return static_cast<int64_t>(g);
}

int64_t cap_from_g(int64_t g) { return std::min<int64_t>(3 * g / 4 + 3, LU_FILE_MAX_CAP); }

int make_file(LuFactor* lu, int32_t m, int32_t n, int64_t z, int32_t p) {
  int64_t g = file_estimate_g(m, n, z, p);
  for (int attempt = 0; attempt < kFileAttempts; ++attempt) {
    const int64_t cap = cap_from_g(g);
    // The factor should leave room for the rest of the solver: try a block
    // of the whole working set first and give it back at once.
    const int64_t probe = 24 * (static_cast<int64_t>(m) + n) + 12 * z + 12 * cap + 10000;
    unsigned char* block = nullptr;
    if (mem_malloc(&block, probe) == 0) {
      mem_free(block);
      // Every slot is written before it is read (the factorization fills
      // the pivot rows and its element pool, each update its own record),
      // so the file is not cleared: on a small LP clearing it would cost
      // more than the pivots.
      if (mem_malloc(&lu->file.idx, cap) != 0 || mem_malloc(&lu->file.val, cap) != 0) {
        return QVERR_NO_MEMORY;
      }
      lu->file.cap = static_cast<int32_t>(cap);
      lu->file.used = 0;
      lu->file.top = lu->file.cap - 1;
      return QVERR_OK;
    }
    lu->shortOfMemory = 1;
    g = cap;
  }
  return QVERR_NO_MEMORY;
}

}  // namespace

void lu_drop_factor(LuFactor* lu) {
  lu->atHand = nullptr;
  lu->status = LU_STATUS_EMPTY;
  lu->stepTablesValid = 0;
  lu->etaCount = 0;
  lu->etaNnz = 0;
  std::fill(lu->rowEtaHead, lu->rowEtaHead + lu->m, -1);
  lu->file.used = 0;
  lu->file.top = lu->file.cap - 1;
}

double lu_density_power(double d, int32_t m) {
  if (d < 30.0) {
    if (m < 500) {
      const double sq = d * d;
      return sq * std::sqrt(std::sqrt(sq));
    }
    if (m < 3000) {
      const double p = d * std::sqrt(d);
      return p * std::sqrt(std::sqrt(p));
    }
    if (m < 10000) return d * std::sqrt(std::sqrt(d));
    return d;
  }
  if (m < 10000) return d * std::sqrt(std::sqrt(d));
  return d;
}

int64_t lu_file_estimate(int32_t m, int32_t n, int64_t nnz, int32_t palloc) {
  return cap_from_g(file_estimate_g(m, n, nnz, palloc));
}

int lu_file_grow(LuFile* file, int64_t newCap) {
  newCap = std::min(newCap, LU_FILE_MAX_CAP);
  if (newCap <= file->cap) return 2;
  // Both arrays are resized in place; a refusal keeps the old array, so the
  // record stays consistent with the old capacity.
  if (mem_realloc(&file->idx, newCap) != 0) return 2;
  if (mem_realloc(&file->val, newCap) != 0) return 2;
  file->cap = static_cast<int32_t>(newCap);
  return 0;
}

LuFactor* lu_new(const SpxMatrix* /*cols*/, int32_t m, int32_t n, int64_t nnz, int32_t palloc,
                 int32_t etaCapacity, int* code) {
  int scratchCode = 0;
  int* rc = code != nullptr ? code : &scratchCode;
  *rc = QVERR_OK;
  if (m < 0 || n < 0 || nnz < 0 || etaCapacity < 0 ||
      static_cast<int64_t>(etaCapacity) + m + 1 > INT32_MAX) {
    *rc = QVERR_INTERNAL;
    return nullptr;
  }
  LuFactor* lu = nullptr;
  if (mem_calloc(&lu, 1) != 0) {
    *rc = QVERR_NO_MEMORY;
    return nullptr;
  }
  lu->m = m;
  lu->n = n;
  lu->etaCapacity = etaCapacity;
  lu->dropTol = 1e-13;
  lu->ratRange = 7;
  lu->status = LU_STATUS_EMPTY;
  lu->file.top = -1;
  if (alloc_arrays(lu) != 0 || make_file(lu, m, n, nnz, palloc) != 0) {
    release_arrays(lu);
    *rc = QVERR_NO_MEMORY;
  }
  return lu;
}

void lu_free(LuFactor** plu) {
  if (plu == nullptr || *plu == nullptr) return;
  release_arrays(*plu);
  mem_free(*plu);
  *plu = nullptr;
}

int lu_append_eta(LuFactor* lu, int signFlag, const SpxVector* column, int32_t pos, double pivot,
                  int32_t etaLimit, int32_t len) {
  // A stale file would put the record over the factor's pivot rows, and a
  // record beyond the capacity has no slot: both wait for a refactorization.
  if (lu->status == LU_STATUS_STALE) return 4;
  if (lu->etaCount >= lu->etaCapacity) return 4;
  // The file takes a record (or grows for one): the factor at hand is no
  // longer a kept copy as it stands.
  lu->atHand = nullptr;
  const int32_t m = lu->m;
  if (pos < 0 || pos >= m) return QVERR_INTERNAL;
  if (pivot == 0.0 || !std::isfinite(pivot)) return 1;
  if (column->count > 0) {
    for (int32_t e = 0; e < column->count; ++e) {
      const int32_t j = column->index[e];
      if (j < 0 || j >= m) return QVERR_INTERNAL;
    }
  }
  const double tol = lu->dropTol;
  const double divisor = signFlag ? -pivot : pivot;

  // The entries go straight into the free space as they are found, as far
  // as it reaches; the reservation follows the entries actually found, so a
  // len that disagrees with the column cannot overrun it. The node links are
  // written once the count, and so the place of the nodes, is known.
  LuFile& f = lu->file;
  const int32_t b = f.used % 2;
  const int32_t start = f.used + b;
  const int64_t writable = std::max<int64_t>(0, static_cast<int64_t>(f.top) - start);
  int32_t* idx = f.idx + start;
  double* val = f.val + start;
  int64_t rlen = 0;
  auto put = [&](int32_t j, double v) {
    if (rlen < writable) {
      idx[rlen] = j;
      val[rlen] = v;
    }
    ++rlen;
  };
  put(pos, 1.0 / pivot);
  if (column->count < 0) {
    const double* x = column->value;
    for (int32_t j = 0; j < pos; ++j) {
      if (std::fabs(x[j]) > tol) put(j, -x[j] / divisor);
    }
    for (int32_t j = pos + 1; j < m; ++j) {
      if (std::fabs(x[j]) > tol) put(j, -x[j] / divisor);
    }
  } else {
    for (int32_t e = 0; e < column->count; ++e) {
      const int32_t j = column->index[e];
      if (j != pos) put(j, -column->value[e] / divisor);
    }
  }
  lu->etaNnz = saturate32(static_cast<int64_t>(lu->etaNnz) + len);

  const int64_t reserve = 3 * rlen + rlen / 2 + 1;
  const int64_t room = static_cast<int64_t>(f.top) - b - f.used;
  if (room <= reserve) {
    if (lu->etaCount > kGrowUpdateLimit || lu->etaCount > etaLimit) return 4;
    int64_t g = rlen;
    if (m >= 10 * rlen) g = m / 10;
    if (g < 5) g = 5;
    if (lu_file_grow(&f, static_cast<int64_t>(f.cap) + 100 * g) != 0) return 2;
    return 4;
  }

  // Row nodes, in entry order: each becomes the newest of its position.
  const int32_t k = lu->etaCount;
  const int32_t n32 = static_cast<int32_t>(rlen);
  int32_t node = start + n32;
  int32_t* heads = lu->rowEtaHead;
  for (int32_t e = 0; e < n32; ++e, node += 2) {
    const int32_t j = idx[e];
    f.idx[node] = heads[j];
    f.idx[node + 1] = k;
    heads[j] = node;
  }
  f.used = static_cast<int32_t>(start + reserve);
  lu->etas[k].pos = pos;
  lu->etas[k].len = n32;
  lu->etas[k].start = start;
  lu->etaCount = k + 1;
  return 0;
}

int lu_refactor_advice(const LuFactor* lu, int32_t etaLimit, int32_t fillCheckMin) {
  const int32_t k = lu->etaCount;
  if (k >= etaLimit) return 2;
  const int32_t m = lu->m;
  if (k > 2 * static_cast<int64_t>(fillCheckMin) && k >= std::pow(static_cast<double>(m), 0.45)) {
    const double fill = 2.0 * m * static_cast<double>(lu->etaNnz);
    const double base = static_cast<double>(lu->multNnz) + lu->pivNnz - 1.5 * m;
    if (fill > base * base) return 10;
  }
  return 0;
}

void lu_close_cycle(LuFactor* lu, int32_t cycleUpdates) {
  const int32_t m = lu->m;
  int64_t piv = 0;
  int64_t mult = 0;
  for (int32_t r = 0; r < m; ++r) {
    piv += lu->pivRows[r].len;
    mult += lu->multCols[r].len;
  }
  lu->pivNnz = saturate32(piv);
  lu->multNnz = saturate32(mult);
  if (m > 0) {
    const double density = static_cast<double>(lu->multNnz) / m;
    const double limit = std::floor(5.0 * density * density);
    lu->sparseLimit = limit >= m ? m : static_cast<int32_t>(limit);
  } else {
    lu->sparseLimit = 0;
  }
  if (cycleUpdates == 0) {
    lu->etaHalfAvg = 10;
  } else {
    const double half = std::floor(0.5 * lu->pNnz / cycleUpdates);
    lu->etaHalfAvg = half > 10.0 ? saturate32(static_cast<int64_t>(half)) : 10;
  }
  lu->etaCount = 0;
  lu->etaNnz = 0;
  std::fill(lu->rowEtaHead, lu->rowEtaHead + m, -1);
  // The factor's vectors may have moved (a new factorization, or copies
  // rebuilt at the end of the file): the dense loops' tables follow them.
  lu->stepTablesValid = 0;
}

int lu_reset_updates(LuFactor* lu) {
  // Only a held factorization has copies to rebuild; after lu_reset_file the
  // copies would be written over the pivot rows.
  if (lu->status != LU_STATUS_FACTORED) return 4;
  // The copies move to the end of the file: the layout is no longer the one
  // a factorization leaves.
  lu->atHand = nullptr;
  const int32_t m = lu->m;
  int rc = lu_transpose(m, m, lu->pivRows, lu->pivCols, &lu->file);
  if (rc == 0) rc = lu_transpose(m, m, lu->multCols, lu->multRows, &lu->file);
  if (rc != 0) {
    lu_drop_factor(lu);
    return rc;
  }
  lu_close_cycle(lu, lu->etaCount);
  return 0;
}

LuFile* lu_reset_file(LuFactor* lu) {
  lu->atHand = nullptr;
  lu->stepTablesValid = 0;
  lu->file.used = 0;
  lu->file.top = lu->file.cap - 1;
  lu->status = LU_STATUS_STALE;
  return &lu->file;
}

int32_t lu_eta_count(const LuFactor* lu) { return lu->etaCount; }

int lu_add_update_count(LuFactor* lu, int32_t a) {
  // The solves walk etaCount records: the count may only follow the records.
  (void)lu;
  return a == 0 ? QVERR_OK : QVERR_INTERNAL;
}

int32_t lu_eta_half_avg(const LuFactor* lu) { return lu->etaHalfAvg; }
int32_t lu_file_capacity(const LuFactor* lu) { return lu->file.cap; }
int32_t lu_mult_nnz(const LuFactor* lu) { return lu->multNnz; }
int32_t lu_piv_nnz(const LuFactor* lu) { return lu->pivNnz; }
int32_t lu_pnnz(const LuFactor* lu) { return lu->pNnz; }
int32_t lu_eta_nnz(const LuFactor* lu) { return lu->etaNnz; }
int32_t lu_status(const LuFactor* lu) { return lu->status; }

int lu_query(const LuFactor* lu, int32_t code, int32_t* out) {
  switch (code) {
    case LU_QUERY_MULT_NNZ: *out = lu->multNnz; return 0;
    case LU_QUERY_PIV_NNZ: *out = lu->pivNnz; return 0;
    case LU_QUERY_PNNZ: *out = lu->pNnz; return 0;
    case LU_QUERY_ETA_HALF_AVG: *out = lu->etaHalfAvg; return 0;
    case LU_QUERY_ETA_NNZ: *out = lu->etaNnz; return 0;
    case LU_QUERY_ETA_COUNT: *out = lu->etaCount; return 0;
    case LU_QUERY_FILE_CAP: *out = lu->file.cap; return 0;
    default: return -1;
  }
}
