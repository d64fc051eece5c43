// The work-array block memory manager.
//
// Every fragment of model data lives in one array of 4-byte words (the work
// array of the current run), divided into numbered blocks. A block is known
// only by its number, held in a block handle (0 = no block); its position
// changes whenever any block is allocated, grown or compacted, so code reaches
// block contents through the views below, which re-read the block's first word
// from the table on every access. Raw pointers into a block (data()) are valid
// only until the next call that may allocate.
//
// The routines take their arguments in the order of the engine's routines of
// the same name (the context record replaced by its BlockTable), so that the
// exported by-reference entries are one-line wrappers. Internal faults (a
// handle that names no live block) throw telvar::InternalError.
#ifndef TELVAR_BLKMEM_H
#define TELVAR_BLKMEM_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "shell/tlverror.h"

namespace telvar {

// Block numbers 1 and 2 are the start and end sentinels; 3..480 are handles.
inline constexpr int32_t kMaxBlocks = 480;
inline constexpr int32_t kStartSentinel = 1;
inline constexpr int32_t kEndSentinel = 2;
inline constexpr int32_t kUsableBlocks = kMaxBlocks - 2;  // 478

// Element types of a request.
inline constexpr int32_t kTypeChar = 1;    // 1 byte
inline constexpr int32_t kTypeInt = 2;     // 4 bytes, the word type
inline constexpr int32_t kTypeShort = 3;   // 2 bytes (not requested by the engine)
inline constexpr int32_t kTypeReal = 6;    // 8 bytes
inline constexpr int32_t kTypeName = 7;    // 8-byte unit; one 32-character name is 4 units
inline constexpr int32_t kNameUnits = 4;   // units per name
inline constexpr int32_t kNameLength = 32; // characters per name

// Statuses of GETBLK / SETBLK.
inline constexpr int32_t kBlkDone = 0;
inline constexpr int32_t kBlkPartial = 1;   // less memory free than asked; the block holds all of it
inline constexpr int32_t kBlkNone = 2;      // no memory at all; nothing changed
inline constexpr int32_t kBlkNoNumber = 3;  // all 478 block numbers in use

// The block table, a part of the engine context record. All fields are
// 4-byte integers in this order; arrays are indexed by block number minus 1
// (use the accessors below for 1-based access).
struct BlockTable {
  int32_t blockStart[kMaxBlocks];   // first word of block k; 0 while k is free
  int32_t totalWords;               // words of the work array (even after intmem)
  int32_t lowFreeWords;             // smallest freeWords since intmem
  int32_t freeWords;                // words that belong to no block
  int32_t wordsMoved;               // words copied by compaction and relocation
  int32_t blockLength[kMaxBlocks];  // length of block k in words (0 while free)
  int32_t blockNext[kMaxBlocks];    // next block in address order / next free number
  int32_t blockPrev[kMaxBlocks];    // previous block in address order / previous free number
  int32_t freeNumberHead;           // first free block number (0 when none)
  int32_t firstBlock;               // first block in address order (always 1)
  int32_t maxBlocks;                // 480, set when the context record is initialised
  int32_t isCompact;                // 1 while every free word lies at the end
  int32_t lowFreeNumbers;           // smallest freeNumberCount since intmem
  int32_t compactCount;             // compactions since intmem
  int32_t blocksMoved;              // block moves since intmem
  int32_t freeNumberCount;          // free block numbers

  int32_t &start(int32_t b) { return blockStart[b - 1]; }
  int32_t start(int32_t b) const { return blockStart[b - 1]; }
  int32_t &length(int32_t b) { return blockLength[b - 1]; }
  int32_t length(int32_t b) const { return blockLength[b - 1]; }
  int32_t &next(int32_t b) { return blockNext[b - 1]; }
  int32_t next(int32_t b) const { return blockNext[b - 1]; }
  int32_t &prev(int32_t b) { return blockPrev[b - 1]; }
  int32_t prev(int32_t b) const { return blockPrev[b - 1]; }
};

// Size in bytes of an element type (1..7); other types are an internal fault.
int32_t elementSize(int32_t type);

// Sets the fixed fields once for a new context record (maxBlocks = 480).
void blkinit(BlockTable &t);

// The manager's part of INTMEM: sentinels, free numbers and counters. The
// caller has stored the work array's size in totalWords; it is rounded down
// to an even number here. Model handles of the context record are the
// caller's to clear.
void intmem(BlockTable &t);

// New block of count elements of the given type (count in/out, rounded up to
// whole 8-byte units). status 0, 1 (count reduced), 2 (no memory), 3 (no
// number). work is the work array (word w at work[w - 1]).
void getblk(int32_t type, int32_t &count, int32_t *work, BlockTable &t, int32_t &handle,
            int32_t &status);

// The one entry users call: handle 0 -> getblk; count < 1 -> rlsblk; else
// resize, keeping the contents. Throws InternalError("SETBLK") for a handle
// that names no live block.
void setblk(int32_t type, int32_t &count, int32_t *work, BlockTable &t, int32_t &handle,
            int32_t &status);

// Releases the block and sets the handle to 0; a handle of 0 or less does
// nothing. Throws InternalError("RLSBLK") for a handle that names no live block.
void rlsblk(BlockTable &t, int32_t &handle);

// Moves every block down over the gaps (nothing while isCompact is 1).
void cmpact(int32_t *work, BlockTable &t);

// Copy n words in increasing / decreasing position order (1-based words).
void movblk(int32_t *work, int32_t firstTarget, int32_t firstSource, int32_t n);
void movbdn(int32_t *work, int32_t lastTarget, int32_t lastSource, int32_t n);

// Target becomes a copy of the source block; status 1 and target 0 when the
// target cannot be sized. A source of 0 does nothing.
void cloneb(int32_t *work, BlockTable &t, int32_t source, int32_t &target, int32_t &status);

// Logical (-1 true, 0 false): both handles nonzero, equal lengths, equal words.
int32_t compb(const int32_t *work, const BlockTable &t, int32_t a, int32_t b);

// n becomes 2n, or 2147483640 when n is more than half of it.
void idoub(int32_t &n);

// The 4-byte element at a 1-based position.
void rget(const int32_t *array, int32_t position, int32_t &value);

// The manager's part of RECOVR: releases every listed handle of the model
// (the caller adds its own non-block state).
void recovr(BlockTable &t, std::span<int32_t *const> handles);
inline void recovr(BlockTable &t, std::initializer_list<int32_t *> handles) {
  recovr(t, std::span<int32_t *const>(handles.begin(), handles.size()));
}

// One array of a family of parallel arrays: its element type, the elements
// per entry (nameUnits for a name block, else 1) and its handle.
struct FamilyArray {
  int32_t type;
  int32_t unitsPerEntry;
  int32_t *handle;
};

// Resizes every array of a family to `entries` entries in turn with setblk;
// status is that of the first resize that fails (> 0), else 0. The caller
// updates its capacity field only on status 0.
void growFamily(int32_t *work, BlockTable &t, std::span<const FamilyArray> family,
                int32_t entries, int32_t &status);

// ---- C-heap blocks (outside the work array) ----
// address 0: allocate; else resize keeping the contents. 0, or 1 on failure
// (the variable keeps its old address).
int32_t cresizemem(void *&address, std::size_t bytes);
void cfreemem(void *&address);
// Count rounded up to a multiple of 32 elements (written back); status 1 and
// count 0 when the memory cannot be had.
void setblkcm(int32_t type, int32_t &count, void *&address, int32_t &status);
void rlsblkcm(void *&address);

// ---- Element accessors, 1-based positions; the H forms take a variable that
// holds the array's address ----
inline void GETBYTE(const void *array, int32_t pos, char &v) {
  std::memcpy(&v, static_cast<const char *>(array) + (pos - 1), 1);
}
inline void PUTBYTE(void *array, int32_t pos, char v) {
  std::memcpy(static_cast<char *>(array) + (pos - 1), &v, 1);
}
inline void GETINT(const void *array, int32_t pos, int32_t &v) {
  std::memcpy(&v, static_cast<const char *>(array) + 4 * std::ptrdiff_t(pos - 1), 4);
}
inline void PUTINT(void *array, int32_t pos, int32_t v) {
  std::memcpy(static_cast<char *>(array) + 4 * std::ptrdiff_t(pos - 1), &v, 4);
}
inline void GETDBL(const void *array, int32_t pos, double &v) {
  std::memcpy(&v, static_cast<const char *>(array) + 8 * std::ptrdiff_t(pos - 1), 8);
}
inline void PUTDBL(void *array, int32_t pos, double v) {
  std::memcpy(static_cast<char *>(array) + 8 * std::ptrdiff_t(pos - 1), &v, 8);
}
inline void GETBYTEH(void *const &address, int32_t pos, char &v) { GETBYTE(address, pos, v); }
inline void PUTBYTEH(void *const &address, int32_t pos, char v) { PUTBYTE(address, pos, v); }
inline void GETINTH(void *const &address, int32_t pos, int32_t &v) { GETINT(address, pos, v); }
inline void PUTINTH(void *const &address, int32_t pos, int32_t v) { PUTINT(address, pos, v); }
inline void GETDBLH(void *const &address, int32_t pos, double &v) { GETDBL(address, pos, v); }
inline void PUTDBLH(void *const &address, int32_t pos, double v) { PUTDBL(address, pos, v); }

// ---- Typed views of a work-array block ----
// A view holds the table, the work array and a reference to the handle
// variable; every access re-reads the handle and the block's start, so a
// view stays correct across allocations. Positions are 1-based. Element i of
// a block starts at byte (start - 1) * 4 + (i - 1) * sizeof(T).
template <class T>
class BlockView {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8);

 public:
  BlockView(int32_t *work, const BlockTable &t, const int32_t &handle)
      : work_(work), table_(&t), handle_(&handle) {}

  // Address of element 1: valid until the next call that may allocate.
  T *data() const {
    const int32_t b = *handle_;
    if (b < 1 || b > kMaxBlocks || table_->start(b) < 1) throw InternalError("BLOCK");
    return reinterpret_cast<T *>(work_ + (table_->start(b) - 1));
  }
  // Elements the block holds.
  int32_t size() const {
    const int32_t b = *handle_;
    if (b < 1 || b > kMaxBlocks) return 0;
    return static_cast<int32_t>(int64_t(table_->length(b)) * 4 / int64_t(sizeof(T)));
  }
  T get(int32_t i) const {
    T v;
    std::memcpy(&v, reinterpret_cast<const char *>(data()) + sizeof(T) * std::ptrdiff_t(i - 1),
                sizeof(T));
    return v;
  }
  void put(int32_t i, T v) const {
    std::memcpy(reinterpret_cast<char *>(data()) + sizeof(T) * std::ptrdiff_t(i - 1), &v,
                sizeof(T));
  }

 private:
  int32_t *work_;
  const BlockTable *table_;
  const int32_t *handle_;
};

using CharBlock = BlockView<char>;
using IntBlock = BlockView<int32_t>;
using RealBlock = BlockView<double>;

// A block of type-7 elements seen as 32-character names (name i is units
// 4(i-1)+1 .. 4i).
class NameBlock {
 public:
  NameBlock(int32_t *work, const BlockTable &t, const int32_t &handle)
      : chars_(work, t, handle) {}
  int32_t size() const { return chars_.size() / kNameLength; }
  // Valid until the next call that may allocate.
  std::string_view view(int32_t i) const {
    return std::string_view(chars_.data() + std::ptrdiff_t(i - 1) * kNameLength, kNameLength);
  }
  std::string get(int32_t i) const { return std::string(view(i)); }
  // Stores the text blank-padded (cut) to 32 characters.
  void put(int32_t i, std::string_view text) const {
    char *p = chars_.data() + std::ptrdiff_t(i - 1) * kNameLength;
    const std::size_t n = text.size() < std::size_t(kNameLength) ? text.size() : kNameLength;
    std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', kNameLength - n);
  }

 private:
  BlockView<char> chars_;
};

// ---- The MEM report ----
struct MemFigures {
  int64_t totalBytes;      // 4 x totalWords
  int64_t peakBytes;       // 4 x (totalWords - lowFreeWords)
  int64_t currentBytes;    // 4 x (totalWords - freeWords)
  int32_t totalHandles;    // maxBlocks
  int32_t peakHandles;     // maxBlocks - lowFreeNumbers
  int32_t currentHandles;  // maxBlocks - freeNumberCount
  int64_t bytesMoved;      // 4 x wordsMoved
  int32_t blocksMoved;
  int32_t compactCount;
  double fragmentation;    // 0 when nothing is free, else 1 - (free words behind the last block - 1) / freeWords
};
MemFigures memFigures(const BlockTable &t);

// The fifteen lines of the MEM report; blank lines are empty strings, every
// value line is 46 characters wide.
inline constexpr int kMemReportLines = 15;
void memReportLines(const BlockTable &t, std::string (&lines)[kMemReportLines]);

}  // namespace telvar

#endif
