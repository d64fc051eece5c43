// Sparse LU factorization of the simplex basis: right-looking elimination on
// linked lists inside the LU file, singletons first, then Markowitz pivots
// under a threshold, chosen from a stability-sorted candidate list that one
// search fills for several pivots.
#include <algorithm>
#include <cmath>

#include "clib/base/qverr.h"
#include "lu_factor.h"

namespace {

constexpr int32_t kNone = -1;

// An element of the active submatrix takes four slots of the file: idx holds
// its row, column, next element of its row list and next element of its
// column list; val of the first slot holds its value. A deleted element has
// row -1 and its column word counts the lists that still link it; it returns
// to the free list when the last of them has dropped it.
constexpr int32_t kElemSlots = 4;

// Full Markowitz searches for one pivot before the search stops lowering its
// best merit.
constexpr int kSearchesBeforeRelax = 10;

// Stability classes of the candidate list beyond this share the last class.
constexpr int kMaxClasses = 64;

constexpr int kOk = 0;
constexpr int kSingular = 1;
constexpr int kNoScratch = 2;
constexpr int kFileFull = 4;

template <typename T>
T* take(LuBlock* block, int32_t count) {
  return static_cast<T*>(lu_scratch_take(static_cast<int64_t>(count) * sizeof(T), block));
}

class Elimination {
 public:
  Elimination(int32_t m, LuFile* file, LuVec* pivRows, LuVec* multCols, int32_t* rowSeq,
              int32_t* colSeq, double dropTol, int32_t ratRange)
      : m_(m),
        file_(file),
        idx_(file->idx),
        val_(file->val),
        pivRows_(pivRows),
        multCols_(multCols),
        rowSeq_(rowSeq),
        colSeq_(colSeq),
        dropTol_(dropTol),
        thresholdScale_(std::ldexp(1.0, ratRange)),
        classes_(std::clamp(ratRange, 1, kMaxClasses)) {}

  bool TakeScratch(LuBlock* block);
  int Run(const SpxMatrix* cols, const int32_t* basisHead);
  int64_t ops() const { return ops_; }
  int64_t links() const { return links_; }

 private:
  // Element fields.
  int32_t& Row(int32_t e) { return idx_[e]; }
  int32_t& Col(int32_t e) { return idx_[e + 1]; }
  int32_t& NextInRow(int32_t e) { return idx_[e + 2]; }
  int32_t& NextInCol(int32_t e) { return idx_[e + 3]; }
  double& Value(int32_t e) { return val_[e]; }
  bool Live(int32_t e) const { return idx_[e] >= 0; }

  // Deletion marks the element; the lists drop it when they are walked.
  void Kill(int32_t e) {
    idx_[e] = -1;
    idx_[e + 1] = 2;
  }
  // One list no longer links e.
  void Unlink(int32_t e) {
    if (--idx_[e + 1] == 0) {
      idx_[e + 2] = freeHead_;
      freeHead_ = e;
    }
  }

  bool CarvePool(int64_t count);
  int32_t NewElement(int32_t i, int32_t j, double v);

  void DropDeadInRow(int32_t i);
  double DropDeadInCol(int32_t j);  // returns the largest magnitude left
  void RecomputeColMax(int32_t j) { colMax_[j] = DropDeadInCol(j); }
  // One walk drops the dead links of a list and sets (or clears) the marker
  // of every live element by its column (row) index.
  int32_t NextStamp();
  void AbandonRow(int32_t i);
  void AbandonCol(int32_t j);

  void RowBucketInsert(int32_t i);
  void RowBucketRemove(int32_t i);
  void ColBucketInsert(int32_t j);
  void ColBucketRemove(int32_t j);

  bool TakeTop(int32_t len, int32_t* start);
  bool TakeBottom(int32_t len, int32_t* start);

  int Build(const SpxMatrix* cols, const int32_t* basisHead);
  int ColumnSingleton(int32_t c);
  int RowSingleton(int32_t r);
  int ChoosePivot(int32_t* pivot);
  void Search(int s);
  void ConsiderPick(int32_t e, int64_t merit, double ratio, int s, int32_t* pick,
                    double* pickRatio);
  void AppendCandidate(int32_t e);
  void SortCandidates();
  bool Acceptable(int32_t e, bool meritTest);
  int EliminateRowwise(int32_t e);
  int EliminateColwise(int32_t e);
  void Record(int32_t r, int32_t c) {
    rowSeq_[pivots_] = r;
    colSeq_[pivots_] = c;
    ++pivots_;
  }
  bool Passes(double a, int32_t j) const { return thresholdScale_ * a > colMax_[j]; }

  const int32_t m_;
  LuFile* file_;
  int32_t* idx_;
  double* val_;
  LuVec* pivRows_;
  LuVec* multCols_;
  int32_t* rowSeq_;
  int32_t* colSeq_;
  const double dropTol_;
  const double thresholdScale_;  // 2^R
  const int classes_;

  // Stored counts are count - 1; -1 marks an eliminated row or column.
  int32_t* rowCount_ = nullptr;
  int32_t* colCount_ = nullptr;
  double* colMax_ = nullptr;  // 0 = not known
  int32_t* rowBucket_ = nullptr;
  int32_t* colBucket_ = nullptr;
  int32_t* rowPrev_ = nullptr;
  int32_t* rowNext_ = nullptr;
  int32_t* colPrev_ = nullptr;
  int32_t* colNext_ = nullptr;
  int32_t* rowHead_ = nullptr;
  int32_t* colHead_ = nullptr;
  int32_t* marker_ = nullptr;
  int32_t* cand_ = nullptr;
  int32_t* sorted_ = nullptr;
  // By row or column: the stamp of the last elimination walk that found an
  // element there, so that the pivot line's entries without a partner are
  // the fill-in.
  int32_t* seen_ = nullptr;
  int32_t stamp_ = 0;
  // Live elements of the column the search is looking at.
  int32_t* walkBuf_ = nullptr;

  int32_t freeHead_ = kNone;
  int32_t bottom_ = 0;       // next slot of the pivot rows
  int32_t bottomLimit_ = 0;  // P: the pivot rows' region ends here
  int32_t pivots_ = 0;
  int64_t ops_ = 0;
  int64_t links_ = 0;  // list links walked (searches, eliminations, dead-link drops)

  // Candidate list of the last Markowitz search, kept across pivots.
  int32_t candCount_ = 0;
  int32_t candCursor_ = 0;
  int64_t best_ = 0;        // best merit of the search in progress
  int64_t searchBest_ = 0;  // best merit of the search that built the list
  bool haveList_ = false;
};

bool Elimination::TakeScratch(LuBlock* block) {
  rowCount_ = take<int32_t>(block, m_);
  colCount_ = take<int32_t>(block, m_);
  colMax_ = take<double>(block, m_);
  rowBucket_ = take<int32_t>(block, m_);
  colBucket_ = take<int32_t>(block, m_);
  rowPrev_ = take<int32_t>(block, m_);
  rowNext_ = take<int32_t>(block, m_);
  colPrev_ = take<int32_t>(block, m_);
  colNext_ = take<int32_t>(block, m_);
  rowHead_ = take<int32_t>(block, m_);
  colHead_ = take<int32_t>(block, m_);
  marker_ = take<int32_t>(block, m_);
  cand_ = take<int32_t>(block, m_);
  sorted_ = take<int32_t>(block, m_);
  seen_ = take<int32_t>(block, m_);
  walkBuf_ = take<int32_t>(block, m_);
  return rowCount_ && colCount_ && colMax_ && rowBucket_ && colBucket_ && rowPrev_ && rowNext_ &&
         colPrev_ && colNext_ && rowHead_ && colHead_ && marker_ && cand_ && sorted_ && seen_ &&
         walkBuf_;
}

bool Elimination::CarvePool(int64_t count) {
  if (kElemSlots * count >= static_cast<int64_t>(file_->top) - file_->used) return false;
  const int32_t base = file_->used;
  // Chain back to front so that the pool hands out its elements in order.
  for (int64_t t = count - 1; t >= 0; --t) {
    const int32_t e = static_cast<int32_t>(base + kElemSlots * t);
    idx_[e] = -1;
    idx_[e + 1] = 0;
    idx_[e + 2] = freeHead_;
    idx_[e + 3] = kNone;
    val_[e] = 0.0;
    freeHead_ = e;
  }
  file_->used = static_cast<int32_t>(base + kElemSlots * count);
  return true;
}

int32_t Elimination::NewElement(int32_t i, int32_t j, double v) {
  if (freeHead_ == kNone && !CarvePool(m_)) return kNone;
  const int32_t e = freeHead_;
  freeHead_ = NextInRow(e);
  Row(e) = i;
  Col(e) = j;
  Value(e) = v;
  NextInRow(e) = rowHead_[i];
  rowHead_[i] = e;
  NextInCol(e) = colHead_[j];
  colHead_[j] = e;
  return e;
}

void Elimination::DropDeadInRow(int32_t i) {
  int32_t* link = &rowHead_[i];
  while (*link != kNone) {
    ++links_;
    const int32_t e = *link;
    if (Live(e)) {
      link = &NextInRow(e);
      continue;
    }
    *link = NextInRow(e);
    Unlink(e);
  }
}

double Elimination::DropDeadInCol(int32_t j) {
  double largest = 0.0;
  int32_t* link = &colHead_[j];
  while (*link != kNone) {
    ++links_;
    const int32_t e = *link;
    if (Live(e)) {
      largest = std::max(largest, std::fabs(Value(e)));
      link = &NextInCol(e);
      continue;
    }
    *link = NextInCol(e);
    Unlink(e);
  }
  return largest;
}

// A fresh stamp for seen_; the array is cleared when the stamps run out.
int32_t Elimination::NextStamp() {
  if (stamp_ == INT32_MAX) {
    std::fill(seen_, seen_ + m_, kNone);
    stamp_ = 0;
  }
  return ++stamp_;
}

// The row's list goes away with the row: every element it links loses that
// link (its elements must all be deleted already).
void Elimination::AbandonRow(int32_t i) {
  int32_t e = rowHead_[i];
  while (e != kNone) {
    ++links_;
    const int32_t next = NextInRow(e);
    Unlink(e);
    e = next;
  }
  rowHead_[i] = kNone;
}

void Elimination::AbandonCol(int32_t j) {
  int32_t e = colHead_[j];
  while (e != kNone) {
    ++links_;
    const int32_t next = NextInCol(e);
    Unlink(e);
    e = next;
  }
  colHead_[j] = kNone;
}

void Elimination::RowBucketInsert(int32_t i) {
  const int32_t k = rowCount_[i];
  const int32_t head = rowBucket_[k];
  rowPrev_[i] = kNone;
  rowNext_[i] = head;
  if (head != kNone) rowPrev_[head] = i;
  rowBucket_[k] = i;
}

void Elimination::RowBucketRemove(int32_t i) {
  const int32_t p = rowPrev_[i];
  const int32_t n = rowNext_[i];
  if (p != kNone) {
    rowNext_[p] = n;
  } else {
    rowBucket_[rowCount_[i]] = n;
  }
  if (n != kNone) rowPrev_[n] = p;
}

void Elimination::ColBucketInsert(int32_t j) {
  const int32_t k = colCount_[j];
  const int32_t head = colBucket_[k];
  colPrev_[j] = kNone;
  colNext_[j] = head;
  if (head != kNone) colPrev_[head] = j;
  colBucket_[k] = j;
}

void Elimination::ColBucketRemove(int32_t j) {
  const int32_t p = colPrev_[j];
  const int32_t n = colNext_[j];
  if (p != kNone) {
    colNext_[p] = n;
  } else {
    colBucket_[colCount_[j]] = n;
  }
  if (n != kNone) colPrev_[n] = p;
}

bool Elimination::TakeTop(int32_t len, int32_t* start) {
  if (static_cast<int64_t>(file_->top) - file_->used < len) return false;
  file_->top -= len;
  *start = file_->top;
  return true;
}

bool Elimination::TakeBottom(int32_t len, int32_t* start) {
  if (static_cast<int64_t>(bottomLimit_) - bottom_ < len) return false;
  *start = bottom_;
  bottom_ += len;
  return true;
}

int Elimination::Build(const SpxMatrix* cols, const int32_t* basisHead) {
  std::fill(rowCount_, rowCount_ + m_, -1);
  std::fill(rowBucket_, rowBucket_ + m_, kNone);
  std::fill(colBucket_, colBucket_ + m_, kNone);
  std::fill(rowHead_, rowHead_ + m_, kNone);
  std::fill(colHead_, colHead_ + m_, kNone);
  std::fill(marker_, marker_ + m_, kNone);
  std::fill(seen_, seen_ + m_, kNone);
  for (int32_t j = 0; j < m_; ++j) {
    const SpxMatVec& v = cols->vec[basisHead[j]];
    colCount_[j] = v.count - 1;
    colMax_[j] = 0.0;
    for (int32_t k = 0; k < v.count; ++k) {
      const int32_t i = v.index[k];
      // A row listed twice in one column is no basis column.
      if (marker_[i] == j) return kSingular;
      marker_[i] = j;
      ++rowCount_[i];
      if (NewElement(i, j, v.value[k]) == kNone) return kFileFull;
      colMax_[j] = std::max(colMax_[j], std::fabs(v.value[k]));
    }
  }
  std::fill(marker_, marker_ + m_, kNone);
  for (int32_t i = 0; i < m_; ++i) {
    if (rowCount_[i] < 0) return kSingular;
    RowBucketInsert(i);
  }
  // An empty column has no bucket and no pivot: the basis is singular.
  for (int32_t j = 0; j < m_; ++j) {
    if (colCount_[j] < 0) return kSingular;
    ColBucketInsert(j);
  }
  return kOk;
}

int Elimination::ColumnSingleton(int32_t c) {
  DropDeadInCol(c);
  const int32_t e = colHead_[c];
  const int32_t r = Row(e);
  const double a = Value(e);
  // An explicit zero stays in the store; as the only entry of its column it
  // makes the basis singular, and no solve may divide by it.
  if (a == 0.0) return kSingular;
  ColBucketRemove(c);
  RowBucketRemove(r);

  int32_t mstart;
  if (!TakeTop(1, &mstart)) return kFileFull;
  idx_[mstart] = r;
  val_[mstart] = 1.0;
  multCols_[r] = {1, mstart};

  const int32_t len = rowCount_[r] + 1;
  int32_t start;
  if (!TakeBottom(len, &start)) return kFileFull;
  idx_[start] = c;
  val_[start] = a;
  int32_t at = start + 1;
  Kill(e);
  AbandonCol(c);
  for (int32_t f = rowHead_[r]; f != kNone; f = NextInRow(f)) {
    ++links_;
    if (!Live(f)) continue;
    const int32_t cj = Col(f);
    const double v = Value(f);
    idx_[at] = cj;
    val_[at] = v;
    ++at;
    ColBucketRemove(cj);
    if (--colCount_[cj] < 0) return kSingular;
    ColBucketInsert(cj);
    if (colMax_[cj] != 0.0 && colMax_[cj] <= std::fabs(v) + dropTol_) colMax_[cj] = 0.0;
    Kill(f);
  }
  AbandonRow(r);
  pivRows_[r] = {at - start, start};
  rowCount_[r] = -1;
  colCount_[c] = -1;
  Record(r, c);
  return kOk;
}

int Elimination::RowSingleton(int32_t r) {
  DropDeadInRow(r);
  const int32_t e = rowHead_[r];
  const int32_t c = Col(e);
  const double a = Value(e);
  RowBucketRemove(r);
  ColBucketRemove(c);

  int32_t start;
  if (!TakeBottom(1, &start)) return kFileFull;
  idx_[start] = c;
  val_[start] = a;
  pivRows_[r] = {1, start};
  if (a == 0.0) return kSingular;

  const int32_t len = colCount_[c] + 1;
  int32_t mstart;
  if (!TakeTop(len, &mstart)) return kFileFull;
  idx_[mstart] = r;
  val_[mstart] = 1.0;
  int32_t at = mstart + 1;
  Kill(e);
  for (int32_t f = colHead_[c]; f != kNone; f = NextInCol(f)) {
    ++links_;
    if (!Live(f)) continue;
    const int32_t i = Row(f);
    idx_[at] = i;
    val_[at] = Value(f) / a;
    ++at;
    ++ops_;
    RowBucketRemove(i);
    if (--rowCount_[i] < 0) return kSingular;
    RowBucketInsert(i);
    Kill(f);
  }
  AbandonCol(c);
  AbandonRow(r);
  multCols_[r] = {at - mstart, mstart};
  rowCount_[r] = -1;
  colCount_[c] = -1;
  Record(r, c);
  return kOk;
}

void Elimination::AppendCandidate(int32_t e) {
  if (candCount_ >= m_) candCount_ = 0;
  cand_[candCount_++] = e;
}

void Elimination::ConsiderPick(int32_t e, int64_t merit, double ratio, int s, int32_t* pick,
                               double* pickRatio) {
  if (merit < best_) {
    *pick = e;
    *pickRatio = ratio;
    candCount_ = 0;
    if (s < kSearchesBeforeRelax) best_ = merit;
  } else if (merit == best_ && (*pick == kNone || ratio > *pickRatio)) {
    if (candCount_ >= m_) candCount_ = 0;
    *pick = e;
    *pickRatio = ratio;
  }
}

void Elimination::Search(int s) {
  const int64_t worst = static_cast<int64_t>(m_) * m_;
  best_ = worst;
  candCount_ = 0;
  for (int32_t k = 1; k < m_; ++k) {
    const int64_t kk = static_cast<int64_t>(k) * k;
    if (best_ < kk) break;
    for (int32_t c = colBucket_[k]; c != kNone; c = colNext_[c]) {
      // One walk of the list drops its dead links, gathers the live
      // elements and learns the largest magnitude when it is not known.
      const bool learnMax = colMax_[c] == 0.0;
      double largest = 0.0;
      int32_t live = 0;
      int32_t* link = &colHead_[c];
      while (*link != kNone) {
        ++links_;
        const int32_t e = *link;
        if (!Live(e)) {
          *link = NextInCol(e);
          Unlink(e);
          continue;
        }
        link = &NextInCol(e);
        walkBuf_[live++] = e;
        if (learnMax) largest = std::max(largest, std::fabs(Value(e)));
      }
      if (learnMax) colMax_[c] = largest;
      int32_t pick = kNone;
      double pickRatio = 0.0;
      for (int32_t t = 0; t < live; ++t) {
        const int32_t e = walkBuf_[t];
        const double a = std::fabs(Value(e));
        if (!Passes(a, c)) continue;
        const int64_t merit = static_cast<int64_t>(rowCount_[Row(e)]) * k;
        ConsiderPick(e, merit, a / colMax_[c], s, &pick, &pickRatio);
      }
      if (pick != kNone) AppendCandidate(pick);
    }
    if (best_ <= kk) break;
    for (int32_t r = rowBucket_[k]; r != kNone; r = rowNext_[r]) {
      int32_t pick = kNone;
      double pickRatio = 0.0;
      int32_t* link = &rowHead_[r];
      while (*link != kNone) {
        ++links_;
        const int32_t e = *link;
        if (!Live(e)) {
          *link = NextInRow(e);
          Unlink(e);
          continue;
        }
        link = &NextInRow(e);
        const int32_t j = Col(e);
        // Columns with at least as many entries as the row are left to the
        // column scans; their maximum is not needed here. (A maximum is exact
        // whenever it is known, so learning it later gives the same value.)
        if (colCount_[j] >= k) continue;
        if (colMax_[j] == 0.0) RecomputeColMax(j);
        const double a = std::fabs(Value(e));
        if (!Passes(a, j)) continue;
        const int64_t merit = static_cast<int64_t>(colCount_[j]) * k;
        ConsiderPick(e, merit, a / colMax_[j], s, &pick, &pickRatio);
      }
      if (pick != kNone) AppendCandidate(pick);
    }
  }
  SortCandidates();
  candCursor_ = 0;
  searchBest_ = best_;
  haveList_ = true;
}

// Stable counting sort into stability classes: class t holds the candidates
// within a factor 2^(t+1) of their column's largest magnitude.
void Elimination::SortCandidates() {
  int32_t start[kMaxClasses + 1] = {};
  // The class of each candidate is kept in sorted_ until the second pass.
  for (int32_t t = 0; t < candCount_; ++t) {
    const int32_t e = cand_[t];
    const double a = std::fabs(Value(e));
    const double cmax = colMax_[Col(e)];
    int cls = classes_ - 1;
    double scaled = a;
    for (int q = 0; q + 1 < classes_; ++q) {
      scaled *= 2.0;
      if (cmax < scaled) {
        cls = q;
        break;
      }
    }
    sorted_[t] = cls;
    ++start[cls + 1];
  }
  for (int q = 0; q < classes_; ++q) start[q + 1] += start[q];
  // Place into marker_ (free between eliminations), then copy back.
  for (int32_t t = 0; t < candCount_; ++t) marker_[start[sorted_[t]]++] = cand_[t];
  for (int32_t t = 0; t < candCount_; ++t) {
    sorted_[t] = marker_[t];
    marker_[t] = kNone;
  }
}

bool Elimination::Acceptable(int32_t e, bool meritTest) {
  const int32_t i = Row(e);
  if (i < 0) return false;
  const int32_t j = Col(e);
  if (rowCount_[i] < 0 || colCount_[j] < 0) return false;
  if (meritTest && static_cast<int64_t>(rowCount_[i]) * colCount_[j] > searchBest_) return false;
  if (colMax_[j] == 0.0) RecomputeColMax(j);
  if (!(colMax_[j] > dropTol_)) return false;
  return Passes(std::fabs(Value(e)), j);
}

int Elimination::ChoosePivot(int32_t* pivot) {
  const int64_t worst = static_cast<int64_t>(m_) * m_;
  int s = 0;
  if (!haveList_) Search(s);
  for (;;) {
    while (candCursor_ < candCount_) {
      const int32_t e = sorted_[candCursor_++];
      if (Acceptable(e, true)) {
        *pivot = e;
        return kOk;
      }
    }
    if (searchBest_ == worst) return kSingular;
    for (int32_t t = 0; t < candCount_; ++t) {
      if (Acceptable(sorted_[t], false)) {
        *pivot = sorted_[t];
        candCursor_ = t + 1;
        return kOk;
      }
    }
    ++s;
    Search(s);
  }
}

int Elimination::EliminateRowwise(int32_t piv) {
  const int32_t r = Row(piv);
  const int32_t c = Col(piv);
  const double a = Value(piv);
  RowBucketRemove(r);
  ColBucketRemove(c);

  // Pivot row: the pivot first, then the row's other entries.
  int32_t start;
  if (!TakeBottom(rowCount_[r] + 1, &start)) return kFileFull;
  idx_[start] = c;
  val_[start] = a;
  int32_t end = start + 1;
  for (int32_t e = rowHead_[r]; e != kNone; e = NextInRow(e)) {
    ++links_;
    if (!Live(e)) continue;
    if (e != piv) {
      const int32_t cj = Col(e);
      idx_[end] = cj;
      val_[end] = Value(e);
      ++end;
      ColBucketRemove(cj);
      --colCount_[cj];
    }
    Kill(e);
  }
  AbandonRow(r);
  pivRows_[r] = {end - start, start};
  for (int32_t s = start + 1; s < end; ++s) marker_[idx_[s]] = s;

  int32_t mstart;
  if (!TakeTop(colCount_[c] + 1, &mstart)) return kFileFull;
  idx_[mstart] = r;
  val_[mstart] = 1.0;
  int32_t mend = mstart + 1;
  for (int32_t e = colHead_[c]; e != kNone;) {
    ++links_;
    const int32_t next = NextInCol(e);
    if (!Live(e)) {
      Unlink(e);
      e = next;
      continue;
    }
    const int32_t i = Row(e);
    const double l = Value(e) / a;
    idx_[mend] = i;
    val_[mend] = l;
    ++mend;
    Kill(e);
    Unlink(e);  // the column's list goes away with the column
    RowBucketRemove(i);
    --rowCount_[i];

    // One walk of row i updates the elements in the pivot row's columns
    // (marker_ holds their slots in the pivot row) and drops the dead
    // links; the pivot row's entries it did not meet are the fill-in.
    const int32_t stamp = NextStamp();
    int32_t* link = &rowHead_[i];
    while (*link != kNone) {
      ++links_;
      const int32_t f = *link;
      if (!Live(f)) {
        *link = NextInRow(f);
        Unlink(f);
        continue;
      }
      const int32_t cj = Col(f);
      const int32_t s = marker_[cj];
      if (s != kNone) {
        seen_[cj] = stamp;
        Value(f) += -l * val_[s];
        ++ops_;
        if (std::fabs(Value(f)) < dropTol_) {
          Kill(f);
          --rowCount_[i];
          --colCount_[cj];
          *link = NextInRow(f);
          Unlink(f);
          continue;
        }
      }
      link = &NextInRow(f);
    }
    for (int32_t s = start + 1; s < end; ++s) {
      const int32_t cj = idx_[s];
      if (seen_[cj] == stamp) continue;
      const double delta = -l * val_[s];
      ++ops_;
      if (std::fabs(delta) >= dropTol_) {
        if (NewElement(i, cj, delta) == kNone) return kFileFull;
        ++rowCount_[i];
        ++colCount_[cj];
      }
    }
    if (rowCount_[i] < 0) return kSingular;
    RowBucketInsert(i);
    e = next;
  }
  colHead_[c] = kNone;
  multCols_[r] = {mend - mstart, mstart};

  for (int32_t s = start + 1; s < end; ++s) {
    const int32_t cj = idx_[s];
    marker_[cj] = kNone;
    colMax_[cj] = 0.0;
    if (colCount_[cj] < 0) return kSingular;
    ColBucketInsert(cj);
  }
  rowCount_[r] = -1;
  colCount_[c] = -1;
  Record(r, c);
  return kOk;
}

int Elimination::EliminateColwise(int32_t piv) {
  const int32_t r = Row(piv);
  const int32_t c = Col(piv);
  const double a = Value(piv);
  RowBucketRemove(r);
  ColBucketRemove(c);

  // Multiplier column: the unit entry, then the column's other entries
  // divided by the pivot.
  int32_t mstart;
  if (!TakeTop(colCount_[c] + 1, &mstart)) return kFileFull;
  idx_[mstart] = r;
  val_[mstart] = 1.0;
  int32_t mend = mstart + 1;
  for (int32_t e = colHead_[c]; e != kNone; e = NextInCol(e)) {
    ++links_;
    if (!Live(e)) continue;
    if (e != piv) {
      const int32_t i = Row(e);
      idx_[mend] = i;
      val_[mend] = Value(e);
      ++mend;
      RowBucketRemove(i);
      --rowCount_[i];
    }
    Kill(e);
  }
  AbandonCol(c);
  for (int32_t s = mstart + 1; s < mend; ++s) {
    val_[s] /= a;
    marker_[idx_[s]] = s;
  }
  multCols_[r] = {mend - mstart, mstart};

  int32_t start;
  if (!TakeBottom(rowCount_[r] + 1, &start)) return kFileFull;
  idx_[start] = c;
  val_[start] = a;
  int32_t end = start + 1;
  for (int32_t e = rowHead_[r]; e != kNone;) {
    ++links_;
    const int32_t next = NextInRow(e);
    if (!Live(e)) {
      Unlink(e);
      e = next;
      continue;
    }
    const int32_t cj = Col(e);
    const double u = Value(e);
    idx_[end] = cj;
    val_[end] = u;
    ++end;
    ColBucketRemove(cj);
    --colCount_[cj];
    Kill(e);
    Unlink(e);  // the row's list goes away with the row

    // One walk of column cj updates the elements in the multiplier
    // column's rows (marker_ holds their slots), drops the dead links and
    // learns the exact maximum; the rows it did not meet get the fill-in.
    const int32_t stamp = NextStamp();
    double largest = 0.0;
    int32_t* link = &colHead_[cj];
    while (*link != kNone) {
      ++links_;
      const int32_t f = *link;
      if (!Live(f)) {
        *link = NextInCol(f);
        Unlink(f);
        continue;
      }
      const int32_t i = Row(f);
      const int32_t s = marker_[i];
      if (s != kNone) {
        seen_[i] = stamp;
        Value(f) += -val_[s] * u;
        ++ops_;
        if (std::fabs(Value(f)) < dropTol_) {
          Kill(f);
          --rowCount_[i];
          --colCount_[cj];
          *link = NextInCol(f);
          Unlink(f);
          continue;
        }
      }
      largest = std::max(largest, std::fabs(Value(f)));
      link = &NextInCol(f);
    }
    for (int32_t s = mstart + 1; s < mend; ++s) {
      const int32_t i = idx_[s];
      if (seen_[i] == stamp) continue;
      const double delta = -val_[s] * u;
      ++ops_;
      if (std::fabs(delta) >= dropTol_) {
        if (NewElement(i, cj, delta) == kNone) return kFileFull;
        ++rowCount_[i];
        ++colCount_[cj];
        largest = std::max(largest, std::fabs(delta));
      }
    }
    colMax_[cj] = largest;
    if (colCount_[cj] < 0) return kSingular;
    ColBucketInsert(cj);
    e = next;
  }
  rowHead_[r] = kNone;
  pivRows_[r] = {end - start, start};

  for (int32_t s = mstart + 1; s < mend; ++s) {
    const int32_t i = idx_[s];
    marker_[i] = kNone;
    if (rowCount_[i] < 0) return kSingular;
    RowBucketInsert(i);
  }
  rowCount_[r] = -1;
  colCount_[c] = -1;
  Record(r, c);
  return kOk;
}

int Elimination::Run(const SpxMatrix* cols, const int32_t* basisHead) {
  // Bottom region for the pivot rows, sized from the basis density.
  int64_t z = 0;
  for (int32_t p = 0; p < m_; ++p) z += cols->vec[basisHead[p]].count;
  const double d = lu_density_power(static_cast<double>(z) / m_, m_);
  const double fromDensity = std::floor(std::min(2.0 * d * m_, 4.0e18));
  const int64_t bottom = std::max(static_cast<int64_t>(fromDensity),
                                  static_cast<int64_t>(file_->cap / 5));
  if (bottom >= file_->top) return kFileFull;
  bottomLimit_ = static_cast<int32_t>(bottom);
  bottom_ = 0;
  file_->used = bottomLimit_;

  if (!CarvePool(z + m_)) return kFileFull;
  int rc = Build(cols, basisHead);
  if (rc != kOk) return rc;

  while (pivots_ < m_) {
    if (colBucket_[0] != kNone) {
      rc = ColumnSingleton(colBucket_[0]);
    } else if (rowBucket_[0] != kNone) {
      rc = RowSingleton(rowBucket_[0]);
    } else {
      int32_t e = kNone;
      rc = ChoosePivot(&e);
      if (rc == kOk) {
        rc = colCount_[Col(e)] < rowCount_[Row(e)] ? EliminateRowwise(e) : EliminateColwise(e);
      }
    }
    if (rc != kOk) return rc;
  }
  // The pool is scratch: the file's free space starts behind the pivot rows.
  file_->used = bottom_;
  return kOk;
}

}  // namespace

void* lu_scratch_take(int64_t bytes, LuBlock* block) {
  if (block == nullptr || block->base == nullptr || bytes < 0) return nullptr;
  const int64_t at = (block->handed + 7) / 8 * 8;
  if (bytes >= block->cap - at) return nullptr;
  block->handed = at + bytes;
  return block->base + at;
}

int lu_factor_core(int32_t m, int32_t /*n*/, const SpxMatrix* cols, const int32_t* basisHead,
                   LuVec* pivRows, LuVec* multCols, int32_t* pivotRowSeq, int32_t* pivotColSeq,
                   LuFile* file, LuBlock* scratch, double dropTol, int32_t ratRange,
                   int64_t* ops, int64_t* links) {
  if (m == 0) {
    file->used = 0;
    return kOk;
  }
  Elimination elim(m, file, pivRows, multCols, pivotRowSeq, pivotColSeq, dropTol, ratRange);
  if (!elim.TakeScratch(scratch)) return kNoScratch;
  const int rc = elim.Run(cols, basisHead);
  if (ops != nullptr) *ops += elim.ops();
  if (links != nullptr) *links += elim.links();
  return rc;
}

int lu_transpose(int32_t numSource, int32_t numTarget, const LuVec* source, LuVec* target,
                 LuFile* file) {
  int32_t* idx = file->idx;
  double* val = file->val;
  for (int32_t t = 0; t < numTarget; ++t) target[t].len = 0;
  int64_t sum = 0;
  for (int32_t s = 0; s < numSource; ++s) {
    const LuVec& v = source[s];
    for (int32_t e = v.start; e < v.start + v.len; ++e) ++target[idx[e]].len;
    sum += v.len;
  }
  if (static_cast<int64_t>(file->top) - file->used < sum) {
    // The file must grow: never below its present size, or the factorization
    // that follows would run out of room again and again.
    const int64_t wanted = 2 * sum + std::max<int64_t>(45 * static_cast<int64_t>(numTarget),
                                                       file->cap);
    return lu_file_grow(file, wanted) == 0 ? kFileFull : kNoScratch;
  }
  for (int32_t t = 0; t < numTarget; ++t) {
    target[t].start = file->used;
    file->used += target[t].len;
    target[t].len = 0;
  }
  for (int32_t s = 0; s < numSource; ++s) {
    const LuVec& v = source[s];
    if (v.len == 0) continue;
    LuVec& t = target[idx[v.start]];
    const int32_t slot = t.start + t.len++;
    idx[slot] = s;
    val[slot] = val[v.start];
  }
  for (int32_t s = 0; s < numSource; ++s) {
    const LuVec& v = source[s];
    for (int32_t e = v.start + 1; e < v.start + v.len; ++e) {
      LuVec& t = target[idx[e]];
      const int32_t slot = t.start + t.len++;
      idx[slot] = s;
      val[slot] = val[e];
    }
  }
  return 0;
}

int lu_factor(LuFactor* lu, const SpxMatrix* cols, const int32_t* basisHead) {
  const int32_t m = lu->m;
  int64_t held = 0;
  for (int32_t k = 0; k < lu->etaCount; ++k) held += lu->etas[k].len;
  lu->pNnz = held > INT32_MAX ? INT32_MAX : static_cast<int32_t>(held);
  const int32_t cycleUpdates = lu->etaCount;
  // Whatever happens below overwrites the file: the old factor and its
  // updates are gone from here on.
  lu_drop_factor(lu);

  if (m > 0 && (cols == nullptr || basisHead == nullptr || cols->numRows != m)) return 1;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t var = basisHead[p];
    if (var < 0 || var >= cols->numVec) return 1;
    const SpxMatVec& v = cols->vec[var];
    for (int32_t k = 0; k < v.count; ++k) {
      if (v.index[k] < 0 || v.index[k] >= m) return 1;
    }
  }

  LuFile& f = lu->file;
  for (;;) {
    f.used = 0;
    f.top = f.cap - 1;
    lu->scratch.handed = 0;
    int rc = lu_factor_core(m, lu->n, cols, basisHead, lu->pivRows, lu->multCols, lu->pivotRowSeq,
                            lu->pivotColSeq, &f, &lu->scratch, lu->dropTol, lu->ratRange,
                            &lu->factorOps, &lu->factorLinks);
    while (rc == kFileFull) {
      const int64_t doubled = std::max<int64_t>(2 * static_cast<int64_t>(f.cap), f.cap + 64);
      if (lu_file_grow(&f, doubled) != 0) {
        lu_drop_factor(lu);
        return 2;
      }
      f.used = 0;
      f.top = f.cap - 1;
      lu->scratch.handed = 0;
      rc = lu_factor_core(m, lu->n, cols, basisHead, lu->pivRows, lu->multCols, lu->pivotRowSeq,
                          lu->pivotColSeq, &f, &lu->scratch, lu->dropTol, lu->ratRange,
                          &lu->factorOps, &lu->factorLinks);
    }
    if (rc != kOk) {
      lu_drop_factor(lu);
      return rc == kSingular ? 1 : 2;
    }
    rc = lu_transpose(m, m, lu->pivRows, lu->pivCols, &f);
    if (rc == kOk) rc = lu_transpose(m, m, lu->multCols, lu->multRows, &f);
    if (rc == kFileFull) continue;
    if (rc != kOk) {
      lu_drop_factor(lu);
      return 2;
    }
    break;
  }
  lu_close_cycle(lu, cycleUpdates);
  lu->status = LU_STATUS_FACTORED;
  return 0;
}
