// Column store: the length pack that the dual's column pass reads, its
// groups, its copies of the entries, and its release.
#include <gtest/gtest.h>

#include <vector>

#include "clib/simplex/spx_matrix.h"

namespace {

// A store whose columns have the given lengths, entry k of column j in row
// k with value 100 j + k; every column has room in 40 rows.
class LengthStore {
 public:
  explicit LengthStore(const std::vector<int32_t>& lengths) {
    std::vector<int32_t> start{0};
    std::vector<int32_t> rows;
    std::vector<double> vals;
    for (size_t j = 0; j < lengths.size(); ++j) {
      for (int32_t k = 0; k < lengths[j]; ++k) {
        rows.push_back(k);
        vals.push_back(100.0 * static_cast<double>(j) + k);
      }
      start.push_back(static_cast<int32_t>(rows.size()));
    }
    EXPECT_EQ(spx_cols_build(&store_, kRows, static_cast<int32_t>(lengths.size()), start.data(),
                             rows.data(), vals.data()),
              0);
  }
  ~LengthStore() { spx_matrix_free(&store_); }
  LengthStore(const LengthStore&) = delete;
  LengthStore& operator=(const LengthStore&) = delete;
  SpxMatrix* get() { return store_; }

  static constexpr int32_t kRows = 40;

 private:
  SpxMatrix* store_ = nullptr;
};

// Lengths 3, 0, 1, 3, 33 (beyond the packed ones), 1, 40: the packed
// columns by length, index order within one length, entries copied in the
// column's own order; the long ones only listed.
TEST(SpxLengthPack, GroupsColumnsByLengthWithTheirEntries) {
  ASSERT_EQ(kSpxPackLongest, 32);
  LengthStore s({3, 0, 1, 3, 33, 1, 40});
  const SpxLengthPack* pack = spx_matrix_length_pack(s.get(), 7);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->count, 7);
  const std::vector<int32_t> vecs(pack->vecs, pack->vecs + pack->groupStart[kSpxPackLongest + 1]);
  EXPECT_EQ(vecs, (std::vector<int32_t>{1, 2, 5, 0, 3}));
  EXPECT_EQ(pack->groupStart[0], 0);
  EXPECT_EQ(pack->groupStart[1], 1);  // length 0: column 1
  EXPECT_EQ(pack->groupStart[2], 3);  // length 1: columns 2, 5
  EXPECT_EQ(pack->groupStart[3], 3);
  EXPECT_EQ(pack->groupStart[4], 5);  // length 3: columns 0, 3
  const std::vector<int32_t> longVecs(pack->longVecs, pack->longVecs + pack->longCount);
  EXPECT_EQ(longVecs, (std::vector<int32_t>{4, 6}));

  const std::vector<double> values(pack->value, pack->value + 8);
  EXPECT_EQ(values, (std::vector<double>{200, 500, 0, 1, 2, 300, 301, 302}));
  const std::vector<int32_t> index(pack->index, pack->index + 8);
  EXPECT_EQ(index, (std::vector<int32_t>{0, 0, 0, 1, 2, 0, 1, 2}));

  // Kept with the store; another count, or a drop, builds it anew.
  EXPECT_EQ(spx_matrix_length_pack(s.get(), 7), pack);
  const SpxLengthPack* first3 = spx_matrix_length_pack(s.get(), 3);
  ASSERT_NE(first3, nullptr);
  EXPECT_EQ(first3->count, 3);
  EXPECT_EQ(first3->groupStart[kSpxPackLongest + 1], 3);
  spx_matrix_drop_length_pack(s.get());
  EXPECT_EQ(s.get()->lengthPack, nullptr);
  spx_matrix_drop_length_pack(s.get());  // nothing to drop
}

TEST(SpxLengthPack, CountsOutsideTheStoreGiveNone) {
  LengthStore s({2, 1});
  const int32_t numVec = s.get()->numVec;  // two columns and 40 logicals
  for (const int32_t count : {0, -1, numVec + 1}) {
    EXPECT_EQ(spx_matrix_length_pack(s.get(), count), nullptr) << count;
  }
  EXPECT_NE(spx_matrix_length_pack(s.get(), numVec), nullptr);
  EXPECT_EQ(spx_matrix_length_pack(nullptr, 1), nullptr);
}

}  // namespace
