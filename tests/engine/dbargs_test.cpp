// The @ODBC argument forms: defaults from the model's title, the parent
// set and the objects' names, the count rules, and the "not of same
// length" refusal of the output form; and the credential store DBUSER.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "linkargs_fixture.h"
#include "engine/data/dbargs.h"
#include "engine/shell/telvfd10.h"

namespace {

using namespace enginetest;
using namespace telvar;

// Compiles one small model whose object numbers the tests hand to the argument routines directly,
// without a database. The routines complete texts_ in place, and completed() compares the result
// with the addresses they return.
class DbArgs : public LinkArgsTest {
 protected:
  void SetUp() override {
    LinkArgsTest::SetUp();
    // The title supplies the default data source. X has three values and Y two, which gives the
    // case of different lengths, and PAIRS is a derived set with the components ITEMS and DAYS.
    setModel({"MODEL:", "TITLE shop;", "SETS:", " ITEMS /A, B, C/: COST, X;", " DAYS /MO, TU/: Y;",
              " PAIRS(ITEMS, DAYS);", "ENDSETS", "MAX = @SUM(ITEMS(i): X(i));", "END"});
    ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  }
  void given(const std::vector<std::string> &texts) { setTexts(texts); }
  // The completed texts, each with the column the addresses give after it.
  std::vector<std::string> completed(const DbTextAddresses &at) {
    // Text 0 is the data source, text 1 the table, and the columns start at 2.
    std::vector<std::string> out = linkTexts(ctx(), texts_);
    EXPECT_STREQ(at.table, out.at(1).c_str());
    // The column names follow one another up to an empty name.
    std::size_t k = 2;
    for (const char *p = at.firstColumn; *p != 0; p += std::strlen(p) + 1) EXPECT_EQ(p, out.at(k++));
    // Both lists must end together; a column missing from the addresses, or one too many, fails
    // here or in the loop.
    EXPECT_EQ(k, out.size());
    return out;
  }

};

TEST_F(DbArgs, OutputFormDefaultsAndCounts) {
  using Texts = std::vector<std::string>;
  const int32_t items = number("ITEMS"), x = number("X"), y = number("Y"), pairs = number("PAIRS");
  struct Case {
    const char *what;
    std::vector<int32_t> numbers, codes;
    Texts texts;
    // 0 means completed, 1 that the texts do not fit the objects or that no table can be derived,
    // and 3 that the objects differ in length. The length counts only while names are left to
    // default: X and Y are refused with "dsn" alone, yet accepted once the table and both columns
    // are given.
    int32_t result;
    Texts expected;
  } cases[] = {
      {"nothing given", {x}, {kLinkAttribute}, {}, 0, {"shop", "ITEMS", "X"}},
      {"data source only", {x}, {kLinkAttribute}, {"dsn"}, 0, {"dsn", "ITEMS", "X"}},
      {"an empty table text", {x}, {kLinkAttribute}, {"dsn", ""}, 0, {"dsn", "ITEMS", "X"}},
      {"everything given", {x}, {kLinkAttribute}, {"dsn", "T", "COL"}, 0, {"dsn", "T", "COL"}},
      {"one text too many", {x}, {kLinkAttribute}, {"dsn", "T", "C1", "C2"}, 1, {}},
      {"a set and an attribute", {items, x}, {kLinkSet, kLinkAttribute}, {"dsn"}, 0, {"dsn", "ITEMS", "ITEMS", "X"}},
      {"a derived set takes a column per component", {pairs}, {kLinkSet}, {"", "T"}, 0,
       {"shop", "T", "ITEMS", "DAYS"}},
      {"columns of a derived set given", {pairs}, {kLinkSet}, {"dsn", "T", "I", "D"}, 0, {"dsn", "T", "I", "D"}},
      {"objects of different lengths", {x, y}, {kLinkAttribute, kLinkAttribute}, {"dsn"}, 3, {}},
      {"different lengths, columns named", {x, y}, {kLinkAttribute, kLinkAttribute}, {"dsn", "T", "X", "Y"}, 0,
       {"dsn", "T", "X", "Y"}},
      {"a scalar has no table", {1}, {kLinkScalar}, {"dsn"}, 1, {}},
  };
  for (const Case &c : cases) {
    given(c.texts);
    // Kept for the refused cases, which must leave the texts exactly as they were given.
    const std::vector<std::string> before = linkTexts(ctx(), texts_);
    DbTextAddresses at;
    int32_t textCount = -1, result = -1;
    ODBCARG3(ctx().work, ctx(), 0, static_cast<int32_t>(c.numbers.size()), texts_, c.numbers.data(), c.codes.data(),
             at, textCount, result);
    EXPECT_EQ(result, c.result) << c.what;
    if (result != 0) {
      // The addresses are new for each case, so a null base shows that a refusal has not filled
      // them.
      EXPECT_EQ(at.base, nullptr) << c.what;
      EXPECT_EQ(linkTexts(ctx(), texts_), before) << c.what;
      continue;
    }
    EXPECT_EQ(completed(at), c.expected) << c.what;
    // The count covers the source, the table and all columns, so PAIRS with two components gives
    // 4.
    EXPECT_EQ(textCount, static_cast<int32_t>(c.expected.size())) << c.what;
  }
  // The refusal names both objects.
  given({"dsn"});
  const int32_t objects[] = {x, y}, codes[] = {kLinkAttribute, kLinkAttribute};
  DbTextAddresses at;
  int32_t textCount = 0, result = 0;
  ODBCARG3(ctx().work, ctx(), 0, 2, texts_, objects, codes, at, textCount, result);
  // The blanks are part of the check: the second name starts at offset 4 and the field is filled
  // up to 12.
  EXPECT_EQ(std::string(ctx().errorText, 12), "X   Y       ");
}

TEST_F(DbArgs, InputFormsTakeTheParentSetAndComponents) {
  const int32_t x = number("X"), cost = number("COST"), pairs = number("PAIRS"), items = number("ITEMS");
  const int32_t numbers[] = {cost, x}, codes[] = {kLinkAttribute, kLinkAttribute};
  DbTextAddresses at;
  int32_t result = -1;
  given({});
  // In this form the objects are attributes and no set is given; the table comes from their parent
  // set, ITEMS.
  ODBCARGS(ctx().work, ctx(), 0, 2, texts_, 0, numbers, codes, at, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(completed(at), (std::vector<std::string>{"shop", "ITEMS", "COST", "X"}));
  given({"dsn", "", ""});
  // In this form the set itself is read: its number is passed and the object lists are null.
  ODBCARGS(ctx().work, ctx(), 1, 0, texts_, pairs, nullptr, nullptr, at, result);
  EXPECT_EQ(result, 1);  // three texts for a set of two columns
  // A set of two columns takes four texts. The empty ones are filled from the model, the table
  // with PAIRS and the first column with ITEMS, while the given DAY is kept.
  given({"dsn", "", "", "DAY"});
  ODBCARGS(ctx().work, ctx(), 1, 0, texts_, pairs, nullptr, nullptr, at, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(completed(at), (std::vector<std::string>{"dsn", "PAIRS", "ITEMS", "DAY"}));

  // A set and attributes in one statement: the set's columns, then the others.
  std::vector<int32_t> objs = {items, cost}, objCodes = {kLinkSet, kLinkAttribute};
  int32_t count = 2, kept = 0;
  given({"dsn", "COSTS", "NAME"});
  ODBCARG2(ctx().work, ctx(), items, 2, count, kept, texts_, objs, objCodes, at, result);
  EXPECT_EQ(result, 1);
  given({"dsn", "COSTS", "NAME", ""});
  // The same lists are used again after the refusal, so a refused call must not have changed them.
  // This time four texts match the two columns. The set keeps its column NAME, and COST is dropped
  // from the list together with its text.
  ODBCARG2(ctx().work, ctx(), items, 2, count, kept, texts_, objs, objCodes, at, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(completed(at), (std::vector<std::string>{"dsn", "COSTS", "NAME"}));
  EXPECT_EQ(objs, std::vector<int32_t>{items});
  EXPECT_EQ(kept, 1);
}

TEST(DbUser, StoresWithinBoundsAndRefusesLongerTexts) {
  // The vector owns the raw memory of the record. It is declared before the guard, so it is
  // destroyed after it, and DELETEQUORV still finds the record in place.
  std::vector<char> record(static_cast<std::size_t>(SIZEOFTLVTYPE()));
  auto *r = reinterpret_cast<TLVTYPE *>(record.data());
  INIT(r);
  // The context INIT makes is released on every way out of the test.
  const std::unique_ptr<TLVTYPE, void (*)(TLVTYPE *)> release(r, DELETEQUORV);
  // The second argument chooses the direction: 1 stores the two texts, 0 copies them out.
  int32_t store = 1, fetch = 0;
  char user[128] = "ann", password[128] = "pw";
  ASSERT_EQ(DBUSER(r, &store, user, password), 0);
  // With its terminating zero this needs 129 characters, one more than a field of 128 can hold.
  std::string longText(128, 'u');
  char ok[128] = "bob";
  EXPECT_EQ(DBUSER(r, &store, ok, longText.data()), 1);
  EXPECT_EQ(DBUSER(r, &store, longText.data(), ok), 1);
  char u[128], p[128];
  // The first refused call had a valid user, "bob". Reading "ann" here shows that a refusal stores
  // neither half.
  ASSERT_EQ(DBUSER(r, &fetch, u, p), 0);
  EXPECT_STREQ(u, "ann");
  EXPECT_STREQ(p, "pw");
  // 127 characters and the zero fill the field exactly, so this is the longest text accepted.
  std::string longest(127, 'v');
  ASSERT_EQ(DBUSER(r, &store, longest.data(), ok), 0);
  DBUSER(r, &fetch, u, p);
  EXPECT_EQ(std::string(u), longest);
  EXPECT_STREQ(p, "bob");
}

}  // namespace
