#include "clib/base/hashtabl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

namespace {

// A table together with the name array and pool that its owner holds.
struct OwnedTable {
  NameHashTable table;
  char** names = nullptr;
  char* pool = nullptr;

  explicit OwnedTable(uint32_t expected) {
    hashtabl_init(&table);
    rc = hashtabl_alloc(&table, &names, &pool, expected);
  }
  ~OwnedTable() {
    mem_release(&pool);
    mem_release(&names);
    hashtabl_free(&table);
  }
  int32_t insert(const std::string& name, int32_t value) {
    return hashtabl_insert(&table, name.c_str(), value, &names, &pool);
  }
  int32_t find(const std::string& name, int32_t* value) {
    return hashtabl_find(&table, name.c_str(), value);
  }
  int rc = 0;
};

struct SizeCase {
  uint32_t expected;
  uint32_t buckets;
  int32_t entries;
};

TEST(HashtablAlloc, ChoosesBucketsAndCapacitiesFromTheExpectedCount) {
  const SizeCase cases[] = {
      {0, 29, 0},
      {1, 29, 1},
      {29, 29, 29},
      {30, 229, 30},
      {1671, 1671, 1167},
      {1672, 2791, 1167},
      {9000011, 9000011, 901001},
      {9000012, 9999991, 901001},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.expected);
    OwnedTable t(c.expected);
    ASSERT_EQ(t.rc, QVERR_OK);
    EXPECT_EQ(t.table.nbuckets, c.buckets);
    EXPECT_EQ(t.table.entries_cap, c.entries);
    EXPECT_EQ(t.table.names_cap, static_cast<int32_t>(c.buckets));
    EXPECT_EQ(t.table.pool_cap, static_cast<int32_t>(c.buckets * 8));
    EXPECT_EQ(t.table.names, t.names);
    EXPECT_EQ(t.table.pool, t.pool);
    EXPECT_EQ(t.table.count, 0);
    EXPECT_EQ(t.table.last_entry, -1);
    EXPECT_EQ(t.table.heads[0], -1);
    EXPECT_EQ(t.table.heads[c.buckets - 1], -1);
  }
}

TEST(HashtablAlloc, RefusesReferencesThatAlreadyHoldArrays) {
  NameHashTable table;
  hashtabl_init(&table);
  char* held = nullptr;
  ASSERT_EQ(mem_calloc_bytes(&held, 4, __FILE__, __LINE__), QVERR_OK);
  char** names = nullptr;
  char* pool = held;
  EXPECT_EQ(hashtabl_alloc(&table, &names, &pool, 10), QVERR_INTERNAL);
  EXPECT_EQ(pool, held);
  mem_release(&table.names);
  mem_release(&held);
  EXPECT_EQ(hashtabl_free(&table), QVERR_OK);
  EXPECT_EQ(table.heads, nullptr);
  EXPECT_EQ(table.entries, nullptr);
  EXPECT_EQ(hashtabl_free(nullptr), QVERR_INTERNAL);
}

TEST(HashtablInsert, FirstInsertIntoAnEmptyEntryArrayGrowsItByTheStep) {
  OwnedTable t(0);
  EXPECT_EQ(t.insert("x", 7), 0);
  EXPECT_EQ(t.table.entries_cap, 100000);
}

TEST(HashtablInsert, DuplicateReturnsMinusOneAndStoresNothing) {
  OwnedTable t(10);
  EXPECT_EQ(t.insert("cap", 5), 0);
  int32_t used = t.table.pool_used;
  EXPECT_EQ(t.insert("cap", 9), -1);
  EXPECT_EQ(t.table.count, 1);
  EXPECT_EQ(t.table.entries_used, 1);
  EXPECT_EQ(t.table.pool_used, used);
  int32_t value = -7;
  EXPECT_EQ(t.find("cap", &value), 0);
  EXPECT_EQ(value, 5);
  // Names are compared byte for byte.
  EXPECT_EQ(t.insert("Cap", 6), 1);
  EXPECT_EQ(t.insert("", 8), 2);
  EXPECT_EQ(t.find("", &value), 2);
  EXPECT_EQ(value, 8);
}

TEST(HashtablFind, AbsentOrNullNameLeavesTheValueAlone) {
  OwnedTable t(10);
  t.insert("a", 1);
  int32_t value = 42;
  EXPECT_EQ(t.find("b", &value), -1);
  EXPECT_EQ(hashtabl_find(&t.table, nullptr, &value), -1);
  EXPECT_EQ(value, 42);
}

// Names whose hashes were worked out by hand; bytes from 0x80 up count as
// negative, so an unsigned reading would give other buckets (12 and 16 of 29
// for the first two).
struct BucketCase {
  const char* name;
  uint32_t hash;
  int32_t bucket29;
  int32_t bucket229;
};

TEST(HashtablHash, HighBytesCountAsNegative) {
  const BucketCase cases[] = {
      {"\xC3\xA9", 0x0FFFF229u, 25, 174},
      {"\xFF\x80\xC3\xA9z", 0x0F0723FAu, 28, 179},
      {"ab", 0x672u, 26, 47},
  };
  for (const BucketCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hash % 29, static_cast<uint32_t>(c.bucket29));
    for (uint32_t expected : {0u, 200u}) {
      OwnedTable t(expected);
      int32_t bucket = t.table.nbuckets == 29 ? c.bucket29 : c.bucket229;
      ASSERT_EQ(t.insert(c.name, 3), 0);
      EXPECT_EQ(t.table.last_bucket, bucket);
      EXPECT_EQ(t.table.heads[bucket], 0);
      t.table.last_bucket = -5;
      int32_t value = 0;
      EXPECT_EQ(t.find(c.name, &value), 0);
      EXPECT_EQ(t.table.last_bucket, bucket);
      EXPECT_EQ(value, 3);
    }
  }
}

TEST(HashtablFind, ChainKeepsInsertionOrderAndCountsSteps) {
  // "ab", "bo" and "b5" share bucket 26 of 29.
  OwnedTable t(0);
  ASSERT_EQ(t.insert("ab", 10), 0);
  ASSERT_EQ(t.insert("bo", 11), 1);
  ASSERT_EQ(t.insert("b5", 12), 2);
  EXPECT_EQ(t.table.heads[26], 0);
  EXPECT_EQ(t.table.entries[0].next, 1);
  EXPECT_EQ(t.table.entries[1].next, 2);
  EXPECT_EQ(t.table.entries[2].next, -1);

  struct StepCase {
    const char* name;
    int32_t index;
    int32_t steps;
    int32_t last_entry;  // only meaningful when absent
  };
  const StepCase cases[] = {
      {"ab", 0, 0, 0}, {"bo", 1, 1, 0}, {"b5", 2, 2, 0}, {"dl", -1, 3, 2}, {"zz", -1, 0, -1}};
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t before = t.table.probes;
    int32_t value = -1;
    EXPECT_EQ(t.find(c.name, &value), c.index);
    EXPECT_EQ(t.table.probes - before, c.steps);
    if (c.index >= 0) {
      EXPECT_EQ(value, 10 + c.index);
    } else {
      EXPECT_EQ(t.table.last_entry, c.last_entry);
    }
  }
}

TEST(HashtablInsert, IndicesFollowInsertionOrderForAnyBucketCount) {
  const char* names[] = {"w", "ab", "bo", "\xC3\xA9", "row17"};
  for (uint32_t expected : {0u, 1000u, 5000u}) {
    OwnedTable t(expected);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(t.insert(names[i], 100 - i), i);
    for (int32_t i = 0; i < 5; ++i) {
      int32_t value = 0;
      EXPECT_EQ(t.find(names[i], &value), i);
      EXPECT_EQ(value, 100 - i);
    }
  }
}

// Thousands of names into a table sized for a few: the pool, the pointer
// array and the entry array all grow several times, and the owner's copies
// of the moved arrays must follow.
TEST(HashtablInsert, ManyNamesSurviveEveryGrowth) {
  const int32_t n = 20000;
  OwnedTable t(3);
  int pool_moves = 0;
  int pool_growths = 0;
  int names_growths = 0;
  for (int32_t i = 0; i < n; ++i) {
    std::string name = "name_" + std::to_string(i * 7919 % 100003);
    char* pool_before = t.table.pool;
    int32_t pool_cap_before = t.table.pool_cap;
    int32_t names_cap_before = t.table.names_cap;
    ASSERT_EQ(t.insert(name, 3 * i), i);
    pool_moves += t.table.pool != pool_before;
    pool_growths += t.table.pool_cap != pool_cap_before;
    names_growths += t.table.names_cap != names_cap_before;
    // The owner always holds the table's current arrays.
    ASSERT_EQ(t.names, t.table.names);
    ASSERT_EQ(t.pool, t.table.pool);
  }
  EXPECT_GT(pool_moves, 0);
  EXPECT_EQ(t.table.count, n);
  EXPECT_EQ(t.table.entries_used, n);
  // Capacities grow geometrically: a fixed step would take hundreds of
  // reallocations for this many names.
  EXPECT_LE(pool_growths, 20);
  EXPECT_LE(names_growths, 20);

  EXPECT_EQ(t.names[0], t.pool);
  for (int32_t i = 0; i < n; ++i) {
    std::string name = "name_" + std::to_string(i * 7919 % 100003);
    ASSERT_EQ(std::string(t.names[i]), name) << i;
    if (i + 1 < n) {
      ASSERT_EQ(t.names[i + 1], t.names[i] + name.size() + 1);
    }
    int32_t value = -1;
    ASSERT_EQ(t.find(name, &value), i);
    ASSERT_EQ(value, 3 * i);
  }
  EXPECT_EQ(t.find("name_100003", nullptr), -1);
}

// Owners may hand the table's own fields as the references; every growth
// then writes the new addresses over the ones the table already holds.
TEST(HashtablInsert, TablesOwnFieldsServeAsTheReferences) {
  NameHashTable table;
  hashtabl_init(&table);
  ASSERT_EQ(hashtabl_alloc(&table, &table.names, &table.pool, 1), QVERR_OK);
  const int32_t n = 5000;
  for (int32_t i = 0; i < n; ++i) {
    std::string name = "c" + std::to_string(i);
    ASSERT_EQ(hashtabl_insert(&table, name.c_str(), i, &table.names, &table.pool), i);
  }
  for (int32_t i = 0; i < n; ++i) {
    std::string name = "c" + std::to_string(i);
    ASSERT_EQ(std::string(table.names[i]), name);
    ASSERT_EQ(hashtabl_find(&table, name.c_str(), nullptr), i);
  }
  mem_release(&table.pool);
  mem_release(&table.names);
  hashtabl_free(&table);
}

// A refused growth must leave the stored names, the text pool and the
// chains exactly as they were; the next insert then proceeds normally.
TEST(HashtablInsert, RefusedGrowthLeavesTheTableConsistent) {
  OwnedTable t(0);
  ASSERT_EQ(t.insert("keep", 1), 0);
  const int32_t used = t.table.pool_used;
  const int32_t entries_cap = t.table.entries_cap;

  struct Fault {
    const char* what;
    void (*arm)(NameHashTable*);
  };
  const Fault faults[] = {
      // The pool would have to pass what an i32 counts.
      {"pool", [](NameHashTable* tb) { tb->pool_used = std::numeric_limits<int32_t>::max() - 3; }},
      // The entry array is full at the largest i32 capacity.
      {"entries",
       [](NameHashTable* tb) {
         tb->entries_used = std::numeric_limits<int32_t>::max();
         tb->entries_cap = std::numeric_limits<int32_t>::max();
       }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    f.arm(&t.table);
    int32_t pool_used = t.table.pool_used;
    int32_t entries_used = t.table.entries_used;
    EXPECT_EQ(t.insert("abcdef", 2), HASHTABL_NO_MEMORY);
    EXPECT_EQ(t.table.count, 1);
    EXPECT_EQ(t.table.pool_used, pool_used);
    EXPECT_EQ(t.table.entries_used, entries_used);
    t.table.pool_used = used;
    t.table.entries_used = 1;
    t.table.entries_cap = entries_cap;
    EXPECT_EQ(std::string(t.names[0]), "keep");
    EXPECT_EQ(t.find("abcdef", nullptr), -1);
  }
  EXPECT_EQ(t.insert("abcdef", 2), 1);
  int32_t value = 0;
  EXPECT_EQ(t.find("abcdef", &value), 1);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(t.names[1], t.names[0] + 5);
}

}  // namespace
