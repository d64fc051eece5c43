// Sparse LU factorization of the simplex basis: right-looking elimination
// inside the LU file, singletons first, then Markowitz pivots under a
// threshold, chosen from a stability-sorted candidate list that one search
// fills for several pivots.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "lu_factor.h"

namespace {

constexpr int32_t kNone = -1;

// An element of the active submatrix takes four slots of the file. The
// fields every walk reads lie together in idx: its row, its column and its
// value (two words, the double's bytes). The slot's val word holds the
// bookkeeping a walk touches only when it drops the element: the number of
// lists that still name it (its row's and its column's line and the
// candidate list) and the next free element while it is free. So a walk
// fetches one record per element, not one from each array. A deleted
// element has row -1; it returns to the free list when the last list naming
// it has dropped it. So a candidate that was deleted is seen as deleted by
// the candidate walk, never as a fill-in element that took over its slots.
constexpr int32_t kElemSlots = 4;

// Every row and every column lists its elements in an array of element
// numbers in the line file, oldest first, and is read newest first
// (the order of a list that takes new elements at its head). A walk drops
// the deleted elements it meets by moving the live ones up to the end, so
// the array's start advances; an array that is full moves to the line
// file's free space with twice its room. Reading a line touches its array in sequence,
// and the element records it names can be fetched side by side, where a
// linked list would wait for every link before the next.
constexpr int32_t kLineSlack = 4;

// Full Markowitz searches for one pivot before the search stops lowering its
// best merit.
constexpr int kSearchesBeforeRelax = 10;

// Stability classes of the candidate list beyond this share the last class.
constexpr int kMaxClasses = 64;

constexpr int kOk = 0;
constexpr int kSingular = 1;
constexpr int kNoScratch = 2;
constexpr int kFileFull = 4;
constexpr int kLinesFull = 5;

template <typename T>
T* take(LuBlock* block, int32_t count) {
  return static_cast<T*>(lu_scratch_take(static_cast<int64_t>(count) * sizeof(T), block));
}

// Rows and columns are kept in doubly linked lists by their stored count,
// one list per count; the rows' and the columns' lists work alike.
void bucket_insert(int32_t* bucket, int32_t* prev, int32_t* next, const int32_t* count,
                   int32_t x) {
  const int32_t k = count[x];
  const int32_t head = bucket[k];
  prev[x] = kNone;
  next[x] = head;
  if (head != kNone) prev[head] = x;
  bucket[k] = x;
}

void bucket_remove(int32_t* bucket, int32_t* prev, int32_t* next, const int32_t* count,
                   int32_t x) {
  const int32_t p = prev[x];
  const int32_t n = next[x];
  if (p != kNone) {
    next[p] = n;
  } else {
    bucket[count[x]] = n;
  }
  if (n != kNone) prev[n] = p;
}

class Elimination {
 public:
  Elimination(int32_t m, LuFile* file, LuLineFile* lines, LuVec* pivRows, LuVec* multCols,
              int32_t* rowSeq, int32_t* colSeq, double dropTol, int32_t ratRange)
      : m_(m),
        file_(file),
        idx_(file->idx),
        val_(file->val),
        lines_(lines),
        lineIdx_(lines->idx),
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
  double Value(int32_t e) const {
    double v;
    std::memcpy(&v, idx_ + e + 2, sizeof v);
    return v;
  }
  void SetValue(int32_t e, double v) { std::memcpy(idx_ + e + 2, &v, sizeof v); }
  // The two bookkeeping words in the element's val slot.
  int32_t Refs(int32_t e) const { return AuxWord(e, 0); }
  void SetRefs(int32_t e, int32_t refs) { SetAuxWord(e, 0, refs); }
  int32_t NextFree(int32_t e) const { return AuxWord(e, 1); }
  void SetNextFree(int32_t e, int32_t next) { SetAuxWord(e, 1, next); }
  int32_t AuxWord(int32_t e, int word) const {
    int32_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(val_ + e) + word * sizeof w,
                sizeof w);
    return w;
  }
  void SetAuxWord(int32_t e, int word, int32_t w) {
    std::memcpy(reinterpret_cast<unsigned char*>(val_ + e) + word * sizeof w, &w, sizeof w);
  }
  bool Live(int32_t e) const { return idx_[e] >= 0; }

  // Deletion marks the element; the lines drop it when they are walked.
  void Kill(int32_t e) { idx_[e] = -1; }
  // One line no longer lists e.
  void Unref(int32_t e) {
    const int32_t refs = Refs(e) - 1;
    SetRefs(e, refs);
    if (refs == 0) {
      SetNextFree(e, freeHead_);
      freeHead_ = e;
    }
  }

  // Lines: rows 0..m-1, then columns.
  int32_t RowLine(int32_t i) const { return i; }
  int32_t ColLine(int32_t j) const { return m_ + j; }
  // The element at place t of a line, counted from its newest.
  int32_t& At(int32_t line, int32_t t) {
    return lineIdx_[lineStart_[line] + lineLen_[line] - 1 - t];
  }
  bool NewLine(int32_t line, int32_t cap);
  bool Append(int32_t line, int32_t e);
  // Walks a line newest first: drops the deleted elements, calls f on each
  // live one and drops it too when f answers false.
  template <typename F>
  void Walk(int32_t line, F f);
  // Every element of the line loses the line's reference; the line empties.
  void Abandon(int32_t line);

  bool CarvePool(int64_t count);
  int32_t NewElement(int32_t i, int32_t j, double v);

  void DropDeadInRow(int32_t i);
  double DropDeadInCol(int32_t j);  // returns the largest magnitude left
  void RecomputeColMax(int32_t j) { colMax_[j] = DropDeadInCol(j); }
  int32_t NextStamp();

  void RowBucketInsert(int32_t i) { bucket_insert(rowBucket_, rowPrev_, rowNext_, rowCount_, i); }
  void RowBucketRemove(int32_t i) { bucket_remove(rowBucket_, rowPrev_, rowNext_, rowCount_, i); }
  void ColBucketInsert(int32_t j) { bucket_insert(colBucket_, colPrev_, colNext_, colCount_, j); }
  void ColBucketRemove(int32_t j) { bucket_remove(colBucket_, colPrev_, colNext_, colCount_, j); }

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
  LuLineFile* lines_;
  int32_t* lineIdx_;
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
  // By line (rows, then columns): start of its array, its entries, its room.
  int32_t* lineStart_ = nullptr;
  int32_t* lineLen_ = nullptr;
  int32_t* lineCap_ = nullptr;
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

 bool linesFull_ = false;  // why the last NewElement failed
  int32_t freeHead_ = kNone;
  int32_t bottom_ = 0;       // next slot of the pivot rows
  int32_t bottomLimit_ = 0;  // P: the pivot rows' region ends here
  int32_t pivots_ = 0;
  int64_t ops_ = 0;
  int64_t links_ = 0;  // line entries walked (searches, eliminations, dropping deleted ones)

  // Candidate list of the last Markowitz search, kept across pivots.
  int32_t candCount_ = 0;
  int32_t candCursor_ = 0;
  int32_t listed_ = 0;  // entries of sorted_ that hold a reference to their element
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
  lineStart_ = take<int32_t>(block, 2 * m_);
  lineLen_ = take<int32_t>(block, 2 * m_);
  lineCap_ = take<int32_t>(block, 2 * m_);
  marker_ = take<int32_t>(block, m_);
  cand_ = take<int32_t>(block, m_);
  sorted_ = take<int32_t>(block, m_);
  seen_ = take<int32_t>(block, m_);
  walkBuf_ = take<int32_t>(block, m_);
  return rowCount_ && colCount_ && colMax_ && rowBucket_ && colBucket_ && rowPrev_ && rowNext_ &&
         colPrev_ && colNext_ && lineStart_ && lineLen_ && lineCap_ && marker_ && cand_ &&
         sorted_ && seen_ && walkBuf_;
}

bool Elimination::NewLine(int32_t line, int32_t cap) {
  if (static_cast<int64_t>(lines_->cap) - lines_->used < cap) return false;
  lineStart_[line] = lines_->used;
  lineLen_[line] = 0;
  lineCap_[line] = cap;
  lines_->used += cap;
  return true;
}

bool Elimination::Append(int32_t line, int32_t e) {
  int32_t len = lineLen_[line];
  if (len == lineCap_[line]) {
    const int64_t cap = 2 * static_cast<int64_t>(len) + kLineSlack;
    if (static_cast<int64_t>(lines_->cap) - lines_->used < cap) return false;
    const int32_t from = lineStart_[line];
    const int32_t to = lines_->used;
    if (len > 0) {
      std::memcpy(lineIdx_ + to, lineIdx_ + from, sizeof(int32_t) * static_cast<size_t>(len));
    }
    lineStart_[line] = to;
    lineCap_[line] = static_cast<int32_t>(cap);
    lines_->used = static_cast<int32_t>(to + cap);
  }
  lineIdx_[lineStart_[line] + len] = e;
  lineLen_[line] = len + 1;
  return true;
}

template <typename F>
void Elimination::Walk(int32_t line, F f) {
  const int32_t start = lineStart_[line];
  const int32_t len = lineLen_[line];
  int32_t keep = len;  // the kept elements gather at [start + keep, start + len)
  links_ += len;
  for (int32_t t = len - 1; t >= 0; --t) {
    const int32_t e = lineIdx_[start + t];
    if (!Live(e) || !f(e)) {
      Unref(e);
      continue;
    }
    // Until the first element is dropped, each stays where it is.
    if (--keep != t) lineIdx_[start + keep] = e;
  }
  lineStart_[line] = start + keep;
  lineLen_[line] = len - keep;
  lineCap_[line] -= keep;
}

void Elimination::Abandon(int32_t line) {
  const int32_t start = lineStart_[line];
  links_ += lineLen_[line];
  for (int32_t t = lineLen_[line] - 1; t >= 0; --t) Unref(lineIdx_[start + t]);
  lineLen_[line] = 0;
}

bool Elimination::CarvePool(int64_t count) {
  if (kElemSlots * count >= static_cast<int64_t>(file_->top) - file_->used) return false;
  const int32_t base = file_->used;
  // Chain back to front so that the pool hands out its elements in order.
  for (int64_t t = count - 1; t >= 0; --t) {
    const int32_t e = static_cast<int32_t>(base + kElemSlots * t);
    idx_[e] = -1;
    idx_[e + 1] = 0;
    SetValue(e, 0.0);
    SetRefs(e, 0);
    SetNextFree(e, freeHead_);
    freeHead_ = e;
  }
  file_->used = static_cast<int32_t>(base + kElemSlots * count);
  return true;
}

// kNone when the file (linesFull_ false) or the line file (true) is full.
int32_t Elimination::NewElement(int32_t i, int32_t j, double v) {
  if (freeHead_ == kNone && !CarvePool(m_)) {
    linesFull_ = false;
    return kNone;
  }
  const int32_t e = freeHead_;
  freeHead_ = NextFree(e);
  Row(e) = i;
  Col(e) = j;
  SetRefs(e, 2);
  SetValue(e, v);
  if (!Append(RowLine(i), e) || !Append(ColLine(j), e)) {
    linesFull_ = true;
    return kNone;
  }
  return e;
}

void Elimination::DropDeadInRow(int32_t i) {
  Walk(RowLine(i), [](int32_t) { return true; });
}

double Elimination::DropDeadInCol(int32_t j) {
  double largest = 0.0;
  Walk(ColLine(j), [&](int32_t e) {
    largest = std::max(largest, std::fabs(Value(e)));
    return true;
  });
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
  std::fill(marker_, marker_ + m_, kNone);
  std::fill(seen_, seen_ + m_, kNone);
  for (int32_t j = 0; j < m_; ++j) {
    const SpxMatVec& v = cols->vec[basisHead[j]];
    for (int32_t k = 0; k < v.count; ++k) {
      const int32_t i = v.index[k];
      // A row listed twice in one column is no basis column.
      if (marker_[i] == j) return kSingular;
      marker_[i] = j;
      ++rowCount_[i];
    }
  }
  std::fill(marker_, marker_ + m_, kNone);
  for (int32_t i = 0; i < m_; ++i) {
    if (!NewLine(RowLine(i), rowCount_[i] + 1 + kLineSlack)) return kLinesFull;
  }
  for (int32_t j = 0; j < m_; ++j) {
    const SpxMatVec& v = cols->vec[basisHead[j]];
    if (!NewLine(ColLine(j), v.count + kLineSlack)) return kLinesFull;
    colCount_[j] = v.count - 1;
    colMax_[j] = 0.0;
    for (int32_t k = 0; k < v.count; ++k) {
      if (NewElement(v.index[k], j, v.value[k]) == kNone) {
        return linesFull_ ? kLinesFull : kFileFull;
      }
      colMax_[j] = std::max(colMax_[j], std::fabs(v.value[k]));
    }
  }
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
  const int32_t e = At(ColLine(c), 0);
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
  Abandon(ColLine(c));
  const int32_t rowLine = RowLine(r);
  for (int32_t t = 0; t < lineLen_[rowLine]; ++t) {
    ++links_;
    const int32_t f = At(rowLine, t);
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
  Abandon(rowLine);
  pivRows_[r] = {at - start, start};
  rowCount_[r] = -1;
  colCount_[c] = -1;
  Record(r, c);
  return kOk;
}

int Elimination::RowSingleton(int32_t r) {
  DropDeadInRow(r);
  const int32_t e = At(RowLine(r), 0);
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
  const int32_t colLine = ColLine(c);
  for (int32_t t = 0; t < lineLen_[colLine]; ++t) {
    ++links_;
    const int32_t f = At(colLine, t);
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
  Abandon(colLine);
  Abandon(RowLine(r));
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
  for (int32_t t = 0; t < listed_; ++t) Unref(sorted_[t]);
  listed_ = 0;
  candCount_ = 0;
  for (int32_t k = 1; k < m_; ++k) {
    const int64_t kk = static_cast<int64_t>(k) * k;
    if (best_ < kk) break;
    for (int32_t c = colBucket_[k]; c != kNone; c = colNext_[c]) {
      // One walk of the line drops its deleted elements and weighs the live
      // ones; where the largest magnitude is not known, the walk gathers
      // them and learns it, and they are weighed after.
      int32_t pick = kNone;
      double pickRatio = 0.0;
      const double known = colMax_[c];
      if (known != 0.0) {
        // The maximum is known: the walk weighs each element as it goes.
        Walk(ColLine(c), [&](int32_t e) {
          const double a = std::fabs(Value(e));
          if (!(thresholdScale_ * a > known)) return true;
          const int64_t merit = static_cast<int64_t>(rowCount_[Row(e)]) * k;
          ConsiderPick(e, merit, a / known, s, &pick, &pickRatio);
          return true;
        });
        if (pick != kNone) AppendCandidate(pick);
        continue;
      }
      double largest = 0.0;
      int32_t live = 0;
      Walk(ColLine(c), [&](int32_t e) {
        walkBuf_[live++] = e;
        largest = std::max(largest, std::fabs(Value(e)));
        return true;
      });
      colMax_[c] = largest;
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
    // While the search lowers its best merit, the row scan can find
    // nothing: an element of a row of count k in a column of count j < k
    // was met in the column scan of bucket j with the same merit j * k and
    // the same threshold test, and had it passed, best would be at most
    // j * k < k^2 and the search would have stopped before this row scan.
    if (s < kSearchesBeforeRelax) continue;
    for (int32_t r = rowBucket_[k]; r != kNone; r = rowNext_[r]) {
      int32_t pick = kNone;
      double pickRatio = 0.0;
      Walk(RowLine(r), [&](int32_t e) {
        const int32_t j = Col(e);
        // Columns with at least as many entries as the row are left to the
        // column scans; their maximum is not needed here. (A maximum is exact
        // whenever it is known, so learning it later gives the same value.)
        if (colCount_[j] >= k) return true;
        if (colMax_[j] == 0.0) RecomputeColMax(j);
        const double a = std::fabs(Value(e));
        if (!Passes(a, j)) return true;
        const int64_t merit = static_cast<int64_t>(colCount_[j]) * k;
        ConsiderPick(e, merit, a / colMax_[j], s, &pick, &pickRatio);
        return true;
      });
      if (pick != kNone) AppendCandidate(pick);
    }
  }
  SortCandidates();
  candCursor_ = 0;
  searchBest_ = best_;
  haveList_ = true;
}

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
    SetRefs(sorted_[t], Refs(sorted_[t]) + 1);
  }
  listed_ = candCount_;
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
  const int32_t pivLine = RowLine(r);
  for (int32_t t = 0; t < lineLen_[pivLine]; ++t) {
    ++links_;
    const int32_t e = At(pivLine, t);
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
  Abandon(pivLine);
  pivRows_[r] = {end - start, start};
  for (int32_t s = start + 1; s < end; ++s) marker_[idx_[s]] = s;

  int32_t mstart;
  if (!TakeTop(colCount_[c] + 1, &mstart)) return kFileFull;
  idx_[mstart] = r;
  val_[mstart] = 1.0;
  int32_t mend = mstart + 1;
  // The pivot column is read newest first; nothing is added to it (its
  // column leaves the active submatrix), so its array stays in place.
  const int32_t colLine = ColLine(c);
  const int32_t colStart = lineStart_[colLine];
  for (int32_t t = lineLen_[colLine] - 1; t >= 0; --t) {
    ++links_;
    const int32_t e = lineIdx_[colStart + t];
    if (!Live(e)) {
      Unref(e);
      continue;
    }
    const int32_t i = Row(e);
    const double l = Value(e) / a;
    idx_[mend] = i;
    val_[mend] = l;
    ++mend;
    Kill(e);
    Unref(e);  // the column's line goes away with the column
    RowBucketRemove(i);
    --rowCount_[i];

    // One walk of row i updates the elements in the pivot row's columns
    // (marker_ holds their slots in the pivot row) and drops the deleted
    // ones; the pivot row's entries it did not meet are the fill-in.
    const int32_t stamp = NextStamp();
    int32_t met = 0;  // elements of row i in the pivot row's columns
    Walk(RowLine(i), [&](int32_t f) {
      const int32_t cj = Col(f);
      const int32_t s = marker_[cj];
      if (s == kNone) return true;
      seen_[cj] = stamp;
      ++met;
      const double updated = Value(f) + -l * val_[s];
      SetValue(f, updated);
      if (std::fabs(updated) >= dropTol_) return true;
      Kill(f);
      --rowCount_[i];
      --colCount_[cj];
      return false;
    });
    ops_ += met;
    // Where row i met every column of the pivot row there is no fill-in
    // (the common case once the active submatrix has gone dense).
    for (int32_t s = start + 1; met < end - start - 1 && s < end; ++s) {
      const int32_t cj = idx_[s];
      if (seen_[cj] == stamp) continue;
      const double delta = -l * val_[s];
      ++ops_;
      if (std::fabs(delta) >= dropTol_) {
        if (NewElement(i, cj, delta) == kNone) return linesFull_ ? kLinesFull : kFileFull;
        ++rowCount_[i];
        ++colCount_[cj];
      }
    }
    if (rowCount_[i] < 0) return kSingular;
    RowBucketInsert(i);
  }
  lineLen_[colLine] = 0;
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
  const int32_t colLine = ColLine(c);
  for (int32_t t = 0; t < lineLen_[colLine]; ++t) {
    ++links_;
    const int32_t e = At(colLine, t);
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
  Abandon(colLine);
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
  // The pivot row is read newest first; nothing is added to it, so its
  // array stays in place.
  const int32_t rowLine = RowLine(r);
  const int32_t rowStart = lineStart_[rowLine];
  for (int32_t t = lineLen_[rowLine] - 1; t >= 0; --t) {
    ++links_;
    const int32_t e = lineIdx_[rowStart + t];
    if (!Live(e)) {
      Unref(e);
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
    Unref(e);  // the row's line goes away with the row

    // One walk of column cj updates the elements in the multiplier
    // column's rows (marker_ holds their slots), drops the deleted ones and
    // learns the exact maximum; the rows it did not meet get the fill-in.
    const int32_t stamp = NextStamp();
    double largest = 0.0;
    int32_t met = 0;  // elements of column cj in the multiplier column's rows
    Walk(ColLine(cj), [&](int32_t f) {
      const int32_t i = Row(f);
      const int32_t s = marker_[i];
      if (s != kNone) {
        seen_[i] = stamp;
        ++met;
        SetValue(f, Value(f) + -val_[s] * u);
        if (std::fabs(Value(f)) < dropTol_) {
          Kill(f);
          --rowCount_[i];
          --colCount_[cj];
          return false;
        }
      }
      largest = std::max(largest, std::fabs(Value(f)));
      return true;
    });
    ops_ += met;
    for (int32_t s = mstart + 1; met < mend - mstart - 1 && s < mend; ++s) {
      const int32_t i = idx_[s];
      if (seen_[i] == stamp) continue;
      const double delta = -val_[s] * u;
      ++ops_;
      if (std::fabs(delta) >= dropTol_) {
        if (NewElement(i, cj, delta) == kNone) return linesFull_ ? kLinesFull : kFileFull;
        ++rowCount_[i];
        ++colCount_[cj];
        largest = std::max(largest, std::fabs(delta));
      }
    }
    colMax_[cj] = largest;
    if (colCount_[cj] < 0) return kSingular;
    ColBucketInsert(cj);
  }
  lineLen_[rowLine] = 0;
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

// Gives the line file room for at least `cap` entries (its contents are
// lost); false when the memory cannot be had or the size is beyond reach.
bool grow_lines(LuLineFile* lines, int64_t cap) {
  cap = std::max<int64_t>(cap, 64);
  if (cap > LU_FILE_MAX_CAP) return false;
  int32_t* fresh = nullptr;
  if (mem_malloc(&fresh, cap) != 0) return false;
  mem_release(&lines->idx);
  lines->idx = fresh;
  lines->cap = static_cast<int32_t>(cap);
  lines->used = 0;
  return true;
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
                   LuFile* file, LuLineFile* lines, LuBlock* scratch, double dropTol,
                   int32_t ratRange, int64_t* ops, int64_t* links) {
  if (m == 0) {
    file->used = 0;
    return kOk;
  }
  lines->used = 0;
  Elimination elim(m, file, lines, pivRows, multCols, pivotRowSeq, pivotColSeq, dropTol,
                   ratRange);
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

  // The line file starts with room for every element twice over (its row's
  // and its column's array) and as much again for the fill-in.
  int64_t z = 0;
  for (int32_t p = 0; p < m; ++p) z += cols->vec[basisHead[p]].count;
  if (lu->lines.cap < 4 * z + 2 * static_cast<int64_t>(m) * (kLineSlack + 1) &&
      !grow_lines(&lu->lines, 4 * z + 2 * static_cast<int64_t>(m) * (kLineSlack + 1))) {
    lu_drop_factor(lu);
    return 2;
  }

  LuFile& f = lu->file;
  for (;;) {
    f.used = 0;
    f.top = f.cap - 1;
    lu->scratch.handed = 0;
    int rc = lu_factor_core(m, lu->n, cols, basisHead, lu->pivRows, lu->multCols, lu->pivotRowSeq,
                            lu->pivotColSeq, &f, &lu->lines, &lu->scratch, lu->dropTol,
                            lu->ratRange, &lu->factorOps, &lu->factorLinks);
    while (rc == kFileFull || rc == kLinesFull) {
      if (rc == kFileFull) {
        const int64_t doubled = std::max<int64_t>(2 * static_cast<int64_t>(f.cap), f.cap + 64);
        if (lu_file_grow(&f, doubled) != 0) {
          lu_drop_factor(lu);
          return 2;
        }
      } else if (!grow_lines(&lu->lines, 2 * static_cast<int64_t>(lu->lines.cap))) {
        lu_drop_factor(lu);
        return 2;
      }
      f.used = 0;
      f.top = f.cap - 1;
      lu->scratch.handed = 0;
      rc = lu_factor_core(m, lu->n, cols, basisHead, lu->pivRows, lu->multCols, lu->pivotRowSeq,
                          lu->pivotColSeq, &f, &lu->lines, &lu->scratch, lu->dropTol,
                          lu->ratRange, &lu->factorOps, &lu->factorLinks);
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
  ++lu->factorRuns;
  return 0;
}
