// Typed allocation helpers: the count-0 rule, zero filling, resizing that keeps
// the leading entries, refusal of impossible sizes and the rebase of name
// pointers into a moved text pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "tests/support/sanitized.h"

#if QUORV_ASAN
// A refused request must come back as null, as from the plain heap, instead
// of stopping the sanitized run.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

// A pointer value that no helper would produce, to see that count 0 and
// refusals overwrite the caller's pointer.
template <typename T>
T* stale() {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(0x10));
}

TEST(MemAlloc, ZeroFilledDoubles) {
  double* p = stale<double>();
  EXPECT_EQ(mem_calloc_doubles(&p, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(p, nullptr);

  ASSERT_EQ(mem_calloc_doubles(&p, 3, __FILE__, __LINE__), 0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], 0.0);
  mem_free(p);
}

TEST(MemAlloc, ZeroFilledOtherTypes) {
  char* c = nullptr;
  void** v = nullptr;
  int32_t* n = nullptr;
  ASSERT_EQ(mem_calloc_bytes(&c, 7, __FILE__, __LINE__), 0);
  ASSERT_EQ(mem_calloc_ptrs(&v, 4, __FILE__, __LINE__), 0);
  ASSERT_EQ(mem_calloc_ints(&n, 5, __FILE__, __LINE__), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c[i], 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n[i], 0);
  mem_free(c);
  mem_free(v);
  mem_free(n);
}

TEST(MemAlloc, UninitialisedHoldsItsEntries) {
  int32_t* p = stale<int32_t>();
  EXPECT_EQ(mem_malloc_ints(&p, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(p, nullptr);

  ASSERT_EQ(mem_malloc_ints(&p, 1000, __FILE__, __LINE__), 0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; ++i) p[i] = i;  // the whole count is usable
  EXPECT_EQ(p[999], 999);
  mem_free(p);
}

TEST(MemAlloc, ResizeKeepsLeadingValuesAndZeroFrees) {
  int32_t* p = nullptr;
  // No array yet: the resize allocates.
  ASSERT_EQ(mem_realloc_ints(&p, 4, __FILE__, __LINE__), 0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4; ++i) p[i] = 10 * (i + 1);

  ASSERT_EQ(mem_realloc_ints(&p, 6, __FILE__, __LINE__), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 10 * (i + 1));
  p[5] = 60;

  ASSERT_EQ(mem_realloc_ints(&p, 2, __FILE__, __LINE__), 0);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);

  EXPECT_EQ(mem_realloc_ints(&p, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(p, nullptr);
  // Resizing an absent array to 0 is harmless.
  EXPECT_EQ(mem_realloc_ints(&p, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(p, nullptr);
}

// A count whose byte size does not fit the heap's size type is refused with
// 2001 by every member; the new-array members store null.
TEST(MemAlloc, ImpossibleCountIsRefused) {
  const std::function<int(void**)> members[] = {
      [](void** pp) { return mem_calloc_bytes(reinterpret_cast<char**>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_malloc_bytes(reinterpret_cast<char**>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_calloc_ptrs(reinterpret_cast<void***>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_malloc_ptrs(reinterpret_cast<void***>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_calloc_doubles(reinterpret_cast<double**>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_malloc_doubles(reinterpret_cast<double**>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_calloc_ints(reinterpret_cast<int32_t**>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_malloc_ints(reinterpret_cast<int32_t**>(pp), kHuge, "", 0); },
      [](void** pp) { return mem_realloc_ptrs(reinterpret_cast<void***>(pp), kHuge, "", 0); },
  };
  int index = 0;
  for (const auto& member : members) {
    SCOPED_TRACE(index++);
    void* p = nullptr;
    EXPECT_EQ(member(&p), QVERR_NO_MEMORY);
    EXPECT_EQ(p, nullptr);
  }
}

// A refused resize keeps the caller's array and its values: the caller still
// owns valid data and reports 2001.
TEST(MemAlloc, RefusedResizeKeepsOldArray) {
  const std::function<int(void**, int64_t)> resizers[] = {
      [](void** pp, int64_t n) { return mem_realloc_bytes(reinterpret_cast<char**>(pp), n, "", 0); },
      [](void** pp, int64_t n) { return mem_realloc_ptrs(reinterpret_cast<void***>(pp), n, "", 0); },
      [](void** pp, int64_t n) {
        return mem_realloc_doubles(reinterpret_cast<double**>(pp), n, "", 0);
      },
      [](void** pp, int64_t n) { return mem_realloc_ints(reinterpret_cast<int32_t**>(pp), n, "", 0); },
  };
  const unsigned char pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int index = 0;
  for (const auto& resize : resizers) {
    SCOPED_TRACE(index++);
    void* p = nullptr;
    ASSERT_EQ(resize(&p, 8), 0);  // at least 8 bytes for every element type
    std::memcpy(p, pattern, sizeof pattern);
    void* before = p;
    EXPECT_EQ(resize(&p, kHuge), QVERR_NO_MEMORY);
    ASSERT_EQ(p, before);
    EXPECT_EQ(std::memcmp(p, pattern, sizeof pattern), 0);
    EXPECT_EQ(resize(&p, 0), 0);
    EXPECT_EQ(p, nullptr);
  }
}

// A table of three names in a text pool that then moves by 100 bytes.
struct NamePool : ::testing::Test {
  char text[256] = {};
  char* pool = text;
  char* q = text + 100;
  char** table = nullptr;

  void SetUp() override {
    std::memcpy(pool, "abcd\0efg\0hijk", 14);  // names at 0, 5 and 9
    ASSERT_EQ(mem_malloc(&table, 3), 0);
    table[0] = pool;
    table[1] = pool + 5;
    table[2] = pool + 9;
    std::memmove(q, pool, 14);
  }
  void TearDown() override { mem_free(table); }
};

TEST_F(NamePool, RebaseKeepsOffsets) {
  ASSERT_EQ(mem_rebase_name_ptrs(&table, q, 3, 3, __FILE__, __LINE__), 0);
  EXPECT_EQ(table[0], q);
  EXPECT_EQ(table[1], q + 5);
  EXPECT_EQ(table[2], q + 9);
}

TEST_F(NamePool, RebaseGrowsAndShrinks) {
  // Growing: the new entries are left for the caller.
  ASSERT_EQ(mem_rebase_name_ptrs(&table, q, 3, 5, __FILE__, __LINE__), 0);
  EXPECT_EQ(table[0], q);
  EXPECT_EQ(table[1], q + 5);
  EXPECT_EQ(table[2], q + 9);
  table[3] = table[4] = nullptr;

  // Shrinking keeps the first new-count entries, rebased again.
  ASSERT_EQ(mem_rebase_name_ptrs(&table, pool, 5, 2, __FILE__, __LINE__), 0);
  EXPECT_EQ(table[0], pool);
  EXPECT_EQ(table[1], pool + 5);

  EXPECT_EQ(mem_rebase_name_ptrs(&table, pool, 2, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(table, nullptr);
}

TEST_F(NamePool, RebaseRefusedKeepsOldTable) {
  char** before = table;
  EXPECT_EQ(mem_rebase_name_ptrs(&table, q, 3, kHuge, __FILE__, __LINE__), QVERR_NO_MEMORY);
  ASSERT_EQ(table, before);
  EXPECT_EQ(table[0], pool);
  EXPECT_EQ(table[2], pool + 9);
}

TEST(MemAlloc, RebaseWithoutTableAllocates) {
  char** table = nullptr;
  char pool[8];
  ASSERT_EQ(mem_rebase_name_ptrs(&table, pool, 0, 4, __FILE__, __LINE__), 0);
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 4; ++i) table[i] = pool;  // four entries are usable
  mem_free(table);
}

}  // namespace
