// Debugging allocator. Each heap block is laid out as
//
//   offset 0        i32  -size
//   offset 4        i32  ~block number
//   offset 8        len + 8 bytes for the caller (the address handed out)
//   offset len + 16 i32  -1          end guard
//   offset len + 20 i32  -size       end guard
//   offset len + 24 16 spare bytes
//
// with len the caller's size rounded down to a multiple of 8, so the heap
// block is len + 40 bytes. A process-wide table keyed by block number holds
// address, size, line and a copy of the source-file text of every live block;
// every realloc, free, leak check and scan verifies the block's header and end
// guards against it. The table serves one thread.
//
// A damaged block ends the process: the heap can no longer be trusted, and the
// hunter wants to stop at the first fault. It ends with a failing status (an
// abort, which also leaves a core for the debugger) so that a run that hit a
// fault never looks like a successful one.
#include "dbgmem.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int kInitialCapacity = 10000;
constexpr size_t kHeaderBytes = 8;
constexpr size_t kExtraBytes = 40;  // header, end guards and spare

struct DbgTable {
  int capacity = 0;
  char** blockAddr = nullptr;
  int32_t* blockSize = nullptr;
  int32_t* blockLine = nullptr;
  char** blockFile = nullptr;
  int32_t* liveList = nullptr;
  int32_t liveCount = 0;
  int32_t* freeList = nullptr;
  int32_t freeCount = 0;
  int32_t nextNumber = 0;
};

DbgTable g_table;

[[noreturn]] void table_failure() {
  std::printf("Cannot allocate memory for dbg\n");
  std::fflush(stdout);
  std::exit(1);
}

[[noreturn]] void block_fault() {
  std::fflush(stdout);
  std::abort();
}

uintptr_t addr_of(const void* p) { return reinterpret_cast<uintptr_t>(p); }

int32_t read_word(const char* block, size_t offset) {
  int32_t w;
  std::memcpy(&w, block + offset, sizeof w);
  return w;
}

void write_word(char* block, size_t offset, int32_t w) {
  std::memcpy(block + offset, &w, sizeof w);
}

// Negation without overflow on a damaged word.
int32_t negate(int32_t w) { return static_cast<int32_t>(0u - static_cast<uint32_t>(w)); }

size_t round_len(int32_t size) { return static_cast<size_t>(size) & ~static_cast<size_t>(7); }

char* copy_text(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

template <typename T>
void grow_array(T** arr, int oldCap, int newCap, bool clearNew) {
  void* p = std::realloc(*arr, static_cast<size_t>(newCap) * sizeof(T));
  if (p == nullptr) table_failure();
  *arr = static_cast<T*>(p);
  if (clearNew) {
    for (int i = oldCap; i < newCap; ++i) (*arr)[i] = T{};
  }
}

void table_setup() {
  if (g_table.capacity != 0) return;
  const int cap = kInitialCapacity;
  g_table.blockAddr = static_cast<char**>(std::calloc(cap, sizeof(char*)));
  g_table.blockSize = static_cast<int32_t*>(std::calloc(cap, sizeof(int32_t)));
  g_table.blockLine = static_cast<int32_t*>(std::calloc(cap, sizeof(int32_t)));
  g_table.blockFile = static_cast<char**>(std::calloc(cap, sizeof(char*)));
  g_table.liveList = static_cast<int32_t*>(std::calloc(cap, sizeof(int32_t)));
  g_table.freeList = static_cast<int32_t*>(std::calloc(cap, sizeof(int32_t)));
  if (g_table.blockAddr == nullptr || g_table.blockSize == nullptr ||
      g_table.blockLine == nullptr || g_table.blockFile == nullptr ||
      g_table.liveList == nullptr || g_table.freeList == nullptr) {
    table_failure();
  }
  g_table.capacity = cap;
  g_table.liveCount = 0;
  g_table.freeCount = 0;
  g_table.nextNumber = 0;
}

void table_grow() {
  const int oldCap = g_table.capacity;
  if (oldCap > std::numeric_limits<int>::max() / 2) table_failure();
  const int newCap = oldCap * 2;
  grow_array(&g_table.blockAddr, oldCap, newCap, true);
  grow_array(&g_table.blockSize, oldCap, newCap, false);
  grow_array(&g_table.blockLine, oldCap, newCap, false);
  grow_array(&g_table.blockFile, oldCap, newCap, true);
  grow_array(&g_table.liveList, oldCap, newCap, false);
  grow_array(&g_table.freeList, oldCap, newCap, false);
  g_table.capacity = newCap;
}

int32_t take_number() {
  if (g_table.freeCount > 0) return g_table.freeList[--g_table.freeCount];
  if (g_table.nextNumber == g_table.capacity) table_grow();
  return g_table.nextNumber++;
}

void write_guards(char* block, int32_t num, int32_t size) {
  const size_t len = round_len(size);
  write_word(block, 0, negate(size));
  write_word(block, 4, static_cast<int32_t>(~static_cast<uint32_t>(num)));
  write_word(block, len + 16, -1);
  write_word(block, len + 20, negate(size));
}

// The caller's byte count as the header's i32 size; 0 when it cannot be
// represented (such a request is refused like one the heap refuses).
int32_t header_size(size_t bytes) {
  if (bytes == 0 || bytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 64) {
    return 0;
  }
  return static_cast<int32_t>(bytes);
}

void* register_block(char* block, int32_t size, const char* file, int line) {
  const int32_t num = take_number();
  g_table.liveList[g_table.liveCount++] = num;
  g_table.blockAddr[num] = block;
  g_table.blockSize[num] = size;
  g_table.blockLine[num] = line;
  g_table.blockFile[num] = copy_text(file);
  write_guards(block, num, size);
  return block + kHeaderBytes;
}

bool number_in_table(int32_t num) { return num >= 0 && num < g_table.capacity; }

// Verifies the header and end guards of a block; on damage reports it under
// the operation's name (and the caller's "where" text, when given) and ends
// the process.
void check_block(char* block, const char* op, const char* where) {
  const int32_t size = negate(read_word(block, 0));
  const int32_t num = static_cast<int32_t>(~static_cast<uint32_t>(read_word(block, 4)));
  const bool inTable = number_in_table(num);
  const bool headerSound = inTable && size > 0 && g_table.blockAddr[num] == block;

  int32_t endNum = 0;
  int32_t endSize = 0;
  bool endSound = true;
  if (headerSound) {
    // The guards are read where the recorded size puts them: a damaged size
    // word must not lead the check outside the heap block.
    const size_t len = round_len(g_table.blockSize[num]);
    endNum = read_word(block, len + 16);
    endSize = negate(read_word(block, len + 20));
    endSound = endNum == -1 && endSize == size && size == g_table.blockSize[num];
  }
  if (headerSound && endSound) return;

  std::printf("\n Function call:%s ", op);
  if (where != nullptr) std::printf("\n Where:%s ", where);
  if (!inTable) {
    std::printf("\n MEM FAULT overwritten guard num=%d maxblock=%u size=%d %" PRIuPTR " ", num,
                static_cast<unsigned>(g_table.capacity), size, addr_of(block));
    if (num < 0) block_fault();
  } else if (!headerSound) {
    std::printf("\n MEM FAULT overwritten guard num=%d maxblock=%u size=%d %" PRIuPTR
                " %" PRIuPTR,
                num, static_cast<unsigned>(g_table.capacity), size, addr_of(block),
                addr_of(g_table.blockAddr[num]));
  } else {
    std::printf("\n MEM FAULT overwritten end guard num=%d maxblock=%u size=%u stored_size=%u",
                num, static_cast<unsigned>(g_table.capacity), static_cast<unsigned>(size),
                static_cast<unsigned>(g_table.blockSize[num]));
    std::printf("\n end_num=%d end_size=%d", endNum, endSize);
  }
  if (inTable) {
    if (g_table.blockFile[num] != nullptr) std::printf("\n srcfile=%s ", g_table.blockFile[num]);
    std::printf("\n lineno=%d ", g_table.blockLine[num]);
  }
  block_fault();
}

void release_block(char* block, const char* file, int line) {
  char op[512];
  std::snprintf(op, sizeof op, "free in file=%s line=%u", file != nullptr ? file : "",
                static_cast<unsigned>(line));
  check_block(block, op, nullptr);

  const int32_t num = static_cast<int32_t>(~static_cast<uint32_t>(read_word(block, 4)));
  int32_t pos = -1;
  for (int32_t i = 0; i < g_table.liveCount; ++i) {
    if (g_table.liveList[i] == num) {
      pos = i;
      break;
    }
  }
  if (pos < 0) {
    std::printf("\n Function call:%s ", "free");
    std::printf("\n MEM FAULT ptr=%" PRIuPTR " not found in list num=%d", addr_of(block), num);
  } else {
    g_table.liveList[pos] = g_table.liveList[--g_table.liveCount];
    g_table.freeList[g_table.freeCount++] = num;
  }
  std::free(block);
  std::free(g_table.blockFile[num]);
  g_table.blockFile[num] = nullptr;
  g_table.blockAddr[num] = nullptr;
}

char* block_of(void* p) { return static_cast<char*>(p) - kHeaderBytes; }

}  // namespace

void* dbgmem_malloc(size_t bytes, const char* file, int line) {
  if (bytes == 0) return nullptr;
  table_setup();
  const int32_t size = header_size(bytes);
  if (size == 0) return nullptr;
  char* block = static_cast<char*>(std::malloc(round_len(size) + kExtraBytes));
  if (block == nullptr) return nullptr;
  return register_block(block, size, file, line);
}

void* dbgmem_calloc(size_t count, size_t entry, const char* file, int line) {
  if (count == 0 || entry == 0) return nullptr;
  if (count > std::numeric_limits<size_t>::max() / entry) return nullptr;
  table_setup();
  const int32_t size = header_size(count * entry);
  if (size == 0) return nullptr;
  char* block = static_cast<char*>(std::calloc(round_len(size) + kExtraBytes, 1));
  if (block == nullptr) return nullptr;
  return register_block(block, size, file, line);
}

void* dbgmem_realloc(void* p, size_t bytes, const char* file, int line) {
  if (p == nullptr) return dbgmem_malloc(bytes, file, line);
  table_setup();
  char* block = block_of(p);
  check_block(block, "realloc", nullptr);
  if (bytes == 0) {
    release_block(block, file, line);
    return nullptr;
  }
  const int32_t size = header_size(bytes);
  if (size == 0) return nullptr;
  const int32_t num = static_cast<int32_t>(~static_cast<uint32_t>(read_word(block, 4)));
  char* moved = static_cast<char*>(std::realloc(block, round_len(size) + kExtraBytes));
  if (moved == nullptr) return nullptr;  // the old block stays registered
  g_table.blockAddr[num] = moved;
  g_table.blockSize[num] = size;
  g_table.blockLine[num] = line;
  std::free(g_table.blockFile[num]);
  g_table.blockFile[num] = copy_text(file);
  write_guards(moved, num, size);
  return moved + kHeaderBytes;
}

void dbgmem_free(void* p, const char* file, int line) {
  if (p == nullptr) return;
  table_setup();
  release_block(block_of(p), file, line);
}

void dbgmem_leak_check() {
  for (int32_t i = 0; i < g_table.liveCount; ++i) {
    const int32_t num = g_table.liveList[i];
    char* block = g_table.blockAddr[num];
    if (block == nullptr) {
      std::printf("\n NULL pointer in MEM list");
      continue;
    }
    check_block(block, "LeakCheck", nullptr);
    const char* file = g_table.blockFile[num];
    std::printf("Leaked %d bytes in pointer %p from %s::%d\n", g_table.blockSize[num],
                static_cast<void*>(block), file != nullptr ? file : "", g_table.blockLine[num]);
  }
}

int dbgmem_scan(const char* where) {
  for (int32_t i = 0; i < g_table.liveCount; ++i) {
    char* block = g_table.blockAddr[g_table.liveList[i]];
    if (block == nullptr) {
      std::printf("\n SCAN MEM NULL POINTER in list \n");
      continue;
    }
    check_block(block, "scan mem", where);
  }
  return g_table.liveCount;
}

int dbgmem_block_number(void* p) {
  if (g_table.liveCount == 0 || p == nullptr) return 0;
  return static_cast<int>(~static_cast<uint32_t>(read_word(block_of(p), 4)));
}

void dbgmem_print_block(int position) {
  if (position < 0 || position >= g_table.liveCount) return;
  const int32_t num = g_table.liveList[position];
  const char* block = g_table.blockAddr[num];
  if (block == nullptr) return;
  const char* file = g_table.blockFile[num];
  const char* shown = "";
  if (file != nullptr) {
    const char* slash = std::strrchr(file, '\\');
    shown = slash != nullptr ? slash : file;
  }
  std::printf("block=%d (0x%" PRIxPTR "), bytes=%d, lineno=%d, srcfile=%s, ibuf[0]=%d, ibuf[1]=%d\n",
              num, addr_of(block), g_table.blockSize[num], g_table.blockLine[num], shown,
              read_word(block, 0), read_word(block, 4));
}
