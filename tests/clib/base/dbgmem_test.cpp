// Debugging allocator: blocks behave as heap blocks, the table reuses and
// grows its block numbers, the leak check and the block print name the
// requester, and a damaged block stops the process with a failing status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "clib/base/dbgmem.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(DbgMem, BlocksBehaveAsHeapBlocks) {
  const int live = dbgmem_scan(nullptr);
  EXPECT_EQ(dbgmem_malloc(0, "a.cpp", 1), nullptr);
  EXPECT_EQ(dbgmem_calloc(0, 8, "a.cpp", 1), nullptr);

  auto* bytes = static_cast<unsigned char*>(dbgmem_malloc(21, "a.cpp", 10));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 21; ++i) bytes[i] = static_cast<unsigned char>(i);

  auto* zeros = static_cast<double*>(dbgmem_calloc(5, sizeof(double), "a.cpp", 11));
  ASSERT_NE(zeros, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(zeros[i], 0.0);
  EXPECT_EQ(dbgmem_scan("after calloc"), live + 2);

  // Growing keeps the contents and the block number; the guards move along.
  const int num = dbgmem_block_number(bytes);
  bytes = static_cast<unsigned char*>(dbgmem_realloc(bytes, 300, "b.cpp", 20));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(dbgmem_block_number(bytes), num);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(bytes[i], i);
  std::memset(bytes, 0x7f, 300);  // the whole new size is the caller's
  EXPECT_EQ(dbgmem_scan(nullptr), live + 2);

  // Resizing to 0 releases the block.
  EXPECT_EQ(dbgmem_realloc(bytes, 0, "b.cpp", 21), nullptr);
  EXPECT_EQ(dbgmem_scan(nullptr), live + 1);
  dbgmem_free(zeros, "a.cpp", 12);
  dbgmem_free(nullptr, "a.cpp", 13);
  EXPECT_EQ(dbgmem_scan(nullptr), live);

  // A null pointer reallocates as a new block.
  void* fresh = dbgmem_realloc(nullptr, 16, "c.cpp", 30);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(dbgmem_scan(nullptr), live + 1);
  dbgmem_free(fresh, "c.cpp", 31);
}

TEST(DbgMem, ReleasedNumbersAreReusedLastFirst) {
  void* a = dbgmem_malloc(8, "n.cpp", 1);
  void* b = dbgmem_malloc(8, "n.cpp", 2);
  const int na = dbgmem_block_number(a);
  const int nb = dbgmem_block_number(b);
  EXPECT_NE(na, nb);
  dbgmem_free(a, "n.cpp", 3);
  dbgmem_free(b, "n.cpp", 4);
  void* c = dbgmem_malloc(8, "n.cpp", 5);
  void* d = dbgmem_malloc(8, "n.cpp", 6);
  EXPECT_EQ(dbgmem_block_number(c), nb);
  EXPECT_EQ(dbgmem_block_number(d), na);
  dbgmem_free(c, "n.cpp", 7);
  dbgmem_free(d, "n.cpp", 8);
}

// More live blocks than the first table holds: the table doubles and every
// block keeps a distinct, checked number.
TEST(DbgMem, TableGrowsBeyondItsFirstCapacity) {
  const int live = dbgmem_scan(nullptr);
  std::vector<void*> blocks;
  std::set<int> numbers;
  for (int i = 0; i < 10050; ++i) {
    void* p = dbgmem_malloc(4 + i % 13, "grow.cpp", i);
    ASSERT_NE(p, nullptr);
    blocks.push_back(p);
    numbers.insert(dbgmem_block_number(p));
  }
  EXPECT_EQ(numbers.size(), blocks.size());
  EXPECT_GE(*numbers.rbegin(), 10000);
  EXPECT_EQ(dbgmem_scan("grown"), live + 10050);
  for (void* p : blocks) dbgmem_free(p, "grow.cpp", 0);
  EXPECT_EQ(dbgmem_scan(nullptr), live);
}

TEST(DbgMem, LeakCheckNamesEveryLiveBlock) {
  CaptureStdout();
  dbgmem_leak_check();
  const std::string before = GetCapturedStdout();

  void* a = dbgmem_malloc(24, "src\\lp.cpp", 42);
  void* b = dbgmem_calloc(3, 4, "mip.cpp", 7);
  CaptureStdout();
  dbgmem_leak_check();
  const std::string out = GetCapturedStdout();

  char expectA[128];
  char expectB[128];
  std::snprintf(expectA, sizeof expectA, "Leaked 24 bytes in pointer %p from src\\lp.cpp::42\n",
                static_cast<void*>(static_cast<char*>(a) - 8));
  std::snprintf(expectB, sizeof expectB, "Leaked 12 bytes in pointer %p from mip.cpp::7\n",
                static_cast<void*>(static_cast<char*>(b) - 8));
  EXPECT_EQ(out, before + expectA + expectB);

  dbgmem_free(a, "src\\lp.cpp", 43);
  dbgmem_free(b, "mip.cpp", 8);
  CaptureStdout();
  dbgmem_leak_check();
  EXPECT_EQ(GetCapturedStdout(), before);
}

TEST(DbgMem, PrintBlockShowsHeaderWords) {
  const int live = dbgmem_scan(nullptr);
  void* p = dbgmem_malloc(13, "C:\\quorv\\clib\\lp.cpp", 99);
  const int num = dbgmem_block_number(p);
  CaptureStdout();
  dbgmem_print_block(live);  // appended at the end of the live list
  const std::string out = GetCapturedStdout();
  char expect[256];
  std::snprintf(expect, sizeof expect,
                "block=%d (0x%jx), bytes=13, lineno=99, srcfile=\\lp.cpp, ibuf[0]=-13, "
                "ibuf[1]=%d\n",
                num, static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(p) - 8), ~num);
  EXPECT_EQ(out, expect);
  dbgmem_free(p, "lp.cpp", 100);
}

// Damage to a block, and the operation that must notice it.
struct DamageCase {
  const char* name;
  size_t bytes;
  int offset;         // from the caller's address; negative reaches into the header
  unsigned char flip;  // bits flipped at that byte
  int check;          // 0 free, 1 realloc, 2 scan, 3 leak check
  const char* message;
};

const DamageCase kDamage[] = {
    // One byte beyond the len + 8 bytes of a 20-byte block (len 16).
    {"end guard by free", 20, 24, 0x5a, 0,
     "Function call:free in file=user.cpp line=77 .*MEM FAULT overwritten end guard num=[0-9]+ "
     "maxblock=[0-9]+ size=20 stored_size=20.*end_num=-91 end_size=20.*srcfile=damage.cpp "
     ".*lineno=5 "},
    {"end size by scan", 8, 20, 0x5a, 2,
     "Function call:scan mem .*Where:phase two .*MEM FAULT overwritten end guard.*"
     "end_num=-1 end_size=94.*lineno=5 "},
    // A size word that stays positive no longer matches the table's size.
    {"size changed by realloc", 40, -8, 0x5a, 1,
     "Function call:realloc .*MEM FAULT overwritten end guard num=[0-9]+ maxblock=[0-9]+ "
     "size=126 stored_size=40"},
    {"size sign by realloc", 40, -5, 0xff, 1,
     "Function call:realloc .*MEM FAULT overwritten guard num=[0-9]+ maxblock=[0-9]+ "
     "size=-16777176 [0-9]+ [0-9]+.*srcfile=damage.cpp .*lineno=5 "},
    {"number in the table by leak check", 40, -4, 0x5a, 3,
     "Function call:LeakCheck .*MEM FAULT overwritten guard num=[0-9]+ maxblock=[0-9]+ "
     "size=40 [0-9]+ [0-9]+"},
    {"negative number by leak check", 40, -1, 0xff, 3,
     "Function call:LeakCheck .*MEM FAULT overwritten guard num=-[0-9]+ maxblock=[0-9]+ "
     "size=40 [0-9]+ "},
};

void damage_and_check(const DamageCase& c) {
  // The allocator reports on standard output; the death test reads stderr.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  auto* p = static_cast<unsigned char*>(dbgmem_malloc(c.bytes, "damage.cpp", 5));
  p[c.offset] ^= c.flip;
  switch (c.check) {
    case 0: dbgmem_free(p, "user.cpp", 77); break;
    case 1: dbgmem_realloc(p, 64, "user.cpp", 78); break;
    case 2: dbgmem_scan("phase two"); break;
    default: dbgmem_leak_check(); break;
  }
}

TEST(DbgMemDeathTest, DamagedBlockEndsWithFailingStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(damage_and_check(c), c.message);
  }
}

}  // namespace
