// The kept factorization: put back after other factorizations and updates,
// it is bit for bit the factor a new factorization of the same basis builds
// (file, vectors, counts, solves and the updates that follow); any change of
// what the factorization reads refuses it and leaves the factor alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "clib/base/rng.h"
#include "clib/simplex/lu_factor.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

constexpr int32_t kM = 40;
constexpr int32_t kN = 70;
constexpr int32_t kEtaCap = 60;

// A sparse 40 x 70 matrix from a fixed seed: column j has an entry of
// magnitude 2 to 6 in row j mod 40 and up to three others in random rows.
Dense random_matrix() {
  qv_srand(20251);
  Dense d(kM, kN);
  for (int32_t j = 0; j < kN; ++j) {
    const int32_t count = lutest::rand_below(4);
    for (int32_t k = 0; k < count; ++k) d.at(lutest::rand_below(kM), j) = lutest::rand_uniform(-2, 2);
    const double lead = lutest::rand_uniform(2, 6);
    d.at(j % kM, j) = lutest::rand_below(2) == 0 ? lead : -lead;
  }
  return d;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The parts of a factor that its solves and updates read: every count and
// index in one list, the file's values in another.
struct FactorImage {
  std::vector<int32_t> words;
  std::vector<double> val;

  explicit FactorImage(const LuFactor* lu) {
    const LuFile& f = lu->file;
    words = {f.used,      f.top,          lu->status,      lu->etaCount,  lu->pivNnz,
             lu->multNnz, lu->pNnz,       lu->sparseLimit, lu->etaHalfAvg};
    words.insert(words.end(), f.idx, f.idx + f.used);
    words.insert(words.end(), f.idx + f.top, f.idx + f.cap - 1);
    val.assign(f.val, f.val + f.used);
    val.insert(val.end(), f.val + f.top, f.val + f.cap - 1);
    for (const LuVec* v : {lu->multCols, lu->multRows, lu->pivCols, lu->pivRows}) {
      for (int32_t r = 0; r < lu->m; ++r) {
        words.push_back(v[r].len);
        words.push_back(v[r].start);
      }
    }
    words.insert(words.end(), lu->pivotRowSeq, lu->pivotRowSeq + lu->m);
    words.insert(words.end(), lu->pivotColSeq, lu->pivotColSeq + lu->m);
  }
};

void expect_same_image(const FactorImage& a, const FactorImage& b) {
  EXPECT_EQ(a.words, b.words);
  EXPECT_TRUE(same_bits(a.val, b.val));
}

// Two factor objects of the same sizes over one matrix, so that both have the
// same file; one keeps and restores, the other factorizes every time.
class KeptFactor : public ::testing::Test {
 protected:
  KeptFactor()
      : dense_(random_matrix()), store_(dense_), kept_(store_.get(), kM, kN, 200, 5, kEtaCap),
        fresh_(store_.get(), kM, kN, 200, 5, kEtaCap) {}

  void SetUp() override {
    ASSERT_EQ(store_.rc(), 0);
    ASSERT_EQ(kept_.code(), 0);
    ASSERT_EQ(fresh_.code(), 0);
    ASSERT_EQ(kept_->file.cap, fresh_->file.cap);
    head_ = nonsingular_head(false);
    other_ = nonsingular_head(true);
    ASSERT_FALSE(head_.empty());
    ASSERT_FALSE(other_.empty());
    // Mostly structural columns, so that the elimination has work to do.
    ASSERT_GT(std::count_if(head_.begin(), head_.end(), [](int32_t v) { return v < kN; }), kM / 2);
    ASSERT_GT(std::count_if(other_.begin(), other_.end(), [](int32_t v) { return v < kN; }), kM / 2);
    for (LuFactor* lu : {kept_.get(), fresh_.get()}) {
      lu->dropTol = 1e-14;
      lu->ratRange = 4;
    }
  }

  // A basis of structural columns where the matrix allows, logicals
  // elsewhere, that factorizes: position p tries column p, or with
  // `shifted` column p + m where there is one.
  std::vector<int32_t> nonsingular_head(bool shifted) {
    lutest::Factor probe(store_.get(), kM, kN, 200, 5, kEtaCap);
    std::vector<int32_t> head(kM);
    for (int32_t p = 0; p < kM; ++p) head[p] = kN + p;
    for (int32_t p = 0; p < kM; ++p) {
      const int32_t saved = head[p];
      head[p] = shifted && p + kM < kN ? p + kM : p;
      if (lu_factor(probe.get(), store_.get(), head.data()) != 0) head[p] = saved;
    }
    if (lu_factor(probe.get(), store_.get(), head.data()) != 0) head.clear();
    return head;
  }

  // What a strong-branching trial does to the factor between two loads of
  // the node's basis: another basis factorized, then `updates` updates.
  void trial(LuFactor* lu, int updates) {
    ASSERT_EQ(lu_factor(lu, store_.get(), other_.data()), 0);
    for (int u = 0; u < updates; ++u) ASSERT_EQ(append(lu, u), 0);
  }
  // A fixed update at position 3u mod m: its column has every tenth entry set.
  int append(LuFactor* lu, int u) {
    lutest::Vec col(kM);
    std::vector<std::pair<int32_t, double>> entries;
    const int32_t pos = (3 * u) % kM;
    for (int32_t i = u % 10; i < kM; i += 10)
      if (i != pos) entries.emplace_back(i, 0.25 + 0.125 * i);
    col.set_sparse(entries);
    return lu_append_eta(lu, 0, col.get(), pos, 1.5 + u, kEtaCap, static_cast<int32_t>(entries.size()) + 1);
  }
  std::vector<double> ftran(LuFactor* lu, int32_t seedRow) {
    lutest::Vec in(kM), out(kM);
    in.set_sparse({{seedRow, 1.0}, {(seedRow + 7) % kM, -2.0}});
    EXPECT_EQ(lu_ftran(lu, in.get(), out.get()), 0);
    return out.dense();
  }
  std::vector<double> btran(LuFactor* lu, int32_t seedPos) {
    lutest::Vec in(kM), out(kM);
    in.set_sparse({{seedPos, 1.0}});
    EXPECT_EQ(lu_btran(lu, in.get(), out.get()), 0);
    return out.dense();
  }

  Dense dense_;
  lutest::Store store_;
  lutest::Factor kept_;
  lutest::Factor fresh_;
  std::vector<int32_t> head_, other_;
};

TEST_F(KeptFactor, RestoreGivesTheFactorANewFactorizationBuilds) {
  ASSERT_EQ(lu_factor(kept_.get(), store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_keep_factor(kept_.get(), store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_factor(fresh_.get(), store_.get(), head_.data()), 0);
  // Trials of different lengths: the updates held when the basis comes back
  // decide the cycle counts of the factor made then.
  for (int updates : {0, 5, 1, 12}) {
    SCOPED_TRACE(updates);
    trial(kept_.get(), updates);
    trial(fresh_.get(), updates);
    ASSERT_EQ(lu_restore_kept(kept_.get(), store_.get(), head_.data()), 0);
    ASSERT_EQ(lu_factor(fresh_.get(), store_.get(), head_.data()), 0);
    expect_same_image(FactorImage(kept_.get()), FactorImage(fresh_.get()));
    for (int32_t r : {0, 17, 39}) {
      EXPECT_TRUE(same_bits(ftran(kept_.get(), r), ftran(fresh_.get(), r))) << r;
      EXPECT_TRUE(same_bits(btran(kept_.get(), r), btran(fresh_.get(), r))) << r;
    }
    // The updates of the next trial build on the restored factor alike.
    for (int u = 0; u < 4; ++u) {
      ASSERT_EQ(append(kept_.get(), u), 0);
      ASSERT_EQ(append(fresh_.get(), u), 0);
    }
    EXPECT_TRUE(same_bits(ftran(kept_.get(), 5), ftran(fresh_.get(), 5)));
    EXPECT_TRUE(same_bits(btran(kept_.get(), 11), btran(fresh_.get(), 11)));
  }
  EXPECT_EQ(kept_->keptRestores, 4);
  EXPECT_EQ(fresh_->keptRestores, 0);
  EXPECT_EQ(kept_->factorRuns + 4, fresh_->factorRuns);
}

// The copy of a run's last factorization stands beside the loaded basis's:
// either comes back after other work as a new factorization builds it, and
// a factorization the loaded copy already holds is not copied again.
TEST_F(KeptFactor, TheLastRunsCopyStandsBesideTheLoadedOne) {
  LuFactor* lu = kept_.get();
  ASSERT_EQ(lu_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_keep_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_factor(lu, store_.get(), other_.data()), 0);
  ASSERT_EQ(lu_keep_last_factor(lu, store_.get(), other_.data()), 0);
  ASSERT_NE(lu->lastKept[0], nullptr);
  ASSERT_EQ(lu_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_keep_last_factor(lu, store_.get(), head_.data()), 0);
  for (const std::vector<int32_t>* h : {&other_, &head_, &other_}) {
    trial(lu, 3);
    trial(fresh_.get(), 3);
    ASSERT_EQ(lu_restore_kept(lu, store_.get(), h->data()), 0);
    ASSERT_EQ(lu_factor(fresh_.get(), store_.get(), h->data()), 0);
    expect_same_image(FactorImage(lu), FactorImage(fresh_.get()));
    EXPECT_TRUE(same_bits(ftran(lu, 9), ftran(fresh_.get(), 9)));
    EXPECT_TRUE(same_bits(btran(lu, 30), btran(fresh_.get(), 30)));
  }
  EXPECT_EQ(lu->keptRestores, 3);

  // A factor with an update since is not kept; forgetting drops both.
  ASSERT_EQ(append(lu, 0), 0);
  EXPECT_EQ(lu_keep_last_factor(lu, store_.get(), other_.data()), 1);
  lu_drop_kept(lu);
  EXPECT_EQ(lu->kept, nullptr);
  for (const LuKept* k : lu->lastKept) EXPECT_EQ(k, nullptr);
  EXPECT_EQ(lu_restore_kept(lu, store_.get(), other_.data()), 1);
  EXPECT_EQ(lu_restore_kept(lu, store_.get(), head_.data()), 1);
}

// The runs' copies form a ring: the last LU_LAST_KEPT_SLOTS bases come back
// (each as a new factorization builds it), the one before them was given up.
TEST_F(KeptFactor, TheRunsCopiesKeepTheLastFewBases) {
  LuFactor* lu = kept_.get();
  std::vector<std::vector<int32_t>> heads;
  for (int32_t p = 0; p <= LU_LAST_KEPT_SLOTS; ++p) {
    heads.push_back(head_);
    std::swap(heads.back()[0], heads.back()[p + 1]);
  }
  for (const std::vector<int32_t>& h : heads) {
    ASSERT_EQ(lu_factor(lu, store_.get(), h.data()), 0);
    ASSERT_EQ(lu_keep_last_factor(lu, store_.get(), h.data()), 0);
  }
  trial(lu, 2);
  EXPECT_EQ(lu_restore_kept(lu, store_.get(), heads[0].data()), 1) << "the oldest was given up";
  for (size_t t = heads.size(); t-- > 1;) {
    SCOPED_TRACE(t);
    trial(lu, 2);
    trial(fresh_.get(), 2);
    ASSERT_EQ(lu_restore_kept(lu, store_.get(), heads[t].data()), 0);
    ASSERT_EQ(lu_factor(fresh_.get(), store_.get(), heads[t].data()), 0);
    expect_same_image(FactorImage(lu), FactorImage(fresh_.get()));
    EXPECT_TRUE(same_bits(ftran(lu, 4), ftran(fresh_.get(), 4)));
  }
  EXPECT_EQ(lu->keptRestores, LU_LAST_KEPT_SLOTS);
}

TEST_F(KeptFactor, SolvesWithTheRestoredFactorMatchTheBasis) {
  ASSERT_EQ(lu_factor(kept_.get(), store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_keep_factor(kept_.get(), store_.get(), head_.data()), 0);
  trial(kept_.get(), 6);
  ASSERT_EQ(lu_restore_kept(kept_.get(), store_.get(), head_.data()), 0);
  // B x = e_i against the dense reference solve.
  const Dense b = lutest::basis_matrix(store_.get(), head_);
  for (int32_t i : {2, 21}) {
    lutest::Vec in(kM), out(kM);
    in.set_sparse({{i, 1.0}});
    ASSERT_EQ(lu_ftran(kept_.get(), in.get(), out.get()), 0);
    std::vector<double> rhs(kM, 0.0), ref;
    rhs[i] = 1.0;
    ASSERT_TRUE(lutest::dense_solve(b, rhs, false, &ref));
    EXPECT_LT(lutest::max_abs_diff(out.dense(), ref), 1e-9 * (1 + lutest::max_abs(ref)));
  }
}

struct Mismatch {
  const char* name;
  // Changes what the next factorization would read.
  std::function<void(LuFactor*, std::vector<int32_t>*, SpxMatrix*)> change;
  bool undoable;  // the test can put everything back (a grown file stays grown)
};

void PrintTo(const Mismatch& m, std::ostream* os) { *os << m.name; }

class KeptFactorMismatch : public KeptFactor, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(KeptFactorMismatch, RefusesAndLeavesTheFactorAlone) {
  LuFactor* lu = kept_.get();
  ASSERT_EQ(lu_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_keep_factor(lu, store_.get(), head_.data()), 0);
  trial(lu, 3);
  SpxMatrix* cols = const_cast<SpxMatrix*>(store_.get());
  const std::vector<double> values(cols->valuePool, cols->valuePool + cols->nnz);
  const double dropTol = lu->dropTol;
  const int32_t ratRange = lu->ratRange;
  std::vector<int32_t> head = head_;
  GetParam().change(lu, &head, cols);
  const FactorImage before(lu);
  EXPECT_EQ(lu_restore_kept(lu, cols, head.data()), 1);
  expect_same_image(FactorImage(lu), before);
  EXPECT_EQ(lu->keptRestores, 0);
  if (!GetParam().undoable) return;
  std::memcpy(cols->valuePool, values.data(), values.size() * sizeof(double));
  lu->dropTol = dropTol;
  lu->ratRange = ratRange;
  EXPECT_EQ(lu_restore_kept(lu, cols, head_.data()), 0) << "the copy is still kept";
}

// The first basic structural column of a head.
SpxMatVec& first_basic_structural(SpxMatrix* cols, const std::vector<int32_t>& head) {
  for (int32_t v : head)
    if (v < kN && cols->vec[v].count > 0) return cols->vec[v];
  return cols->vec[head[0]];
}

const Mismatch kMismatches[] = {
    {"PositionsSwapped",
     [](LuFactor*, std::vector<int32_t>* h, SpxMatrix*) { std::swap((*h)[0], (*h)[kM - 1]); },
     true},
    {"OtherBasicVariable",
     [](LuFactor*, std::vector<int32_t>* h, SpxMatrix*) {
       // A logical that is not basic takes position 5.
       for (int32_t v = kN; v < kN + kM; ++v) {
         if (std::find(h->begin(), h->end(), v) == h->end()) {
           (*h)[5] = v;
           return;
         }
       }
       (*h)[5] = 0;
     },
     true},
    {"ValueOneUlpOff",
     [](LuFactor*, std::vector<int32_t>* h, SpxMatrix* c) {
       SpxMatVec& v = first_basic_structural(c, *h);
       v.value[0] = std::nextafter(v.value[0], INFINITY);
     },
     true},
    {"ColumnNegated",
     [](LuFactor*, std::vector<int32_t>* h, SpxMatrix* c) {
       SpxMatVec& v = first_basic_structural(c, *h);
       for (int32_t k = 0; k < v.count; ++k) v.value[k] = -v.value[k];
     },
     true},
    {"DropToleranceChanged",
     [](LuFactor* lu, std::vector<int32_t>*, SpxMatrix*) { lu->dropTol = 1e-13; }, true},
    {"PivotThresholdChanged",
     [](LuFactor* lu, std::vector<int32_t>*, SpxMatrix*) { lu->ratRange = 3; }, true},
    {"FileGrown",
     [](LuFactor* lu, std::vector<int32_t>*, SpxMatrix*) {
       ASSERT_EQ(lu_file_grow(&lu->file, static_cast<int64_t>(lu->file.cap) + 64), 0);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Changes, KeptFactorMismatch, ::testing::ValuesIn(kMismatches),
                         [](const ::testing::TestParamInfo<Mismatch>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(KeptFactor, OnlyAFreshFactorizationIsKept) {
  LuFactor* lu = kept_.get();
  // Nothing factorized yet, then a factor with an update since.
  EXPECT_EQ(lu_keep_factor(lu, store_.get(), head_.data()), 1);
  ASSERT_EQ(lu_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(append(lu, 0), 0);
  EXPECT_EQ(lu_keep_factor(lu, store_.get(), head_.data()), 1);
  EXPECT_EQ(lu->kept, nullptr);
  EXPECT_EQ(lu_restore_kept(lu, store_.get(), head_.data()), 1);

  // A later keep takes the loaded copy's place and the earlier copy joins
  // the runs' copies: both come back as a new factorization builds them; a
  // dropped copy restores nothing.
  ASSERT_EQ(lu_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_keep_factor(lu, store_.get(), head_.data()), 0);
  ASSERT_EQ(lu_factor(lu, store_.get(), other_.data()), 0);
  ASSERT_EQ(lu_keep_factor(lu, store_.get(), other_.data()), 0);
  for (const std::vector<int32_t>* h : {&head_, &other_, &head_}) {
    trial(lu, 2);
    trial(fresh_.get(), 2);
    ASSERT_EQ(lu_restore_kept(lu, store_.get(), h->data()), 0);
    ASSERT_EQ(lu_factor(fresh_.get(), store_.get(), h->data()), 0);
    expect_same_image(FactorImage(lu), FactorImage(fresh_.get()));
  }
  lu_drop_kept(lu);
  EXPECT_EQ(lu->atHand, nullptr);
  EXPECT_EQ(lu_restore_kept(lu, store_.get(), other_.data()), 1);
  EXPECT_EQ(lu_restore_kept(lu, store_.get(), head_.data()), 1);
  lu_drop_kept(lu);
}

// What happens to the factor at hand, a kept copy, before the same basis is
// asked for again.
struct AtHandCase {
  const char* name;
  std::function<void(LuFactor*, SpxMatrix*, const std::vector<int32_t>&)> between;
  int updates;        // then this many updates, on the fresh factor as well
  bool restored;      // the copy answers for the request
  bool movesLayout;   // the factor at hand no longer has the layout of a new factorization
};

void PrintTo(const AtHandCase& c, std::ostream* os) { *os << c.name; }

class FactorAtHand : public KeptFactor, public ::testing::WithParamInterface<AtHandCase> {};

// The request gets the factor a new factorization builds, bit for bit, and
// the updates after it go on alike; whatever changed what the factorization
// reads is refused and leaves the factor as it was.
TEST_P(FactorAtHand, RequestGetsTheFactorANewFactorizationBuilds) {
  const AtHandCase& c = GetParam();
  LuFactor* lu = kept_.get();
  SpxMatrix* cols = const_cast<SpxMatrix*>(store_.get());
  ASSERT_EQ(lu_factor(lu, cols, head_.data()), 0);
  ASSERT_EQ(lu_keep_factor(lu, cols, head_.data()), 0);
  EXPECT_NE(lu->atHand, nullptr);
  const FactorImage asFactored(lu);
  const int64_t restoresBefore = lu->keptRestores;
  c.between(lu, cols, head_);
  ASSERT_EQ(lu_factor(fresh_.get(), cols, head_.data()), 0);
  for (int u = 0; u < c.updates; ++u) {
    ASSERT_EQ(append(lu, u), 0);
    ASSERT_EQ(append(fresh_.get(), u), 0);
  }
  if (c.movesLayout) {
    ASSERT_NE(FactorImage(lu).words, asFactored.words) << "nothing moved";
  }
  const FactorImage before(lu);
  const int64_t runs = lu->factorRuns;
  const int64_t restores = lu->keptRestores;
  if (!c.restored) {
    EXPECT_EQ(lu_restore_kept(lu, cols, head_.data()), 1);
    expect_same_image(FactorImage(lu), before);
    EXPECT_EQ(lu->keptRestores, restoresBefore);
    return;
  }
  ASSERT_EQ(lu_restore_kept(lu, cols, head_.data()), 0);
  EXPECT_EQ(lu->factorRuns, runs);
  EXPECT_EQ(lu->keptRestores, restores + 1);
  ASSERT_EQ(lu_factor(fresh_.get(), cols, head_.data()), 0);
  expect_same_image(FactorImage(lu), FactorImage(fresh_.get()));
  for (int u = 3; u < 6; ++u) {
    ASSERT_EQ(append(lu, u), 0);
    ASSERT_EQ(append(fresh_.get(), u), 0);
  }
  EXPECT_EQ(lu->atHand, nullptr) << "an update moves the factor away from the copy";
  for (int32_t r : {1, 20, 38}) {
    EXPECT_TRUE(same_bits(ftran(lu, r), ftran(fresh_.get(), r))) << r;
    EXPECT_TRUE(same_bits(btran(lu, r), btran(fresh_.get(), r))) << r;
  }
}

const AtHandCase kAtHandCases[] = {
    {"NothingBetween", [](LuFactor*, SpxMatrix*, const std::vector<int32_t>&) {}, 0, true, false},
    {"AskedForBefore",
     [](LuFactor* lu, SpxMatrix* c, const std::vector<int32_t>& h) {
       ASSERT_EQ(lu_restore_kept(lu, c, h.data()), 0);
     },
     0, true, false},
    {"UpdatesBetween", [](LuFactor*, SpxMatrix*, const std::vector<int32_t>&) {}, 3, true, true},
    {"CopiesRebuiltInPlace",
     [](LuFactor* lu, SpxMatrix*, const std::vector<int32_t>&) {
       ASSERT_EQ(lu_reset_updates(lu), 0);
     },
     0, true, true},
    {"FileEmptied",
     [](LuFactor* lu, SpxMatrix*, const std::vector<int32_t>&) { (void)lu_reset_file(lu); }, 0,
     true, true},
    {"ValueOneUlpOff",
     [](LuFactor*, SpxMatrix* c, const std::vector<int32_t>& h) {
       SpxMatVec& v = first_basic_structural(c, h);
       v.value[0] = std::nextafter(v.value[0], INFINITY);
     },
     0, false, false},
    {"DropToleranceChanged",
     [](LuFactor* lu, SpxMatrix*, const std::vector<int32_t>&) { lu->dropTol = 1e-13; }, 0, false,
     false},
    {"PivotThresholdChanged",
     [](LuFactor* lu, SpxMatrix*, const std::vector<int32_t>&) { lu->ratRange = 3; }, 0, false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Between, FactorAtHand, ::testing::ValuesIn(kAtHandCases),
                         [](const ::testing::TestParamInfo<AtHandCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
