// Left-looking supernodal LDLᵀ without pivoting. A supernode is a run of
// columns with one row pattern, kept as a dense block by columns (its own
// columns' rows first). Its block gathers the matrix's entries, then the
// updates of every earlier supernode with rows in its columns (each
// descendant waits in the list of the next supernode its rows reach), then
// is factored in panels. The products run through one packed kernel, four
// doubles at a time on processors that have them, with the same sums in
// the same order either way.
#include "clib/dazor/ipm_ldl.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kPanel = 32;
// Supernodes of this many columns or more gather their rows below for the
// solves; narrower ones read them in place.
constexpr int64_t kGatherColumns = 4;

// Two doubles side by side; the kernel keeps its 4×4 block of C in eight
// of them across the whole inner product.
typedef double Pair __attribute__((vector_size(16)));

Pair load_pair(const double* p) {
  Pair v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// A work buffer of at least n entries: it only grows, so that a smaller
// size after a larger one does not clear entries the caller writes anyway.
template <class T>
T* room(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// Copies rows × depth of a matrix by columns (leading dimension ld) into
// strips of `width` rows, each strip depth × width and padded with zeros.
void pack_strips(const double* src, int64_t ld, int64_t rows, int64_t depth, int64_t width,
                 double* dst) {
  for (int64_t r0 = 0; r0 < rows; r0 += width) {
    const int64_t w = std::min(width, rows - r0);
    double* strip = dst + (r0 / width) * width * depth;
    for (int64_t l = 0; l < depth; ++l) {
      const double* col = src + l * ld + r0;
      double* out = strip + l * width;
      for (int64_t r = 0; r < width; ++r) out[r] = r < w ? col[r] : 0.0;
    }
  }
}

// The kernels take a strip of four rows of A and one of eight rows of B and
// give their 4×8 product: acc[jj·4 + ii] is the sum over the depth, in
// order, of A(ii, l)·B(jj, l), from zero. Each sum is the same in both
// (products and sums rounded apart, never fused), so the results do not
// depend on the processor. Columns of B at or past `jn` may be left out.
constexpr int64_t kStripA = 4;
constexpr int64_t kStripB = 8;

void kernel_4x8(int64_t depth, const double* ap, const double* bp, int64_t jn, double* acc) {
  for (int64_t half = 0; half < 2 && half * 4 < jn; ++half) {
    Pair c00 = {0, 0}, c01 = {0, 0}, c10 = {0, 0}, c11 = {0, 0};
    Pair c20 = {0, 0}, c21 = {0, 0}, c30 = {0, 0}, c31 = {0, 0};
    for (int64_t l = 0; l < depth; ++l) {
      const Pair a0 = load_pair(ap + l * 4), a1 = load_pair(ap + l * 4 + 2);
      const double* y = bp + l * kStripB + half * 4;
      const Pair b0 = {y[0], y[0]}, b1 = {y[1], y[1]}, b2 = {y[2], y[2]}, b3 = {y[3], y[3]};
      c00 += a0 * b0;
      c01 += a1 * b0;
      c10 += a0 * b1;
      c11 += a1 * b1;
      c20 += a0 * b2;
      c21 += a1 * b2;
      c30 += a0 * b3;
      c31 += a1 * b3;
    }
    const Pair all[8] = {c00, c01, c10, c11, c20, c21, c30, c31};
    __builtin_memcpy(acc + half * 16, all, sizeof all);
  }
}

// y[i] −= x[i]·f (sub_scaled) and x[i] ·= f (scale) over n entries, two
// at a time: each entry is rounded as the plain loop rounds it.
inline __attribute__((always_inline)) void sub_scaled(double* y, const double* x, double f, int64_t n) {
  int64_t i = 0;
  const Pair ff = {f, f};
  for (; i + 2 <= n; i += 2) {
    const Pair v = load_pair(y + i) - load_pair(x + i) * ff;
    __builtin_memcpy(y + i, &v, sizeof v);
  }
  for (; i < n; ++i) y[i] -= x[i] * f;
}

inline __attribute__((always_inline)) void scale(double* x, double f, int64_t n) {
  int64_t i = 0;
  const Pair ff = {f, f};
  for (; i + 2 <= n; i += 2) {
    const Pair v = load_pair(x + i) * ff;
    __builtin_memcpy(x + i, &v, sizeof v);
  }
  for (; i < n; ++i) x[i] *= f;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same kernel on four doubles at a time, for processors with them.
typedef double Quad __attribute__((vector_size(32)));

__attribute__((target("avx2,no-fma"))) void kernel_4x8_wide(int64_t depth, const double* ap,
                                                             const double* bp, int64_t,
                                                             double* acc) {
  Quad c0 = {0, 0, 0, 0}, c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0;
  for (int64_t l = 0; l < depth; ++l) {
    Quad a;
    __builtin_memcpy(&a, ap + l * 4, sizeof a);
    const double* y = bp + l * kStripB;
    c0 += a * y[0];
    c1 += a * y[1];
    c2 += a * y[2];
    c3 += a * y[3];
    c4 += a * y[4];
    c5 += a * y[5];
    c6 += a * y[6];
    c7 += a * y[7];
  }
  const Quad all[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
  __builtin_memcpy(acc, all, sizeof all);
}

using Kernel = void (*)(int64_t, const double*, const double*, int64_t, double*);
Kernel pick_kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? kernel_4x8_wide : kernel_4x8;
}
#else
using Kernel = void (*)(int64_t, const double*, const double*, int64_t, double*);
Kernel pick_kernel() { return kernel_4x8; }
#endif

// C −= A Bᵀ with A M×K (leading dimension lda), B N×K (ldb), C M×N (ldc),
// all by columns. Larger products go in blocks of depth kDepthBlock and of
// kRowBlock rows of A, packed so that a block of A stays in the second
// level cache and a strip of B in the first while the kernel runs. With
// `lower` the blocks of C wholly above its diagonal (row below column) are
// left as they are: the caller never reads them.
constexpr int64_t kDepthBlock = 256;
constexpr int64_t kRowBlock = 128;

void gemm_nt_sub(int64_t m, int64_t n, int64_t k, const double* a, int64_t lda, const double* b,
                 int64_t ldb, double* c, int64_t ldc, std::vector<double>& pa,
                 std::vector<double>& pb, bool lower = false) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  if (k < 4 || m < 4 || n < 4) {
    for (int64_t j = 0; j < n; ++j) {
      double* cj = c + j * ldc;
      for (int64_t l = 0; l < k; ++l) {
        const double f = b[l * ldb + j];
        const double* al = a + l * lda;
        for (int64_t i = 0; i < m; ++i) cj[i] -= al[i] * f;
      }
    }
    return;
  }
  static const Kernel kernel = pick_kernel();
  const int64_t nb = (n + kStripB - 1) / kStripB;
  double acc[kStripA * kStripB];
  for (int64_t l0 = 0; l0 < k; l0 += kDepthBlock) {
    const int64_t kc = std::min(kDepthBlock, k - l0);
    pack_strips(b + l0 * ldb, ldb, n, kc, kStripB, room(pb, static_cast<size_t>(nb * kStripB * kc)));
    for (int64_t i0 = 0; i0 < m; i0 += kRowBlock) {
      const int64_t mc = std::min(kRowBlock, m - i0);
      const int64_t mb = (mc + kStripA - 1) / kStripA;
      pack_strips(a + l0 * lda + i0, lda, mc, kc, kStripA,
                  room(pa, static_cast<size_t>(mb * kStripA * kc)));
      for (int64_t jb = 0; jb < nb; ++jb) {
        const int64_t jn = std::min(kStripB, n - jb * kStripB);
        for (int64_t ib = 0; ib < mb; ++ib) {
          const int64_t r0 = i0 + ib * kStripA;
          if (lower && r0 + kStripA <= jb * kStripB) continue;
          kernel(kc, pa.data() + ib * kStripA * kc, pb.data() + jb * kStripB * kc, jn, acc);
          const int64_t in = std::min(kStripA, mc - ib * kStripA);
          for (int64_t jj = 0; jj < jn; ++jj) {
            double* cc = c + (jb * kStripB + jj) * ldc + r0;
            for (int64_t ii = 0; ii < in; ++ii) cc[ii] -= acc[jj * kStripA + ii];
          }
        }
      }
    }
  }
}

// The update of a descendant into a later supernode's block `ls`: with L
// the descendant's n2 rows from the first in the block's columns (the
// first n1 of them in those columns; by columns, leading dimension lda)
// and t = D L₁ᵀ by depth (t[l·n1 + j]), entry (i, j), i ≥ j, of −L tᵀ is
// added to ls at rowAt[i] + colAt[j]. Each entry is its sum over the depth
// in order from zero, negated and added, as the product into a zeroed
// block and the scatter of its lower part gave it; the block is not made,
// and nothing above the diagonal is computed. One depth block at most.
void update_lower(int64_t n2, int64_t n1, int64_t depth, const double* a, int64_t lda,
                  const double* t, const int64_t* rowAt, const int64_t* colAt, double* ls,
                  std::vector<double>& pa, std::vector<double>& pb, std::vector<double>& sums) {
  if (depth < 4 || n2 < 4 || n1 < 4) {
    // By columns: the sums of column j for its rows i ≥ j, two at a time.
    double* acc = room(sums, static_cast<size_t>(n2));
    for (int64_t j = 0; j < n1; ++j) {
      const int64_t rows = n2 - j;
      for (int64_t l = 0; l < depth; ++l) {
        const double f = t[l * n1 + j];
        const double* al = a + l * lda + j;
        int64_t i = 0;
        const Pair ff = {f, f};
        if (l == 0) {
          // The sums start from zero: 0 + a·f, as the kernel's.
          const Pair zero = {0.0, 0.0};
          for (; i + 2 <= rows; i += 2) {
            const Pair v = zero + load_pair(al + i) * ff;
            __builtin_memcpy(acc + i, &v, sizeof v);
          }
          for (; i < rows; ++i) acc[i] = 0.0 + al[i] * f;
          continue;
        }
        for (; i + 2 <= rows; i += 2) {
          const Pair v = load_pair(acc + i) + load_pair(al + i) * ff;
          __builtin_memcpy(acc + i, &v, sizeof v);
        }
        for (; i < rows; ++i) acc[i] += al[i] * f;
      }
      double* col = ls + colAt[j];
      for (int64_t i = 0; i < rows; ++i) col[rowAt[j + i]] += 0.0 - sums[i];
    }
    return;
  }
  static const Kernel kernel = pick_kernel();
  const int64_t nb = (n1 + kStripB - 1) / kStripB;
  pack_strips(t, n1, n1, depth, kStripB, room(pb, static_cast<size_t>(nb * kStripB * depth)));
  double acc[kStripA * kStripB];
  for (int64_t i0 = 0; i0 < n2; i0 += kRowBlock) {
    const int64_t mc = std::min(kRowBlock, n2 - i0);
    const int64_t mb = (mc + kStripA - 1) / kStripA;
    pack_strips(a + i0, lda, mc, depth, kStripA, room(pa, static_cast<size_t>(mb * kStripA * depth)));
    for (int64_t jb = 0; jb < nb; ++jb) {
      const int64_t j0 = jb * kStripB;
      const int64_t jn = std::min(kStripB, n1 - j0);
      for (int64_t ib = 0; ib < mb; ++ib) {
        const int64_t r0 = i0 + ib * kStripA;
        if (r0 + kStripA <= j0) continue;
        kernel(depth, pa.data() + ib * kStripA * depth, pb.data() + jb * kStripB * depth, jn, acc);
        const int64_t in = std::min(kStripA, mc - ib * kStripA);
        for (int64_t jj = 0; jj < jn; ++jj) {
          double* col = ls + colAt[j0 + jj];
          for (int64_t ii = std::max<int64_t>(0, j0 + jj - r0); ii < in; ++ii)
            col[rowAt[r0 + ii]] += 0.0 - acc[jj * kStripA + ii];
        }
      }
    }
  }
}

}  // namespace

void QuasiDefiniteLdl::release() {
  if (simplicial_ != nullptr) cholmod_l_free_factor(&simplicial_, cm_);
}

int64_t QuasiDefiniteLdl::nonzeros() const {
  if (simplicial_ == nullptr) return nonzeros_;
  int64_t count = 0;
  const auto* nz = static_cast<const SuiteSparse_long*>(simplicial_->nz);
  for (size_t k = 0; k < simplicial_->n; ++k) count += nz[k];
  return count;
}

int QuasiDefiniteLdl::analyze(cholmod_sparse* k, cholmod_common* cm,
                              const SuiteSparse_long* order) {
  release();
  cm_ = cm;
  cm->supernodal = CHOLMOD_AUTO;
  cm->final_ll = 0;
  cholmod_factor* l = nullptr;
  if (order == nullptr) {
    l = cholmod_l_analyze(k, cm);
  } else {
    const int methods = cm->nmethods, ordering = cm->method[0].ordering;
    cm->nmethods = 1;
    cm->method[0].ordering = CHOLMOD_GIVEN;
    l = cholmod_l_analyze_p(k, const_cast<SuiteSparse_long*>(order), nullptr, 0, cm);
    cm->nmethods = methods;
    cm->method[0].ordering = ordering;
  }
  if (l == nullptr) return cm->status == CHOLMOD_OUT_OF_MEMORY ? 1 : 2;
  if (!l->is_super) {
    simplicial_ = l;
    return 0;
  }
  n_ = static_cast<int64_t>(l->n);
  nsuper_ = static_cast<int64_t>(l->nsuper);
  const auto* perm = static_cast<const SuiteSparse_long*>(l->Perm);
  const auto* sup = static_cast<const SuiteSparse_long*>(l->super);
  const auto* pi = static_cast<const SuiteSparse_long*>(l->pi);
  const auto* px = static_cast<const SuiteSparse_long*>(l->px);
  const auto* s = static_cast<const SuiteSparse_long*>(l->s);
  perm_.assign(perm, perm + n_);
  super_.assign(sup, sup + nsuper_ + 1);
  rowBegin_.assign(pi, pi + nsuper_ + 1);
  rows_.assign(s, s + rowBegin_[nsuper_]);
  valBegin_.assign(px, px + nsuper_ + 1);
  cholmod_l_free_factor(&l, cm);

  colSuper_.assign(n_, 0);
  nonzeros_ = 0;
  for (int64_t j = 0; j < nsuper_; ++j) {
    const int64_t ncol = super_[j + 1] - super_[j];
    const int64_t nrow = rowBegin_[j + 1] - rowBegin_[j];
    if (nrow < ncol) return 2;
    for (int64_t c = super_[j]; c < super_[j + 1]; ++c) {
      colSuper_[c] = j;
      // The solves take a supernode's own columns as its first rows.
      if (rows_[rowBegin_[j] + c - super_[j]] != c) return 2;
    }
    nonzeros_ += ncol * (ncol + 1) / 2 + (nrow - ncol) * ncol;
  }
  std::vector<int64_t> inverse(n_);
  for (int64_t i = 0; i < n_; ++i) inverse[perm_[i]] = i;
  const auto* cp = static_cast<const SuiteSparse_long*>(k->p);
  const auto* ri = static_cast<const SuiteSparse_long*>(k->i);
  target_.assign(cp[n_], -1);
  for (int64_t j = 0; j < n_; ++j)
    for (int64_t e = cp[j]; e < cp[j + 1]; ++e) {
      const int64_t a = inverse[ri[e]], b = inverse[j];
      const int64_t col = std::min(a, b), row = std::max(a, b);
      const int64_t sn = colSuper_[col];
      const auto first = rows_.begin() + rowBegin_[sn], last = rows_.begin() + rowBegin_[sn + 1];
      const auto at = std::lower_bound(first, last, row);
      if (at == last || *at != row) return 2;
      target_[e] = valBegin_[sn] + (col - super_[sn]) * (last - first) + (at - first);
    }
  lx_.assign(valBegin_[nsuper_], 0.0);
  d_.assign(n_, 0.0);
  head_.assign(nsuper_, -1);
  link_.assign(nsuper_, -1);
  nextRow_.assign(nsuper_, 0);
  map_.assign(n_, 0);
  w_.assign(n_, 0.0);
  int64_t widest = 0;
  for (int64_t j = 0; j < nsuper_; ++j) widest = std::max(widest, rowBegin_[j + 1] - rowBegin_[j]);
  g_.assign(widest, 0.0);
  return 0;
}

QuasiDefiniteLdl::Factor QuasiDefiniteLdl::factor(const cholmod_sparse* k, bool positive) {
  if (simplicial_ != nullptr) {
    const int ok = cholmod_l_factorize(const_cast<cholmod_sparse*>(k), simplicial_, cm_);
    if (cm_->status == CHOLMOD_OUT_OF_MEMORY) return Factor::NoMemory;
    if (ok && cm_->status == CHOLMOD_OK) {
      if (positive) {
        const auto* lp = static_cast<const SuiteSparse_long*>(simplicial_->p);
        const auto* lx = static_cast<const double*>(simplicial_->x);
        for (size_t j = 0; j < simplicial_->n; ++j)
          if (!(lx[lp[j]] > 0.0)) return Factor::NotPositive;
      }
      return Factor::Ok;
    }
    return cm_->status < CHOLMOD_OK ? Factor::Failed : Factor::ZeroPivot;
  }
  std::fill(lx_.begin(), lx_.end(), 0.0);
  const auto* kx = static_cast<const double*>(k->x);
  for (size_t e = 0; e < target_.size(); ++e) lx_[target_[e]] += kx[e];
  std::fill(head_.begin(), head_.end(), -1);
  std::vector<double>& pa = pa_;
  std::vector<double>& pb = pb_;
  for (int64_t sn = 0; sn < nsuper_; ++sn) {
    const int64_t k1 = super_[sn], k2 = super_[sn + 1], ncol = k2 - k1;
    const int64_t* srow = rows_.data() + rowBegin_[sn];
    const int64_t nrow = rowBegin_[sn + 1] - rowBegin_[sn];
    double* ls = lx_.data() + valBegin_[sn];
    for (int64_t i = 0; i < nrow; ++i) map_[srow[i]] = i;
    // The updates of the descendants with rows in this supernode's columns.
    for (int64_t dn = head_[sn]; dn != -1;) {
      const int64_t next = link_[dn];
      const int64_t* drow = rows_.data() + rowBegin_[dn];
      const int64_t dnrow = rowBegin_[dn + 1] - rowBegin_[dn];
      const int64_t dncol = super_[dn + 1] - super_[dn];
      const double* ld = lx_.data() + valBegin_[dn];
      const double* dd = d_.data() + super_[dn];
      const int64_t p1 = nextRow_[dn];
      int64_t p2 = p1;
      while (p2 < dnrow && drow[p2] < k2) ++p2;
      const int64_t n1 = p2 - p1, n2 = dnrow - p1;
      room(t_, static_cast<size_t>(n1 * dncol));
      for (int64_t l = 0; l < dncol; ++l)
        for (int64_t j = 0; j < n1; ++j) t_[l * n1 + j] = ld[l * dnrow + p1 + j] * dd[l];
      if (dncol <= kDepthBlock) {
        room(rowAt_, static_cast<size_t>(n2));
        room(colAt_, static_cast<size_t>(n1));
        for (int64_t i = 0; i < n2; ++i) rowAt_[i] = map_[drow[p1 + i]];
        for (int64_t j = 0; j < n1; ++j) colAt_[j] = (drow[p1 + j] - k1) * nrow;
        update_lower(n2, n1, dncol, ld + p1, dnrow, t_.data(), rowAt_.data(), colAt_.data(), ls,
                     pa, pb, c_);
      } else {
        // Deeper products sum by depth blocks into the zeroed block.
        c_.assign(static_cast<size_t>(n1 * n2), 0.0);
        gemm_nt_sub(n2, n1, dncol, ld + p1, dnrow, t_.data(), n1, c_.data(), n2, pa, pb);
        for (int64_t j = 0; j < n1; ++j) {
          double* col = ls + (drow[p1 + j] - k1) * nrow;
          const double* cj = c_.data() + j * n2;
          for (int64_t i = j; i < n2; ++i) col[map_[drow[p1 + i]]] += cj[i];
        }
      }
      if (p2 < dnrow) {
        nextRow_[dn] = p2;
        const int64_t to = colSuper_[drow[p2]];
        link_[dn] = head_[to];
        head_[to] = dn;
      }
      dn = next;
    }
    head_[sn] = -1;
    // The block's own factor, panel by panel.
    for (int64_t jb = 0; jb < ncol; jb += kPanel) {
      const int64_t je = std::min(ncol, jb + kPanel);
      for (int64_t j = jb; j < je; ++j) {
        double* cj = ls + j * nrow;
        const double dj = cj[j];
        if (dj == 0.0 || !std::isfinite(dj)) return Factor::ZeroPivot;
        if (positive && !(dj > 0.0)) return Factor::NotPositive;
        d_[k1 + j] = dj;
        const double inv = 1.0 / dj;
        scale(cj + j + 1, inv, nrow - j - 1);
        for (int64_t c = j + 1; c < je; ++c) sub_scaled(ls + c * nrow + c, cj + c, cj[c] * dj, nrow - c);
      }
      if (je < ncol) {
        const int64_t nt = ncol - je, kp = je - jb;
        room(t_, static_cast<size_t>(nt * kp));
        for (int64_t l = 0; l < kp; ++l)
          for (int64_t j = 0; j < nt; ++j)
            t_[l * nt + j] = ls[(jb + l) * nrow + je + j] * d_[k1 + jb + l];
        gemm_nt_sub(nrow - je, nt, kp, ls + jb * nrow + je, nrow, t_.data(), nt,
                    ls + je * nrow + je, nrow, pa, pb, true);
      }
    }
    if (nrow > ncol) {
      nextRow_[sn] = ncol;
      const int64_t to = colSuper_[srow[ncol]];
      link_[sn] = head_[to];
      head_[to] = sn;
    }
  }
  return Factor::Ok;
}

bool QuasiDefiniteLdl::solve(double* x) const {
  if (simplicial_ != nullptr) {
    const size_t n = simplicial_->n;
    cholmod_dense* b = cholmod_l_allocate_dense(n, 1, n, CHOLMOD_REAL, cm_);
    if (b == nullptr) return false;
    std::copy(x, x + n, static_cast<double*>(b->x));
    cholmod_dense* xs = cholmod_l_solve(CHOLMOD_A, simplicial_, b, cm_);
    cholmod_l_free_dense(&b, cm_);
    if (xs == nullptr) return false;
    const double* v = static_cast<const double*>(xs->x);
    std::copy(v, v + n, x);
    cholmod_l_free_dense(&xs, cm_);
    return true;
  }
  double* w = w_.data();
  for (int64_t i = 0; i < n_; ++i) w[i] = x[perm_[i]];
  // A supernode's own columns are its first rows; the rows below belong to
  // later columns and are gathered into g while a supernode of
  // kGatherColumns or more columns is solved. Each entry of w gets the same
  // products in the same order either way.
  double* g = g_.data();
  for (int64_t sn = 0; sn < nsuper_; ++sn) {
    const int64_t k1 = super_[sn], ncol = super_[sn + 1] - k1;
    const int64_t* srow = rows_.data() + rowBegin_[sn];
    const int64_t nrow = rowBegin_[sn + 1] - rowBegin_[sn];
    const int64_t below = nrow - ncol;
    const double* ls = lx_.data() + valBegin_[sn];
    if (ncol < kGatherColumns) {
      for (int64_t j = 0; j < ncol; ++j) {
        const double xj = w[k1 + j];
        if (xj == 0.0) continue;
        const double* cj = ls + j * nrow;
        for (int64_t i = j + 1; i < nrow; ++i) w[srow[i]] -= cj[i] * xj;
      }
      continue;
    }
    for (int64_t i = 0; i < below; ++i) g[i] = w[srow[ncol + i]];
    for (int64_t j = 0; j < ncol; ++j) {
      const double xj = w[k1 + j];
      if (xj == 0.0) continue;
      const double* cj = ls + j * nrow;
      sub_scaled(w + k1 + j + 1, cj + j + 1, xj, ncol - j - 1);
      sub_scaled(g, cj + ncol, xj, below);
    }
    for (int64_t i = 0; i < below; ++i) w[srow[ncol + i]] = g[i];
  }
  for (int64_t i = 0; i < n_; ++i) w[i] /= d_[i];
  for (int64_t sn = nsuper_ - 1; sn >= 0; --sn) {
    const int64_t k1 = super_[sn], ncol = super_[sn + 1] - k1;
    const int64_t* srow = rows_.data() + rowBegin_[sn];
    const int64_t nrow = rowBegin_[sn + 1] - rowBegin_[sn];
    const int64_t below = nrow - ncol;
    const double* ls = lx_.data() + valBegin_[sn];
    if (ncol < kGatherColumns) {
      for (int64_t j = ncol - 1; j >= 0; --j) {
        const double* cj = ls + j * nrow;
        double t = w[k1 + j];
        for (int64_t i = j + 1; i < nrow; ++i) t -= cj[i] * w[srow[i]];
        w[k1 + j] = t;
      }
      continue;
    }
    for (int64_t i = 0; i < below; ++i) g[i] = w[srow[ncol + i]];
    for (int64_t j = ncol - 1; j >= 0; --j) {
      const double* cj = ls + j * nrow;
      const double* own = w + k1;
      double t = w[k1 + j];
      for (int64_t i = j + 1; i < ncol; ++i) t -= cj[i] * own[i];
      const double* cb = cj + ncol;
      for (int64_t i = 0; i < below; ++i) t -= cb[i] * g[i];
      w[k1 + j] = t;
    }
  }
  for (int64_t i = 0; i < n_; ++i) x[perm_[i]] = w[i];
  return true;
}
