// Rows the integer-row families refused at one LP point. An aggregation
// meets the same aggregate again from other start rows and in the repeat
// rounds of its stage; at the same point, with nothing filed since and the
// variable-bound links where they were, the families refuse it again.
//
// Only refusals met with an empty holder are kept: an empty holder takes
// every candidate a full one would, and no family's turn depends on the
// holder but through what it took, so such a row is refused whatever the
// holder holds later.
#pragma once

#include <cstdint>
#include <vector>

// What the families' answer on a row depends on besides the point, the
// bounds, the links and the pool: the row, the call's settings and the
// work room it lends them (a caller lends another room than the aggregation).
struct RefusedRowKey {
  int32_t dir;
  int32_t nnz;
  const int32_t* index;
  const double* coef;
  double rhs;
  int32_t cut_level;
  double min_violation;
  int32_t double_room;
  int32_t int_room;
};

class RefusedRows {
 public:
  // Entries kept at most; beyond them rows are no longer remembered.
  static constexpr int64_t kMaxEntries = 1 << 20;

  // Whether the row was refused within the given epoch (the search's
  // separation epoch: it moves with every cut or bound filed and every move
  // of the links); a new epoch forgets every row. *hash gets the row's hash
  // for remember.
  bool refused(uint64_t epoch, const RefusedRowKey& key, uint64_t* hash);
  // Remembers a row refused with an empty holder within the epoch of the
  // last lookup; hash as that lookup gave it.
  void remember(const RefusedRowKey& key, uint64_t hash);

 private:
  struct Row {
    uint64_t hash;
    int32_t dir;
    int32_t nnz;
    int32_t cut_level;
    int32_t double_room;
    int32_t int_room;
    double rhs;
    double min_violation;
    int64_t at;  // its entries in index_ and coef_
  };
  // An open-addressing slot: in use while its stamp is the current one, so
  // a new epoch empties the table without touching it.
  struct Slot {
    uint32_t stamp;
    int32_t row;
  };
  bool same(const Row& row, const RefusedRowKey& key) const;
  void place(int32_t row);
  bool grow();

  uint64_t epoch_ = 0;
  uint32_t stamp_ = 1;
  std::vector<Row> rows_;
  std::vector<int32_t> index_;
  std::vector<double> coef_;
  std::vector<Slot> slots_;  // a power of two, at most half in use
};
