// The sparse vector matrix: creation and resizing, transposition, the
// builders from a model's columns and the search for duplicate vectors.
#include "lmatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// Runs of this many members or more, with at least three entries compared,
// are not compared pairwise: the pairwise test is quadratic in the run.
constexpr int32_t kPairwiseRunLimit = 1000;

LMatrix* lmatrix_new(int32_t n, int32_t vec_cap, int32_t nnz_cap, bool with_values) {
  if (n < 0 || vec_cap < n || nnz_cap < 0) return nullptr;
  LMatrix* m = nullptr;
  if (mem_calloc(&m, 1) != QVERR_OK) return nullptr;
  int rc = mem_calloc_ints(&m->start, int64_t{vec_cap} + 1, __FILE__, __LINE__);
  if (rc == QVERR_OK) rc = mem_calloc_ints(&m->index, int64_t{nnz_cap} + 1, __FILE__, __LINE__);
  if (rc == QVERR_OK && with_values) {
    rc = mem_calloc_doubles(&m->value, int64_t{nnz_cap} + 1, __FILE__, __LINE__);
  }
  if (rc != QVERR_OK) {
    lmatrix_free(&m);
    return nullptr;
  }
  m->nvec = n;
  m->vec_cap = vec_cap;
  m->nnz_cap = nnz_cap;
  return m;
}

// Sets *err when the caller asked for the reason.
void set_err(int* err, int code) {
  if (err != nullptr) *err = code;
}

// A builder's failure: releases its matrix and gives null with the reason.
LMatrix* builder_fail(LMatrix** m, int* err, int code) {
  lmatrix_free(m);
  set_err(err, code);
  return nullptr;
}

// Sizes of a model as the builders need them.
struct ModelSizes {
  int32_t cols = 0;
  int32_t rows = 0;
  int32_t nnz = 0;
};

int read_sizes(QuorvModel* model, ModelSizes* s) {
  return QVgetDimensions(model, &s->cols, &s->rows, nullptr, &s->nnz, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
}

// Reads column j's matrix entries into the buffers, growing them as needed.
// The entry count is asked first so that no buffer is ever overrun.
int read_column(QuorvModel* model, int32_t j, std::vector<int32_t>* rows,
                std::vector<double>* values, int32_t* len) {
  int rc =
      QVgetLPVariableDataj(model, j, nullptr, nullptr, nullptr, nullptr, len, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  if (*len < 0) return QVERR_INTERNAL;
  if (rows->size() < static_cast<size_t>(*len) + 1) rows->resize(static_cast<size_t>(*len) + 1);
  if (values != nullptr && values->size() < static_cast<size_t>(*len) + 1) {
    values->resize(static_cast<size_t>(*len) + 1);
  }
  int32_t again = 0;
  rc = QVgetLPVariableDataj(model, j, nullptr, nullptr, nullptr, nullptr, &again, rows->data(),
                            values != nullptr ? values->data() : nullptr);
  if (rc != QVERR_OK) return rc;
  return again == *len ? QVERR_OK : QVERR_INTERNAL;
}

// Reads the rows (and, when asked, coefficients) in which column j is
// nonlinear, growing the buffers as needed.
int read_nonlinear(QuorvModel* model, int32_t j, std::vector<int32_t>* rows,
                   std::vector<double>* values, int32_t* len) {
  int rc = QVgetNLPVariableDataj(model, j, len, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  if (*len < 0) return QVERR_INTERNAL;
  if (rows->size() < static_cast<size_t>(*len) + 1) rows->resize(static_cast<size_t>(*len) + 1);
  if (values != nullptr && values->size() < static_cast<size_t>(*len) + 1) {
    values->resize(static_cast<size_t>(*len) + 1);
  }
  int32_t again = 0;
  rc = QVgetNLPVariableDataj(model, j, &again, rows->data(),
                             values != nullptr ? values->data() : nullptr);
  if (rc != QVERR_OK) return rc;
  return again == *len ? QVERR_OK : QVERR_INTERNAL;
}

// Marks the rows of column j's nonlinear pattern in `mark` (one flag per
// row); the caller clears them again with unmark_rows.
int mark_rows(const std::vector<int32_t>& rows, int32_t len, int32_t nrows,
              std::vector<char>* mark) {
  for (int32_t k = 0; k < len; ++k) {
    if (rows[k] < 0 || rows[k] >= nrows) return QVERR_INTERNAL;
    (*mark)[rows[k]] = 1;
  }
  return QVERR_OK;
}

void unmark_rows(const std::vector<int32_t>& rows, int32_t len, std::vector<char>* mark) {
  for (int32_t k = 0; k < len; ++k) (*mark)[rows[k]] = 0;
}

// The keep rule of the builders: a coefficient above the tolerance, any
// coefficient when the tolerance is exactly 0.0 and zeros are kept, and any
// entry of the column's nonlinear pattern.
bool keep_entry(double v, double tol, int drop_zeros, bool nonlinear) {
  return std::fabs(v) > tol || (tol == 0.0 && drop_zeros == 0) || nonlinear;
}

// ---------------------------------------------------------------------------
// Duplicate vectors.

// The vectors the duplicate search works on: an LMatrix or the model's own
// column storage, which keeps a length per column beside the starts.
struct DupVectors {
  int32_t n;
  const int32_t* start;
  const int32_t* len;  // null: start differences
  const int32_t* index;
  const double* value;
  const int32_t* skip;

  int32_t length(int32_t v) const {
    int32_t l = len != nullptr ? len[v] : start[v + 1] - start[v];
    return skip != nullptr ? l - skip[v] : l;
  }
  int32_t index_at(int32_t v, int32_t k) const { return index[start[v] + k]; }
  double value_at(int32_t v, int32_t k) const { return value[start[v] + k]; }
};

// Writes a chain c[0], c[1], ..., c[k-1] into the group array: the entry
// point holds -(c[1]+1), inner members the next member plus 1, the last 0; a
// chain of one holds -(v+1).
void write_chain(int32_t* group, const int32_t* c, int32_t k) {
  if (k == 1) {
    group[c[0]] = -(c[0] + 1);
    return;
  }
  group[c[0]] = -(c[1] + 1);
  for (int32_t i = 1; i + 1 < k; ++i) group[c[i]] = c[i + 1] + 1;
  group[c[k - 1]] = 0;
}

bool dup_input_valid(const DupVectors& d, int32_t m) {
  for (int32_t v = 0; v < d.n; ++v) {
    int32_t l = d.length(v);
    if (l < 0 || l > m) return false;
    for (int32_t k = 0; k < l; ++k) {
      int32_t i = d.index_at(v, k);
      if (i < 0 || i >= m) return false;
    }
  }
  return true;
}

// The pattern pass over a work array of 2m + 5n ints. Returns the number of
// distinct patterns, the empty vectors counting as one.
class PatternPass {
 public:
  PatternPass(const DupVectors& d, int32_t m, int32_t* work, int32_t* group)
      : d_(d),
        group_(group),
        list_(work),
        label_(work + d.n),
        used_(work + 2 * int64_t{d.n}),
        tmp_(work + 3 * int64_t{d.n}),
        key_(work + 4 * int64_t{d.n}),
        bucket_(work + 5 * int64_t{d.n}),
        keys_(work + 5 * int64_t{d.n} + m) {
    std::fill(bucket_, bucket_ + m, 0);
  }

  int32_t run() {
    int32_t patterns = 0;
    // Empty vectors form one group, chained from the highest number down.
    int32_t empties = 0;
    for (int32_t v = d_.n - 1; v >= 0; --v) {
      if (d_.length(v) == 0) tmp_[empties++] = v;
    }
    if (empties > 0) {
      write_chain(group_, tmp_, empties);
      ++patterns;
    }

    // Every other vector enters the list keyed by its length.
    int32_t size = 0;
    for (int32_t v = 0; v < d_.n; ++v) {
      int32_t l = d_.length(v);
      if (l == 0) continue;
      list_[size] = v;
      key_[size] = l - 1;
      used_[v] = 0;
      ++size;
    }
    next_label_ = 0;
    if (size > 0) regroup(0, size, next_label_++);

    // Refine the run at the end of the list until every run is final.
    while (size > 0) {
      int32_t s = size - 1;
      while (s > 0 && label_[s - 1] == label_[size - 1]) --s;
      int32_t first = list_[s];
      if (size - s == 1 || used_[first] == d_.length(first)) {
        write_chain(group_, list_ + s, size - s);
        ++patterns;
        size = s;
        continue;
      }
      for (int32_t i = s; i < size; ++i) {
        int32_t v = list_[i];
        key_[i] = d_.index_at(v, used_[v]);
        ++used_[v];
      }
      regroup(s, size, label_[s]);
    }
    return patterns;
  }

 private:
  // Stable counting sort of list positions s..e-1 by key_, the key groups
  // laid out in the order in which each key first appears. The first group
  // gets `label`, every further group the next label not yet handed out.
  void regroup(int32_t s, int32_t e, int32_t label) {
    int32_t nkeys = 0;
    for (int32_t i = s; i < e; ++i) {
      int32_t k = key_[i];
      if (bucket_[k] == 0) keys_[nkeys++] = k;
      ++bucket_[k];
    }
    int32_t pos = s;
    for (int32_t q = 0; q < nkeys; ++q) {
      int32_t k = keys_[q];
      int32_t c = bucket_[k];
      bucket_[k] = pos;
      pos += c;
    }
    for (int32_t i = s; i < e; ++i) tmp_[bucket_[key_[i]]++] = list_[i];
    int32_t from = s;
    for (int32_t q = 0; q < nkeys; ++q) {
      int32_t k = keys_[q];
      int32_t to = bucket_[k];
      int32_t l = q == 0 ? label : next_label_++;
      for (int32_t i = from; i < to; ++i) {
        list_[i] = tmp_[i];
        label_[i] = l;
      }
      from = to;
      bucket_[k] = 0;
    }
  }

  const DupVectors& d_;
  int32_t* group_;
  int32_t* list_;    // list of vectors
  int32_t* label_;   // label per list position
  int32_t* used_;    // entries used per vector
  int32_t* tmp_;     // sort buffer per list position
  int32_t* key_;     // key per list position
  int32_t* bucket_;  // counting-sort buckets per key, kept at 0 between sorts
  int32_t* keys_;    // keys met by the current sort
  int32_t next_label_ = 0;
};

struct RatioRecord {
  double ratio;
  int32_t vec;
};

// Largest ratio first; NaN ratios last; ties by vector number, so that the
// order is total and the result independent of the sort's stability.
bool ratio_before(const RatioRecord& a, const RatioRecord& b) {
  bool an = std::isnan(a.ratio);
  bool bn = std::isnan(b.ratio);
  if (an != bn) return bn;
  if (!an && a.ratio != b.ratio) return a.ratio > b.ratio;
  return a.vec < b.vec;
}

// Entry k of vectors a and b agrees when both cross ratios stay within the
// threshold of the first entry's ratios.
bool entries_agree(const DupVectors& d, int32_t a, int32_t b, int32_t k, double tol) {
  double a0 = d.value_at(a, 0);
  double b0 = d.value_at(b, 0);
  double ak = d.value_at(a, k);
  double bk = d.value_at(b, k);
  double d1 = std::fabs(ak / bk - a0 / b0);
  double d2 = std::fabs(bk / ak - b0 / a0);
  double threshold = std::max(std::fabs(ak), std::fabs(bk)) >= 1.0 ? 10.0 * tol : 30.0 * tol;
  return !(d1 > threshold) && !(d2 > threshold);
}

// The value pass: splits every pattern group into groups of proportional
// vectors. `work` holds 5n ints. 1, or 0 when its records cannot be had.
int value_pass(const DupVectors& d, int32_t* work, int32_t* group, double tol) {
  const int32_t n = d.n;
  RatioRecord* rec = nullptr;
  if (mem_calloc(&rec, n) != QVERR_OK) return 0;
  int32_t* mark = work;                     // per vector: chain collected
  int32_t* ref = work + n;                  // per run position: last reference
  int32_t* stop = work + 2 * int64_t{n};    // per run position: entry where it stopped
  int32_t* joined = work + 3 * int64_t{n};  // members of the group being formed
  int32_t* member = work + 4 * int64_t{n};  // per run position: already in a group
  std::fill(mark, mark + n, 0);

  for (int32_t v = 0; v < n; ++v) {
    if (mark[v] != 0) continue;
    int32_t g = group[v];
    if (g >= 0 || g == -(v + 1)) continue;  // a later member, or alone
    // Collect the chain that starts here.
    int32_t k = 0;
    rec[k++].vec = v;
    mark[v] = 1;
    int32_t next = -g - 1;
    for (;;) {
      rec[k++].vec = next;
      mark[next] = 1;
      if (group[next] == 0) break;
      next = group[next] - 1;
    }
    const int32_t len = d.length(v);
    if (len == 0) {
      for (int32_t i = 0; i < k; ++i) group[rec[i].vec] = -(rec[i].vec + 1);
      continue;
    }
    for (int32_t i = 0; i < k; ++i) {
      int32_t u = rec[i].vec;
      rec[i].ratio = len < 2 ? 1.0 : d.value_at(u, 1) / d.value_at(u, 0);
    }
    if (len > 1) std::sort(rec, rec + k, ratio_before);

    for (int32_t s = 0; s < k;) {
      int32_t e = s + 1;
      while (e < k && std::fabs(rec[e].ratio - rec[s].ratio) < tol) ++e;
      const int32_t size = e - s;
      if (len == 1) {
        for (int32_t i = 0; i < size; ++i) joined[i] = rec[s + i].vec;
        write_chain(group, joined, size);
      } else if (len == 2 || size < kPairwiseRunLimit) {
        for (int32_t i = 0; i < size; ++i) {
          ref[i] = -1;
          stop[i] = 2;
          member[i] = 0;
        }
        for (int32_t a = 0; a < size; ++a) {
          if (member[a] != 0) continue;
          member[a] = 1;
          const int32_t va = rec[s + a].vec;
          int32_t count = 0;
          joined[count++] = va;
          for (int32_t b = a + 1; b < size; ++b) {
            if (member[b] != 0 || ref[b] != ref[a] || stop[b] != stop[a]) continue;
            const int32_t vb = rec[s + b].vec;
            int32_t at = stop[a];
            while (at < len && entries_agree(d, va, vb, at, tol)) ++at;
            ref[b] = a;
            if (at == len) {
              member[b] = 1;
              joined[count++] = vb;
            } else {
              stop[b] = at;
            }
          }
          write_chain(group, joined, count);
        }
      } else {
        for (int32_t i = s; i < e; ++i) group[rec[i].vec] = -(rec[i].vec + 1);
      }
      s = e;
    }
  }
  mem_free(rec);
  return 1;
}

int32_t find_duplicates(const DupVectors& d, int32_t m, int32_t* work, int32_t* group,
                        int with_values, double tol) {
  if (group == nullptr || d.n < 0) return 0;
  if (m < 0 || (work == nullptr && d.n > 0) || !dup_input_valid(d, m)) {
    for (int32_t v = 0; v < d.n; ++v) group[v] = -(v + 1);
    return 0;
  }
  PatternPass pattern(d, m, work, group);
  int32_t patterns = pattern.run();
  if (with_values != 0 && d.value != nullptr && value_pass(d, work, group, tol) == 0) return 0;
  return patterns + 1;
}

}  // namespace

LMatrix* lmatrix_create(int32_t n, int32_t vec_cap, int32_t nnz_cap) {
  return lmatrix_new(n, vec_cap, nnz_cap, true);
}

LMatrix* lmatrix_create_pattern(int32_t n, int32_t vec_cap, int32_t nnz_cap) {
  return lmatrix_new(n, vec_cap, nnz_cap, false);
}

void lmatrix_free(LMatrix** m) {
  if (m == nullptr || *m == nullptr) return;
  mem_release(&(*m)->start);
  mem_release(&(*m)->index);
  mem_release(&(*m)->value);
  mem_release(m);
}

int lmatrix_extend_vectors(LMatrix* m, int32_t count) {
  if (m == nullptr || count < 0 || count > m->vec_cap) return 0;
  // New vectors start where the last one ended. Dropped vectors take their
  // entries with them: start[count] stays, so it becomes the end of the
  // entries in use and no kept vector absorbs the dropped entries.
  const int32_t end = m->start[m->nvec];
  for (int32_t v = m->nvec + 1; v <= count; ++v) m->start[v] = end;
  m->nvec = count;
  return 1;
}

int lmatrix_reserve(LMatrix* m, int32_t cap) {
  if (m == nullptr || cap < m->start[m->nvec]) return 0;
  const int32_t old = m->nnz_cap;
  if (cap >= old) {
    // Growing: a refused step leaves arrays at least as large as nnz_cap.
    if (mem_realloc_ints(&m->index, cap, __FILE__, __LINE__) != QVERR_OK) return 0;
    bool fresh = m->value == nullptr;
    if (mem_realloc_doubles(&m->value, cap, __FILE__, __LINE__) != QVERR_OK) return 0;
    // New room reads as zeros, as in a created matrix.
    std::fill(m->index + old, m->index + cap, 0);
    std::fill(m->value + (fresh ? 0 : old), m->value + cap, 0.0);
  } else {
    // Shrinking: the heap may keep a larger block than asked, never a smaller
    // one, so a refused shrink still leaves room for cap entries.
    mem_realloc_ints(&m->index, cap, __FILE__, __LINE__);
    if (m->value == nullptr) {
      if (mem_calloc_doubles(&m->value, cap, __FILE__, __LINE__) != QVERR_OK) return 0;
    } else {
      mem_realloc_doubles(&m->value, cap, __FILE__, __LINE__);
    }
  }
  m->nnz_cap = cap;
  return 1;
}

int lmatrix_drop_zeros(LMatrix* m) {
  if (m == nullptr || m->value == nullptr) return 0;
  int32_t w = 0;
  int32_t s = m->start[0];
  for (int32_t v = 0; v < m->nvec; ++v) {
    const int32_t e = m->start[v + 1];
    m->start[v] = w;
    for (int32_t k = s; k < e; ++k) {
      if (m->value[k] != 0.0) {  // NaN is kept
        m->index[w] = m->index[k];
        m->value[w] = m->value[k];
        ++w;
      }
    }
    s = e;
  }
  m->start[m->nvec] = w;
  return lmatrix_reserve(m, w);
}

int lmatrix_make_room(LMatrix* m, const int32_t* extra) {
  if (m == nullptr || (extra == nullptr && m->nvec > 0)) return 0;
  int64_t total = 0;
  for (int32_t v = 0; v < m->nvec; ++v) total += std::max(extra[v], 0);
  if (total == 0) return 1;
  const int32_t used = m->start[m->nvec];
  if (used + total > kMaxCount) return 0;
  if (used + total > m->nnz_cap) {
    if (lmatrix_reserve(m, static_cast<int32_t>(used + total)) == 0) return 0;
  }
  // Move the vectors apart from the last to the first; each lands at or
  // behind its old place, so copying its entries backwards is safe.
  int32_t acc = static_cast<int32_t>(total);
  int32_t old_end = used;
  m->start[m->nvec] = used + acc;
  for (int32_t v = m->nvec - 1; v >= 0; --v) {
    const int32_t add = std::max(extra[v], 0);
    acc -= add;
    const int32_t old_start = m->start[v];
    const int32_t len = old_end - old_start;
    const int32_t new_start = old_start + acc;
    for (int32_t k = len - 1; k >= 0; --k) {
      m->index[new_start + k] = m->index[old_start + k];
      if (m->value != nullptr) m->value[new_start + k] = m->value[old_start + k];
    }
    for (int32_t k = new_start + len; k < new_start + len + add; ++k) {
      m->index[k] = 0;
      if (m->value != nullptr) m->value[k] = 0.0;
    }
    m->start[v] = new_start;
    old_end = old_start;
  }
  return 1;
}

int lmatrix_transpose(const LMatrix* src, LMatrix* dst) {
  if (src == nullptr || dst == nullptr) return QVERR_INTERNAL;
  const int32_t nnz = src->start[src->nvec];
  if (dst->nnz_cap < nnz) {
    std::printf("\n fatal error arow  mxnnz is to small in transpose");
    std::printf("\n mxnnz=%u adjlist[ncol]=%u \n", static_cast<unsigned>(dst->nnz_cap),
                static_cast<unsigned>(nnz));
    std::printf("\n ncol=%u nrow=%u \n", static_cast<unsigned>(src->nvec),
                static_cast<unsigned>(dst->nvec));
    std::fflush(stdout);
    return QVERR_INTERNAL;
  }
  // Every index is checked before the target is touched, so a bad source
  // leaves the target as it was.
  const int32_t n = dst->nvec;
  for (int32_t k = 0; k < nnz; ++k) {
    int32_t i = src->index[k];
    if (i < 0) i = -i - 1;
    if (i >= n) {
      std::printf("\n fatal error in index in acol in transpose i=%d ", i);
      std::fflush(stdout);
      return QVERR_INTERNAL;
    }
  }
  int32_t* start = dst->start;
  std::fill(start, start + n + 1, 0);
  for (int32_t k = 0; k < nnz; ++k) {
    int32_t i = src->index[k];
    if (i < 0) i = -i - 1;
    ++start[i + 1];
  }
  for (int32_t i = 1; i < n; ++i) start[i + 1] += start[i];
  const bool values = src->value != nullptr && dst->value != nullptr;
  for (int32_t v = 0; v < src->nvec; ++v) {
    for (int32_t k = src->start[v]; k < src->start[v + 1]; ++k) {
      int32_t i = src->index[k];
      if (i < 0) i = -i - 1;
      const int32_t pos = start[i]++;
      dst->index[pos] = v;
      if (values) dst->value[pos] = src->value[k];
    }
  }
  for (int32_t i = n; i > 0; --i) start[i] = start[i - 1];
  start[0] = 0;
  return QVERR_OK;
}

LMatrix* lmatrix_columns_from_model(QuorvModel* model, int32_t extra_vecs, double tol,
                                    int32_t extra_nnz, int nl_as_one, int drop_zeros,
                                    int32_t* dropped, int* err) {
  if (dropped != nullptr) *dropped = 0;
  set_err(err, QVERR_OK);
  LMatrix* mat = nullptr;
  try {
    ModelSizes sz;
    int rc = read_sizes(model, &sz);
    if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
    std::vector<int32_t> lens(static_cast<size_t>(sz.cols) + 1);
    std::vector<int32_t> nl_rows(static_cast<size_t>(sz.rows) + 1);
    std::vector<char> nl_mark(static_cast<size_t>(sz.rows) + 1, 0);
    if (sz.cols < 1) return nullptr;

    // The column lengths come first: their total must fit the model's own
    // nonzero count before anything is read into the matrix.
    int64_t total = 0;
    for (int32_t j = 0; j < sz.cols; ++j) {
      rc = QVgetLPVariableDataj(model, j, nullptr, nullptr, nullptr, nullptr, &lens[j], nullptr,
                                nullptr);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      if (lens[j] < 0) return builder_fail(&mat, err, QVERR_INTERNAL);
      total += lens[j];
    }
    const int64_t nnz_cap = int64_t{sz.nnz} + extra_nnz;
    if (total > sz.nnz || total > nnz_cap) {
      std::printf("\n fatal error to short vector load acol");
      std::printf("\n QVgetLPData needs reprogramming");
      std::printf("\n Anonzeros=%u tnnz=%u \n", static_cast<unsigned>(sz.nnz),
                  static_cast<unsigned>(total));
      std::fflush(stdout);
      return builder_fail(&mat, err, QVERR_INTERNAL);
    }
    const int64_t vec_cap = int64_t{sz.cols} + extra_vecs;
    if (vec_cap > kMaxCount || nnz_cap > kMaxCount) return builder_fail(&mat, err, QVERR_NO_MEMORY);
    mat = lmatrix_create(sz.cols, static_cast<int32_t>(vec_cap), static_cast<int32_t>(nnz_cap));
    if (mat == nullptr) return builder_fail(&mat, err, QVERR_NO_MEMORY);

    int32_t pos = 0;
    for (int32_t j = 0; j < sz.cols; ++j) {
      int32_t len = 0;
      rc = QVgetLPVariableDataj(model, j, nullptr, nullptr, nullptr, nullptr, &len,
                                mat->index + pos, mat->value + pos);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      if (len != lens[j]) return builder_fail(&mat, err, QVERR_INTERNAL);
      pos += len;
      mat->start[j + 1] = pos;
    }

    int32_t w = 0;
    int32_t lost = 0;
    for (int32_t j = 0; j < sz.cols; ++j) {
      const int32_t s = mat->start[j];
      const int32_t e = mat->start[j + 1];
      mat->start[j] = w;
      int32_t nl = 0;
      rc = read_nonlinear(model, j, &nl_rows, nullptr, &nl);
      if (rc == QVERR_OK) rc = mark_rows(nl_rows, nl, sz.rows, &nl_mark);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      for (int32_t k = s; k < e; ++k) {
        const int32_t r = mat->index[k];
        const double v = mat->value[k];
        const bool nonlinear = r >= 0 && r < sz.rows && nl_mark[r] != 0;
        if (!keep_entry(v, tol, drop_zeros, nonlinear)) {
          ++lost;
          continue;
        }
        mat->index[w] = r;
        mat->value[w] = nl_as_one != 0 && nonlinear && !(std::fabs(v) > tol) ? 1.0 : v;
        ++w;
      }
      unmark_rows(nl_rows, nl, &nl_mark);
    }
    mat->start[sz.cols] = w;
    if (dropped != nullptr) *dropped = lost;
    return mat;
  } catch (const std::bad_alloc&) {
    return builder_fail(&mat, err, QVERR_NO_MEMORY);
  }
}

LMatrix* lmatrix_from_model(QuorvModel* model, int32_t extra_vecs, int32_t extra_nnz,
                            int with_values, double tol, int drop_zeros, int* err) {
  set_err(err, QVERR_OK);
  LMatrix* mat = nullptr;
  try {
    ModelSizes sz;
    int rc = read_sizes(model, &sz);
    if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
    const int64_t vec_cap = int64_t{sz.rows} + extra_vecs;
    const int64_t nnz_cap = int64_t{sz.nnz} + extra_nnz;
    if (vec_cap > kMaxCount || nnz_cap > kMaxCount) return builder_fail(&mat, err, QVERR_NO_MEMORY);
    std::vector<int32_t> fill(static_cast<size_t>(sz.rows) + 1, 0);
    std::vector<int32_t> rows;
    std::vector<int32_t> nl_rows(static_cast<size_t>(sz.rows) + 1);
    std::vector<char> nl_mark(static_cast<size_t>(sz.rows) + 1, 0);
    mat = with_values != 0 ? lmatrix_create(sz.rows, static_cast<int32_t>(vec_cap),
                                            static_cast<int32_t>(nnz_cap))
                           : lmatrix_create_pattern(sz.rows, static_cast<int32_t>(vec_cap),
                                                    static_cast<int32_t>(nnz_cap));
    if (mat == nullptr) return builder_fail(&mat, err, QVERR_NO_MEMORY);

    // Count the entries of every row.
    int32_t longest = 0;
    int64_t total = 0;
    for (int32_t j = 0; j < sz.cols; ++j) {
      int32_t len = 0;
      rc = read_column(model, j, &rows, nullptr, &len);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      for (int32_t k = 0; k < len; ++k) {
        if (rows[k] < 0 || rows[k] >= sz.rows) return builder_fail(&mat, err, QVERR_INTERNAL);
        ++fill[rows[k]];
      }
      longest = std::max(longest, len);
      total += len;
    }
    if (total > mat->nnz_cap) return builder_fail(&mat, err, QVERR_INTERNAL);
    mat->start[0] = 0;
    for (int32_t r = 0; r < sz.rows; ++r) {
      mat->start[r + 1] = mat->start[r] + fill[r];
      fill[r] = 0;
    }
    std::vector<double> values(static_cast<size_t>(longest) + 1);

    // Fill the rows, columns in ascending order.
    int32_t lost = 0;
    for (int32_t j = 0; j < sz.cols; ++j) {
      int32_t len = 0;
      int32_t nl = 0;
      rc = read_column(model, j, &rows, &values, &len);
      if (rc == QVERR_OK) rc = read_nonlinear(model, j, &nl_rows, nullptr, &nl);
      if (rc == QVERR_OK) rc = mark_rows(nl_rows, nl, sz.rows, &nl_mark);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      for (int32_t k = 0; k < len; ++k) {
        const int32_t r = rows[k];
        if (r < 0 || r >= sz.rows) return builder_fail(&mat, err, QVERR_INTERNAL);
        if (!keep_entry(values[k], tol, drop_zeros, nl_mark[r] != 0)) {
          ++lost;
          continue;
        }
        const int32_t pos = mat->start[r] + fill[r];
        if (pos >= mat->start[r + 1]) return builder_fail(&mat, err, QVERR_INTERNAL);
        mat->index[pos] = j;
        if (mat->value != nullptr) mat->value[pos] = values[k];
        ++fill[r];
      }
      unmark_rows(nl_rows, nl, &nl_mark);
    }

    if (lost > 0) {
      int32_t w = 0;
      for (int32_t r = 0; r < sz.rows; ++r) {
        const int32_t s = mat->start[r];
        mat->start[r] = w;
        for (int32_t k = 0; k < fill[r]; ++k) {
          mat->index[w + k] = mat->index[s + k];
          if (mat->value != nullptr) mat->value[w + k] = mat->value[s + k];
        }
        w += fill[r];
      }
      mat->start[sz.rows] = w;
    }
    return mat;
  } catch (const std::bad_alloc&) {
    return builder_fail(&mat, err, QVERR_NO_MEMORY);
  }
}

LMatrix* lmatrix_from_model_nlp(QuorvModel* model, int with_values, int* err) {
  set_err(err, QVERR_OK);
  LMatrix* mat = nullptr;
  try {
    ModelSizes sz;
    int rc = read_sizes(model, &sz);
    if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
    if (sz.rows < 1) return nullptr;
    std::vector<int32_t> fill(static_cast<size_t>(sz.rows) + 1, 0);
    std::vector<int32_t> rows;
    std::vector<double> values;
    mat = with_values != 0 ? lmatrix_create(sz.rows, sz.rows, sz.nnz)
                           : lmatrix_create_pattern(sz.rows, sz.rows, sz.nnz);
    if (mat == nullptr) return builder_fail(&mat, err, QVERR_NO_MEMORY);

    int64_t total = 0;
    for (int32_t j = 0; j < sz.cols; ++j) {
      int32_t len = 0;
      rc = read_nonlinear(model, j, &rows, nullptr, &len);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      for (int32_t k = 0; k < len; ++k) {
        if (rows[k] < 0 || rows[k] >= sz.rows) return builder_fail(&mat, err, QVERR_INTERNAL);
        ++fill[rows[k]];
      }
      total += len;
    }
    if (total > mat->nnz_cap) return builder_fail(&mat, err, QVERR_INTERNAL);
    mat->start[0] = 0;
    for (int32_t r = 0; r < sz.rows; ++r) {
      mat->start[r + 1] = mat->start[r] + fill[r];
      fill[r] = 0;
    }

    for (int32_t j = 0; j < sz.cols; ++j) {
      int32_t len = 0;
      rc = read_nonlinear(model, j, &rows, with_values != 0 ? &values : nullptr, &len);
      if (rc != QVERR_OK) return builder_fail(&mat, err, rc);
      for (int32_t k = 0; k < len; ++k) {
        const int32_t r = rows[k];
        if (r < 0 || r >= sz.rows) return builder_fail(&mat, err, QVERR_INTERNAL);
        const int32_t pos = mat->start[r] + fill[r];
        if (pos >= mat->start[r + 1]) return builder_fail(&mat, err, QVERR_INTERNAL);
        mat->index[pos] = j;
        if (mat->value != nullptr) mat->value[pos] = values[k];
        ++fill[r];
      }
    }
    return mat;
  } catch (const std::bad_alloc&) {
    return builder_fail(&mat, err, QVERR_NO_MEMORY);
  }
}

int32_t lmatrix_find_duplicates(const LMatrix* mat, int32_t m, int32_t* work, int32_t* group,
                                const int32_t* skip, int with_values, double tol) {
  if (mat == nullptr) return 0;
  DupVectors d{mat->nvec, mat->start, nullptr, mat->index, mat->value, skip};
  return find_duplicates(d, m, work, group, with_values, tol);
}

int32_t lmatrix_find_duplicate_columns(QuorvModel* model, int32_t m, int32_t* work, int32_t* group,
                                       const int32_t* skip, int with_values, double tol) {
  if (model == nullptr || model->colsSorted == 0) return 0;
  DupVectors d{model->numCols,  model->colStart, model->colLen,
               model->rowIndex, model->aValues,  skip};
  return find_duplicates(d, m, work, group, with_values, tol);
}
