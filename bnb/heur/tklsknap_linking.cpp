// Detection of linking binaries (see tklsknap_linking.h).
#include "bnb/heur/tklsknap_linking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "bnb/heur/tklsknap_components.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

// More candidates than this, and a share of at least 1% of the integer
// columns, make the enumeration hopeless.
constexpr int32_t kMaxCandidates = 1999;
// A binary counts among the frequent ones (the last test of the stop rule)
// from this many binaries on.
constexpr int32_t kManyBinaries = 20;

// Both row classes tie a switching binary to every other entry of its row, so degree counting and
// row marking below treat them alike.
bool disaggregated(uint8_t code) { return code == RC_DISAGG || code == RC_DISAGG_EXACT; }

// One nonzero field is enough to make the detection answer 0 before it builds or reads the
// row-wise matrix.
bool has_nonlinear_data(const BnbState* s) {
  return s->nonlinear != 0 || s->lp.qc_nnz != 0 || s->lp.cone_members != 0 ||
         s->lp.has_nonlinear != 0;
}

// Sets the branch-and-bound upper copies of the candidates to 0 while it
// lives, so that they count as fixed, and gives the old values back.
class CandidatesFixed {
 public:
  // The candidates are binaries with lower bound 0, so an upper bound of 0 makes both bounds equal
  // and the component labelling sees a fixed column.
  CandidatesFixed(BnbState* s, const std::vector<int32_t>& cols) : s_(s), cols_(cols) {
    // Reserving first means no push_back can throw once a bound has been changed; a throw inside
    // the constructor would skip the destructor and leave the bounds at 0.
    old_.reserve(cols_.size());
    for (int32_t j : cols_) {
      old_.push_back(s_->col_upper[j]);
      s_->col_upper[j] = 0.0;
    }
  }
  // Runs on every way out of the scope, an exception from the labelling included.
  ~CandidatesFixed() {
    for (size_t q = 0; q < cols_.size(); ++q) s_->col_upper[cols_[q]] = old_[q];
  }
  CandidatesFixed(const CandidatesFixed&) = delete;
  CandidatesFixed& operator=(const CandidatesFixed&) = delete;

 private:
  BnbState* s_;
  // Held by reference: the vector must outlive this object and stay unchanged, because old_
  // matches it by position.
  const std::vector<int32_t>& cols_;
  std::vector<double> old_;
};

}  // namespace

// The tests run from mildest to hardest and the first hit decides. With s = 60, nc = 5, nb = 50, r
// = 10 and nint = 200, ni is 55 and no easy test holds; 10 * 55 = 550 is not below 200 and 55 is
// not below 50, so the block is hard. With nint = 600 it would be medium.
LinkBlockKind tklsknap_link_block_kind(int32_t s, int32_t nc, int32_t nb, int32_t r,
                                       int32_t nint) {
  const int32_t ni = s - nc;  // integer columns of the block
  if (ni == 0) return LinkBlockKind::kEasy;
  // s - nb - nc is the number of integer columns that are not binary. A block passes with at most
  // one of them and fewer than 16 binaries, or with fewer than 6 integer columns of either sort,
  // as long as it has at most 1000 continuous columns.
  if (((s - nb - nc < 2 && nb < 16) || ni < 6) && nc <= 1000) return LinkBlockKind::kEasy;
  if (r < 2 && ni == nb) return LinkBlockKind::kEasy;
  if (10LL * ni < nint || ni < 50) return LinkBlockKind::kMedium;
  return LinkBlockKind::kHard;
}

// A single hard block spoils the answer, while medium ones are tolerated in proportion to the
// block count. For k = 120 the limit is 120 / 50 + 1 = 3, so two medium blocks pass and three do
// not; from k = 450 on the limit stays at 10.
bool tklsknap_link_blocks_easy(int32_t k, int32_t medium, int32_t hard) {
  if (medium == 0 && hard == 0) return true;
  return hard == 0 && medium < std::min(10, k / 50 + 1);
}

int32_t tklsknap_detect_binary_bound_structure(BnbState* s, int32_t* easy) {
  // Every exit goes through here, so the easy flag is reported even when the detection stops early
  // and an earlier record stands.
  const auto answer = [&](int32_t count) {
    if (easy != nullptr) *easy = s->heur.link_easy;
    return count;
  };
  if (has_nonlinear_data(s)) return answer(0);
  if (s->lp.row_matrix == nullptr && bblpdata_ensure_row_matrix(&s->lp) != 1) return answer(0);
  if (s->col_lower == nullptr || s->col_upper == nullptr || s->ip.col_to_int == nullptr)
    return answer(0);
  const LMatrix* a = s->lp.row_matrix;
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
  const uint8_t* code = s->lp.row_type;

  std::vector<int32_t> degree, mark, candidates, label, queue;
  try {
    // Degrees of the binaries from the row-wise copy: every entry counts
    // once, and a disaggregated row adds its other entries.
    std::vector<int64_t> d(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < m; ++i) {
      const int32_t len = a->start[i + 1] - a->start[i];
      // A disaggregated row of 5 entries adds 1 + 4 = 5 to the degree of each of its columns;
      // another row adds 1.
      const bool dis = code != nullptr && disaggregated(code[i]);
      for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e)
        d[a->index[e]] += 1 + (dis ? len - 1 : 0);
    }
    // Indexed by integer position, not by column. The -1 stays on integers that are not 0/1 and
    // keeps them out of the candidate test.
    degree.assign(static_cast<size_t>(nint), -1);
    int64_t sum = 0;
    int64_t dmax = 0;
    int32_t b = 0;
    for (int32_t k = 0; k < nint; ++k) {
      if (s->ip.int_lower[k] != 0 || s->ip.int_upper[k] != 1) continue;
      const int64_t dj = d[s->ip.int_list[k]];
      degree[k] = static_cast<int32_t>(std::min<int64_t>(dj, INT32_MAX));
      sum += dj;
      dmax = std::max(dmax, dj);
      ++b;
    }
    // The test for b == 0 also protects the divisions by b that follow.
    if (b == 0 || dmax < TKLSKNAP_LINK_MIN_DEGREE) return answer(s->heur.link_count);
    const double mean = static_cast<double>(sum) / b;
    // Stops when no binary stands out: with 100 binaries of mean degree 30, a largest degree of 60
    // is within 2 * 31 = 62 and nothing is recorded.
    if (static_cast<double>(dmax) <= 2.0 * (mean + 1.0) && b >= kManyBinaries)
      return answer(s->heur.link_count);

    // Candidates: the binaries of a degree above the threshold.
    const int64_t threshold = sum / b + 1;
    for (int32_t k = 0; k < nint; ++k)
      if (degree[k] >= 0 && degree[k] > threshold) candidates.push_back(s->ip.int_list[k]);
    mark.assign(static_cast<size_t>(m), 0);
    std::vector<uint8_t> listed(static_cast<size_t>(n), 0);
    for (int32_t j : candidates) listed[j] = 1;
    // One qualifying entry marks the row. Without row classes no row is marked and the blocks are
    // joined by all rows.
    for (int32_t i = 0; i < m && code != nullptr; ++i) {
      for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e) {
        if (!listed[a->index[e]]) continue;
        if (disaggregated(code[i]) ||
            (code[i] == RC_PLANTLOC && std::fabs(a->value[e]) > 1.5)) {
          mark[i] = 1;
          break;
        }
      }
    }
    const int32_t c = static_cast<int32_t>(candidates.size());
    // Both limits must be reached: with 500000 integer columns the share is 5000, so 3000
    // candidates still go on.
    if (c > kMaxCandidates && c >= std::max(kManyBinaries, nint / 100))
      return answer(s->heur.link_count);

    // The blocks the candidates leave, with their marked rows left out.
    label.assign(static_cast<size_t>(2 * n + m) + 1, 0);
    queue.assign(static_cast<size_t>(2 * m) + 2, 0);
    int32_t comps = 0;
    {
      // The inner scope ends right after the labelling, so the true bounds are back before the
      // count of binaries below reads them.
      CandidatesFixed fixed(s, candidates);
      comps = tklsknap_label_components(s, label.data(), queue.data(),
                                        static_cast<int32_t>(queue.size()), s->col_lower,
                                        s->col_upper, mark.data());
    }
    if (comps <= 1) return answer(s->heur.link_count);

    int32_t* list = nullptr;
    if (c > 0) {
      // Allocated before the old list is freed, so a failure leaves the earlier record whole. The
      // state owns the list and it is released with std::free, hence malloc.
      list = static_cast<int32_t*>(std::malloc(static_cast<size_t>(c) * sizeof(int32_t)));
      if (list == nullptr) return answer(0);
      std::copy(candidates.begin(), candidates.end(), list);
    }
    std::free(s->heur.link_list);
    s->heur.link_list = list;
    s->heur.link_count = c;

    // Each block by its size and make-up.
    std::vector<int32_t> size(static_cast<size_t>(comps), 0), cont(size), bin(size);
    for (int32_t j = 0; j < n; ++j) {
      const int32_t l = label[j];
      if (l <= 0) continue;
      ++size[l - 1];
      // An integer column with bounds other than 0 and 1 adds to size alone, and the
      // classification finds it as s - nb - nc.
      if (s->ip.col_to_int[j] < 0)
        ++cont[l - 1];
      else if (s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0)
        ++bin[l - 1];
    }
    int32_t medium = 0, hard = 0;
    for (int32_t q = 0; q < comps; ++q) {
      const int32_t rows = label[static_cast<size_t>(n + m + q)];
      switch (tklsknap_link_block_kind(size[q], cont[q], bin[q], rows, nint)) {
        case LinkBlockKind::kEasy:
          break;
        case LinkBlockKind::kMedium:
          ++medium;
          break;
        case LinkBlockKind::kHard:
          ++hard;
          break;
      }
    }
    if (tklsknap_link_blocks_easy(comps, medium, hard)) s->heur.link_easy = 1;
    return answer(c);
  } catch (const std::bad_alloc&) {
    return answer(0);
  }
}
