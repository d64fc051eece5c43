// Instruction lists and the model's instruction data: the opcode table, the
// list check with its value kinds, refusals and renumbering, the row-range
// checks of whole lists, the record's lifecycle, and the string list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_codes.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

using Words = std::vector<int32_t>;

// ---------------------------------------------------------------------------
// Opcode table

TEST(InstrOpcodes, TableCoversEveryOpcodeWithItsOwnNumber) {
  // Both bounds are included, so the table needs an entry for each number from first to last, with
  // no gaps.
  for (int32_t code = INSTR_FIRST_OPCODE; code <= INSTR_LAST_OPCODE; ++code) {
    const InstrOpcodeInfo* info = instr_opcode_info(code);
    // ASSERT ends the test on a null result, so the reads through info below are never reached
    // with a null pointer.
    ASSERT_NE(info, nullptr) << code;
    EXPECT_EQ(info->code, code);
    EXPECT_EQ(std::strncmp(info->name, "EP_", 3), 0) << code;
  }
  ASSERT_NE(instr_opcode_info(EP_NO_OP), nullptr);
  // 1000 and 1092 are the direct neighbours of EP_PLUS (1001) and EP_VPUSH_STR (1091), so a range
  // test that is off by one at either end shows up here.
  for (int32_t bad : {-1, 1, 1000, 1092, 49152}) {
    EXPECT_EQ(instr_opcode_info(bad), nullptr) << bad;
    EXPECT_FALSE(instr_is_opcode(bad)) << bad;
  }
}

// Instruction lists hold opcodes as plain integers. Inserting or reordering an opcode would
// therefore change the meaning of lists that already carry the old numbers, and the literals here
// make such a shift fail.
TEST(InstrOpcodes, NumbersThatListsAndCallersRelyOn) {
  const struct {
    int32_t code;
    int32_t expected;
    const char* name;
  } cases[] = {
      {EP_PLUS, 1001, "EP_PLUS"},         {EP_IF, 1034, "EP_IF"},
      {EP_USER, 1054, "EP_USER"},         {EP_PUSH_NUM, 1062, "EP_PUSH_NUM"},
      {EP_PUSH_VAR, 1063, "EP_PUSH_VAR"}, {EP_USRCOD, 1070, "EP_USRCOD"},
      {EP_SUMPROD, 1071, "EP_SUMPROD"},   {EP_VLOOKUP, 1073, "EP_VLOOKUP"},
      {EP_VPUSH_VAR, 1075, "EP_VPUSH_VAR"}, {EP_SQR, 1077, "EP_SQR"},
      {EP_INT, 1089, "EP_INT"},           {EP_PUSH_STR, 1090, "EP_PUSH_STR"},
      {EP_VPUSH_STR, 1091, "EP_VPUSH_STR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, c.expected) << c.name;
    EXPECT_STREQ(instr_opcode_info(c.code)->name, c.name);
  }
}

// ---------------------------------------------------------------------------
// List check: value kinds

struct KindCase {
  const char* what;
  Words words;
  // Expected flag for the value the list leaves: 0 when it is constant or linear in the columns, 1
  // otherwise.
  int32_t nonlinear;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case text in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class InstrListKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(InstrListKind, FinalValueKind) {
  // The check takes a mutable pointer because it may rewrite words in place, so it works on a copy
  // of the shared parameter.
  Words w = GetParam().words;
  // The check reports only 0 or 1 here, so a flag left unwritten stays at -1 and fails the
  // comparison.
  int32_t flag = -1;
  ASSERT_EQ(loadnlp_check_list(w.data(), static_cast<int32_t>(w.size()), 3, 0, &flag), 0);
  EXPECT_EQ(flag, GetParam().nonlinear);
}

// Each push code is followed by one operand word: a column index after V, an index into the number
// table after N. Lists are postfix, so {V, 0, V, 1, EP_MULTIPLY} is x0*x1.
constexpr int32_t V = EP_PUSH_VAR;
constexpr int32_t N = EP_PUSH_NUM;

// Counted operators carry their count after the opcode, and vectors lie on the stack one after the
// other. EP_SUMPROD 2, 2 on N0 N1 V0 V1 gives n0*x0 + n1*x1, which is linear; on V0 N1 V1 V2 it
// gives x0*x1 + n1*x2, and that one product makes the result nonlinear. EP_IF takes its condition
// from the first of three values, so a constant condition keeps linear branches linear while a
// variable one does not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InstrListKind,
    ::testing::Values(
        KindCase{"one variable", {V, 0}, 0},
        KindCase{"x*y", {V, 0, V, 1, EP_MULTIPLY}, 1},
        KindCase{"x*c", {V, 0, N, 0, EP_MULTIPLY}, 0},
        KindCase{"c/x", {N, 0, V, 0, EP_DIVIDE}, 1},
        KindCase{"x/c", {V, 0, N, 0, EP_DIVIDE}, 0},
        KindCase{"sqr x", {V, 0, EP_SQR}, 1},
        KindCase{"percent of x is general", {V, 0, EP_PERCENT}, 1},
        KindCase{"-x", {V, 0, EP_NEGATE}, 0},
        KindCase{"exp of a constant", {N, 0, EP_EXP}, 0},
        KindCase{"pi", {EP_PI}, 0},
        KindCase{"sum of variables", {V, 0, V, 1, N, 0, EP_SUM, 3}, 0},
        KindCase{"if on a constant", {N, 0, V, 0, V, 1, EP_IF}, 0},
        KindCase{"if on a variable", {V, 2, V, 0, N, 0, EP_IF}, 1},
        KindCase{"vmult c*x", {N, 0, V, 0, EP_VMULT, 2}, 0},
        KindCase{"vmult x*c*y", {V, 0, N, 0, V, 1, EP_VMULT, 3}, 1},
        KindCase{"sumprod consts . vars", {N, 0, N, 1, V, 0, V, 1, EP_SUMPROD, 2, 2}, 0},
        KindCase{"sumprod x0*x1 at a position", {V, 0, N, 1, V, 1, V, 2, EP_SUMPROD, 2, 2}, 1},
        KindCase{"sumif constant tests", {N, 0, N, 1, V, 0, EP_SUMIF, 1}, 0},
        KindCase{"sumif variable test", {N, 0, V, 1, V, 0, EP_SUMIF, 1}, 1},
        KindCase{"vlookup constant keys", {N, 0, N, 1, V, 0, EP_VLOOKUP, 1, 0}, 0},
        KindCase{"vlookup variable key", {V, 0, N, 1, N, 2, EP_VLOOKUP, 1, 1}, 1},
        KindCase{"vector push of columns", {EP_VPUSH_VAR, 2, 0, 1, EP_PLUS}, 0},
        KindCase{"string comparison", {EP_VPUSH_STR, 2, 0, 1, EP_EQUAL}, 0},
        KindCase{"no-ops and a marker are skipped",
                 {EP_NO_OP, V, 1, EP_USRCOD, 7, EP_NO_OP}, 0}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in test names. The case texts
      // contain spaces and signs such as * and /, so the index is used, which is also unique.
      return "case" + std::to_string(info.index);
    });

// ---------------------------------------------------------------------------
// List check: refusals

TEST(InstrListCheck, MalformedListsAreRefused) {
  // The lists run against three columns, so column 3 is the first one refused. The value counts
  // are chosen to miss narrowly: EP_SUMIF with count 1 needs 2*1+1 = 3 values and finds two, and
  // EP_SUM with count 3 also finds two. A list must end with exactly one value, so both a surplus
  // and an empty stack are refused.
  const struct {
    const char* what;
    Words words;
  } cases[] = {
      {"empty", {}},
      {"two values left", {V, 0, V, 1}},
      {"only no-ops", {EP_NO_OP, EP_NO_OP}},
      {"vector push count 0", {EP_VPUSH_VAR, 0}},
      {"vector push short", {EP_VPUSH_VAR, 2, 0}},
      {"word below the table", {1000}},
      {"word above the table", {1092}},
      {"push without operand", {V}},
      {"column beyond n", {V, 3}},
      {"negative column", {V, -1}},
      {"vector column beyond n", {EP_VPUSH_VAR, 2, 0, 3, EP_PLUS}},
      {"operator on empty stack", {EP_PLUS}},
      {"binary with one value", {V, 0, EP_PLUS}},
      {"counted without count word", {V, 0, EP_SUM}},
      {"count of zero", {V, 0, EP_SUM, 0, EP_PLUS}},
      {"count above the stack", {V, 0, V, 1, EP_SUM, 3}},
      {"lookup mode 2", {N, 0, N, 1, V, 0, EP_VLOOKUP, 1, 2}},
      {"lookup missing mode", {N, 0, N, 1, V, 0, EP_VLOOKUP, 1}},
      {"sumprod missing V", {V, 0, V, 1, EP_SUMPROD, 2}},
      {"sumif short of 2c+1", {V, 0, V, 1, EP_SUMIF, 1}},
      {"marker without operand", {V, 0, EP_USRCOD}},
      {"three-operand IF with two", {V, 0, V, 1, EP_IF}},
  };
  for (const auto& c : cases) {
    // For the empty case data() may be null with length 0, so the refusal has to come from the
    // length without reading a word.
    Words w = c.words;
    int32_t flag = -1;
    EXPECT_EQ(loadnlp_check_list(w.data(), static_cast<int32_t>(w.size()), 3, 0, &flag),
              QVERR_INSTRUCT_SYNTAX)
        << c.what;
  }
}

TEST(InstrListCheck, StackGrowsPastItsFirstRoom) {
  // 500 values on the stack at once, then folded into one.
  Words w;
  // 500 pushes of two words each make 1000 words. i % 3 keeps the columns at 0 to 2, below the
  // limit of 3, so only the stack depth is put to the test.
  for (int i = 0; i < 500; ++i) w.insert(w.end(), {V, i % 3});
  // Each EP_PLUS takes two values and leaves one, so 499 of them reduce 500 values to the single
  // one a valid list must leave. A sum of columns is linear, hence the flag 0 below.
  for (int i = 0; i < 499; ++i) w.push_back(EP_PLUS);
  int32_t flag = -1;
  EXPECT_EQ(loadnlp_check_list(w.data(), static_cast<int32_t>(w.size()), 3, 0, &flag), 0);
  EXPECT_EQ(flag, 0);
}

// ---------------------------------------------------------------------------
// List check: the renumbering marker

TEST(InstrListCheck, MarkerRenumbersLaterTableNumbers) {
  // The marker pair makes the check add base to the number indices that follow it: with base 5, N
  // 1 after the marker becomes N 6, while N 0 before it stays. The pair itself turns into two
  // no-ops, which keeps the list length and the offsets of later rows unchanged, and means a
  // second check would not shift the numbers again. INSTR_NUM_ONE is a reserved code rather than a
  // table index, so adding the base would destroy it.
  const struct {
    const char* what;
    Words in;
    int32_t base;
    Words out;
  } cases[] = {
      {"marker then number",
       {EP_USRCOD, INSTR_RENUMBER_MARKER, N, 0},
       5,
       {EP_NO_OP, EP_NO_OP, N, 5}},
      {"old words keep their numbers",
       {N, 0, EP_USRCOD, INSTR_RENUMBER_MARKER, N, 1, EP_PLUS},
       5,
       {N, 0, EP_NO_OP, EP_NO_OP, N, 6, EP_PLUS}},
      {"reserved codes keep their meaning",
       {N, 0, EP_USRCOD, INSTR_RENUMBER_MARKER, N, INSTR_NUM_ONE, EP_PLUS},
       5,
       {N, 0, EP_NO_OP, EP_NO_OP, N, INSTR_NUM_ONE, EP_PLUS}},
      {"vector numbers too",
       {EP_USRCOD, INSTR_RENUMBER_MARKER, EP_VPUSH_NUM, 2, 0, 1, EP_PLUS},
       3,
       {EP_NO_OP, EP_NO_OP, EP_VPUSH_NUM, 2, 3, 4, EP_PLUS}},
      {"another marker value is carried along",
       {EP_USRCOD, 12, N, 0},
       5,
       {EP_USRCOD, 12, N, 0}},
      {"base 0 only clears the marker",
       {EP_USRCOD, INSTR_RENUMBER_MARKER, N, 2},
       0,
       {EP_NO_OP, EP_NO_OP, N, 2}},
  };
  for (const auto& c : cases) {
    Words w = c.in;
    // The flag pointer may be null when the caller needs only the checking and renumbering.
    ASSERT_EQ(loadnlp_check_list(w.data(), static_cast<int32_t>(w.size()), 3, c.base, nullptr),
              0)
        << c.what;
    // Comparing the whole list also proves that words the marker does not concern were left alone.
    EXPECT_EQ(w, c.out) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Whole lists: each row's range against the code array

TEST(InstrListCheck, RowsOutsideTheCodeArrayAreRefusedBeforeReading) {
  // Row 0: x0 (2 words); row 1: x0*x1 (5 words). Seven words in all.
  Words code = {V, 0, V, 0, V, 1, EP_MULTIPLY};
  // Row 1 is accepted when start + length stays within the code array: 2 + 5 = 7 fits in 7 words
  // but not in 6. In the last case 2 + 2147483647 does not fit in int32, so the range has to be
  // judged without a 32-bit sum that could wrap to a negative number and pass.
  const struct {
    const char* what;
    int32_t start1;
    int32_t length1;
    int64_t codeLength;
    int expected;
  } cases[] = {
      {"both rows inside", 2, 5, 7, 0},
      {"second row one word past the array", 2, 5, 6, QVERR_INSTRUCT_SYNTAX},
      {"start beyond the array", 9, 1, 7, QVERR_INSTRUCT_SYNTAX},
      {"negative start", -2, 2, 7, QVERR_INSTRUCT_SYNTAX},
      {"negative length", 2, -1, 7, QVERR_INSTRUCT_SYNTAX},
      {"length overflowing int32 from the start", 2, INT32_MAX, 7, QVERR_INSTRUCT_SYNTAX},
  };
  for (const auto& c : cases) {
    Words w = code;
    const int32_t start[2] = {0, c.start1};
    const int32_t length[2] = {2, c.length1};
    int32_t flags[2] = {-1, -1};
    int32_t any = -1;
    // -9 differs from both possible answers, the failing row's index and the -1 that means no row
    // failed, so an unwritten result is noticed.
    int32_t failed = -9;
    const int rc =
        loadnlp_check_rows(w.data(), c.codeLength, 2, start, length, 2, 0, flags, &any, &failed);
    EXPECT_EQ(rc, c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(flags[0], 0);
      EXPECT_EQ(flags[1], 1);
      // One nonlinear row is enough to set the overall flag; row 0 alone would leave it at 0.
      EXPECT_EQ(any, 1);
      EXPECT_EQ(failed, -1);
    } else {
      // Row 0 covers words 0 and 1 and fits in each case, so the reported row must be the second
      // one, index 1.
      EXPECT_EQ(failed, 1) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// The record

class InstrDataTest : public ::testing::Test {
 protected:
  // Each test gets its own environment and model, so the instruction record and the string state
  // of one test cannot carry over to the next.
  void SetUp() override {
    int err = 0;
    env_ = QVcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &err);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    // The model was created from the environment, so it is deleted first.
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }

  // A record with one objective row and two constraint rows held in the
  // buffers, three columns.
  InstructionData* make_rows(const Words& obj, const Words& con0, const Words& con1) {
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a pointer. Creation keeps a record that already exists, so a test that wants a
    // fresh one must release the old one before calling this again.
    EXPECT_EQ(loadnlp_new_instruction_data(model_), 0);
    InstructionData* d = model_->instr;
    // This count is the column limit for the buffer check: {V, 2} passes and {V, 3} is refused.
    d->variables.count = 3;
    fill(&d->objective, {obj});
    fill(&d->constraints, {con0, con1});
    return d;
  }

  // Packs the rows one after another without gaps. Rows {V, 1} and {V, 2} give start 0, 2, 4,
  // length 2, 2 and end 2, 4. A failing ASSERT here leaves only this helper, and the calling test
  // goes on.
  static void fill(CodeBuffer* b, const std::vector<Words>& rows) {
    const int32_t m = static_cast<int32_t>(rows.size());
    int32_t total = 0;
    for (const Words& r : rows) total += static_cast<int32_t>(r.size());
    // One slot more than the number of rows, for the closing start entry written after the loop.
    ASSERT_EQ(loadnlp_size_code_buffer_rows(b, m + 1), 0);
    ASSERT_EQ(loadnlp_size_code_buffer_words(b, total), 0);
    int32_t at = 0;
    for (int32_t i = 0; i < m; ++i) {
      b->start[i] = at;
      b->length[i] = static_cast<int32_t>(rows[i].size());
      for (int32_t word : rows[i]) b->words[at++] = word;
      // end is one past the row's last word and has to equal start + length, which the buffer
      // check verifies.
      b->end[i] = at;
    }
    // The closing entry equals the total word count, so start[i + 1] also bounds the last row.
    b->start[m] = at;
    b->rowCount = m;
    b->wordCount = at;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

TEST_F(InstrDataTest, CreationValuesAndSecondCreateKeepsTheRecord) {
  ASSERT_EQ(model_->instr, nullptr);
  ASSERT_EQ(loadnlp_new_instruction_data(model_), 0);
  InstructionData* first = model_->instr;
  ASSERT_NE(first, nullptr);
  // -1 stands for an empty chain or no column here. The two row fields start at -2 instead,
  // because -1 is taken: errorRow uses it for the objective.
  EXPECT_EQ(first->chainHead, -1);
  EXPECT_EQ(first->constantColumn, -1);
  EXPECT_EQ(first->nodeFreeHead, -1);
  EXPECT_EQ(first->rowVarsOwner, -2);
  EXPECT_EQ(first->errorRow, -2);
  EXPECT_EQ(first->hessEvalCount, 0);
  for (const CodeBuffer* b : {&first->objective, &first->constraints}) {
    EXPECT_EQ(b->markers[0], -1);
    EXPECT_EQ(b->markers[1], -1);
    EXPECT_EQ(b->rowCount, 0);
  }
  // A planted value shows that the second create leaves the contents alone; comparing the pointer
  // alone would not reveal a record cleared in place.
  first->numbers.count = 7;
  ASSERT_EQ(loadnlp_new_instruction_data(model_), 0);
  EXPECT_EQ(model_->instr, first);
  EXPECT_EQ(model_->instr->numbers.count, 7);
}

TEST_F(InstrDataTest, ReleaseWithoutRecordAndWithFilledLists) {
  // Both a null record and a null address of the record count as success, so cleanup code can call
  // the release without testing first.
  InstructionData* none = nullptr;
  EXPECT_EQ(loadnlp_free_instruction_data(&none), 0);
  EXPECT_EQ(loadnlp_free_instruction_data(nullptr), 0);

  InstructionData* d = make_rows({V, 0}, {V, 1}, {V, 2});
  // Fills several separately allocated parts, so that the release has something to free in each of
  // them.
  ASSERT_EQ(loadnlp_new_work_lists(d), 0);
  ASSERT_EQ(loadnlp_new_class_lists(d, 1, 2, 3), 0);
  ASSERT_EQ(dstore_reserve(&d->derivStore, &d->tensorResult, 4, 12), 0);
  ASSERT_EQ(QVloadString(model_, "abc"), 0);
  // Released under the sanitizers without leaks or double frees.
  EXPECT_EQ(loadnlp_free_instruction_data(&model_->instr), 0);
  // The release clears the caller's pointer, so the model does not keep a dangling record that
  // TearDown would meet again.
  EXPECT_EQ(model_->instr, nullptr);
}

TEST_F(InstrDataTest, ResetKeepsTablesAndZeroesRowFlags) {
  InstructionData* d = make_rows({V, 0, V, 1, EP_MULTIPLY}, {V, 1}, {V, 2, EP_EXP});
  // Running the check sets the row flags the reset must clear: x0*x1 in the objective and exp(x2)
  // in constraint 1 are nonlinear.
  ASSERT_EQ(loadnlp_check_buffers(d, 0, nullptr), 0);
  ASSERT_EQ(mem_calloc(&d->numbers.values, 2), 0);
  d->numbers.count = 2;
  d->numbers.capacity = 2;
  ASSERT_EQ(QVloadString(model_, "s"), 0);
  ASSERT_EQ(mem_calloc(&d->variables.work, 3), 0);
  ASSERT_EQ(growarray_create(&d->nonlinearSeen, 3), 0);
  // The fields below get values that differ from what the reset should leave, so a field it skips
  // is seen.
  d->constraints.lnzMap[1] = 4;
  d->constraints.aux[0][0] = 9;
  d->objective.rowValue[0] = 2.5;
  d->conNonlinearCount = 3;
  d->rowVarsOwner = 2;
  d->qcCount = 5;
  d->collectQuadratic = 1;
  d->constantColumn = 3;
  // Confirms that the flags really were 1 beforehand; otherwise the zeros after the reset would
  // prove nothing.
  ASSERT_EQ(d->objective.nonlinear[0], 1);
  ASSERT_EQ(d->constraints.nonlinear[1], 1);

  ASSERT_EQ(loadnlp_reset_model_data(model_), 0);
  ASSERT_EQ(model_->instr, d);
  EXPECT_EQ(d->objective.nonlinear[0], 0);
  EXPECT_EQ(d->objective.rowValue[0], 0.0);
  EXPECT_EQ(d->constraints.nonlinear[1], 0);
  EXPECT_EQ(d->constraints.lnzMap[1], 0);
  EXPECT_EQ(d->constraints.aux[0][0], 0);
  EXPECT_EQ(d->conNonlinearCount, 0);
  EXPECT_EQ(d->qcCount, 0);
  EXPECT_EQ(d->collectQuadratic, 0);
  EXPECT_EQ(d->constantColumn, -1);
  EXPECT_EQ(d->rowVarsOwner, -2);
  // The scratch arrays are released, not just zeroed, so code running after a reset has to
  // allocate them again before use.
  EXPECT_EQ(d->nonlinearSeen.items, nullptr);
  EXPECT_EQ(d->variables.work, nullptr);
  // What survives: the lists, numbers, strings and variables.
  EXPECT_EQ(d->constraints.words[0], V);
  EXPECT_EQ(d->numbers.count, 2);
  EXPECT_EQ(d->strings.count, 1);
  EXPECT_EQ(d->variables.count, 3);
  // -1 marks a list that has strings but is not built yet. The reset keeps that state along with
  // the strings, so building can still follow.
  EXPECT_EQ(model_->stringState, -1);
  EXPECT_EQ(loadnlp_reset_model_data(nullptr), QVERR_NULL_POINTER);
}

TEST_F(InstrDataTest, BufferCheckRecordsTheFailingRow) {
  // errorRow is -2 when nothing failed, -1 for the objective and the zero-based index for a
  // constraint. The objective case fails because two values remain, the constraint case because
  // column 3 is outside the three columns.
  const struct {
    const char* what;
    Words obj, con0, con1;
    int expected;
    int32_t errorRow;
  } cases[] = {
      {"all well formed", {V, 0}, {V, 1}, {V, 2}, 0, -2},
      {"objective", {V, 0, V, 1}, {V, 1}, {V, 2}, QVERR_INSTRUCT_SYNTAX, -1},
      {"constraint 1", {V, 0}, {V, 1}, {V, 3}, QVERR_INSTRUCT_SYNTAX, 1},
  };
  for (const auto& c : cases) {
    InstructionData* d = make_rows(c.obj, c.con0, c.con1);
    d->errorRow = -2;
    EXPECT_EQ(loadnlp_check_buffers(d, 0, nullptr), c.expected) << c.what;
    EXPECT_EQ(d->errorRow, c.errorRow) << c.what;
    // Without this release make_rows would refill the existing record instead of starting from a
    // new one.
    loadnlp_free_instruction_data(&model_->instr);
  }
}

TEST_F(InstrDataTest, BufferRowWhoseEndDisagreesIsRefused) {
  InstructionData* d = make_rows({V, 0}, {V, 1}, {V, 2});
  d->constraints.end[0] = 3;  // start 0, length 2
  EXPECT_EQ(loadnlp_check_buffers(d, 0, nullptr), QVERR_INSTRUCT_SYNTAX);
  EXPECT_EQ(d->errorRow, 0);
  // Row 0 is made valid again so that the next refusal can come only from row 1.
  d->constraints.end[0] = 2;
  d->constraints.length[1] = 5;  // past the buffer's 4 words
  // Row 1 starts at 2, so with length 5 its end is 7. The two agree, which leaves the overrun of
  // the 4-word buffer as the only reason for refusal.
  d->constraints.end[1] = 7;
  EXPECT_EQ(loadnlp_check_buffers(d, 0, nullptr), QVERR_INSTRUCT_SYNTAX);
  EXPECT_EQ(d->errorRow, 1);
}

TEST(InstrCodeBuffer, StandAloneBufferSizes) {
  CodeBuffer* b = nullptr;
  ASSERT_EQ(loadnlp_new_code_buffer(&b, 4), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rowCapacity, 4);
  // Four rows get room for 40 words, ten per row.
  EXPECT_EQ(b->wordCapacity, 40);
  EXPECT_EQ(b->rowCount, 0);
  EXPECT_EQ(b->markers[0], -1);
  ASSERT_NE(b->words, nullptr);
  ASSERT_NE(b->lnzMap, nullptr);
  // Writing to the last word lets a memory checker catch an allocation smaller than the stated
  // capacity.
  b->words[39] = 1;
  b->start[4] = 40;  // the end sentinel slot exists
  CodeBuffer* same = b;
  // Creating over an existing buffer succeeds but returns the same one; the requested 9 rows are
  // not a way to enlarge it.
  ASSERT_EQ(loadnlp_new_code_buffer(&b, 9), 0);
  EXPECT_EQ(b, same);
  EXPECT_EQ(loadnlp_free_code_buffer(&b), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(loadnlp_free_code_buffer(&b), 0);
}

TEST(InstrGrowArray, ReserveDoublesAndZeroesNewItems) {
  IntList l{};
  ASSERT_EQ(growarray_create(&l, 100), 0);
  l.items[99] = 5;
  // 101 items exceed the capacity of 100, which doubles to 200. Old items are kept and the added
  // ones are zero. The later request for 150 already fits and changes nothing.
  ASSERT_EQ(growarray_reserve(&l, 101), 0);
  EXPECT_EQ(l.capacity, 200);
  EXPECT_EQ(l.items[99], 5);
  EXPECT_EQ(l.items[150], 0);
  ASSERT_EQ(growarray_reserve(&l, 150), 0);
  EXPECT_EQ(l.capacity, 200);
  growarray_free(&l);
  // A freed list can be used again without a new create; asking for 3 items from empty gives room
  // for 4.
  ASSERT_EQ(growarray_reserve(&l, 3), 0);
  EXPECT_EQ(l.capacity, 4);
  growarray_free(&l);
}

// ---------------------------------------------------------------------------
// Strings

class InstrStringTest : public InstrDataTest {
 protected:
  std::vector<double> values(int n) {
    // Ordinal values begin at 1, so an entry still at -1 was never written.
    std::vector<double> v(static_cast<size_t>(n), -1.0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(QVgetStringValue(model_, i, &v[i]), 0) << i;
    return v;
  }
};

TEST_F(InstrStringTest, WholeLoadGivesOrdinalValuesAndRanks) {
  const char* texts[] = {"b", "a", "b", "ab", "\xe9", "z", ""};
  ASSERT_EQ(QVloadStringData(model_, 7, const_cast<char**>(texts)), 0);
  EXPECT_EQ(model_->stringState, 1);
  // Order: "" < a < ab < b = b < z < 0xe9 (bytes compared unsigned).
  EXPECT_EQ(values(7), (std::vector<double>{4, 2, 4, 3, 6, 5, 1}));
  const StringList& s = model_->instr->strings;
  // Ranks are zero-based positions in sorted order, and equal strings get separate ranks in load
  // order, while their values are shared. The two "b" entries at 0 and 2 have ranks 3 and 4 but
  // both have value 4, and "z" after them gets value 5, not 6.
  const int32_t ranks[] = {3, 1, 4, 2, 6, 5, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s.ranks[i], ranks[i]) << i;
  double v = 0;
  // Seven strings have the indices 0 to 6, so 7 is the first one past the end.
  EXPECT_EQ(QVgetStringValue(model_, 7, &v), QVERR_NOT_AVAILABLE);
  EXPECT_EQ(QVgetStringValue(model_, -1, &v), QVERR_NOT_AVAILABLE);
  EXPECT_EQ(QVgetStringValue(model_, 0, nullptr), QVERR_NULL_POINTER);
}

TEST_F(InstrStringTest, AppendThenBuild) {
  for (const char* t : {"b", "a", "b"}) ASSERT_EQ(QVloadString(model_, t), 0);
  EXPECT_EQ(model_->stringState, -1);
  double v = 0;
  // Values depend on the sorted order of the whole list, so they cannot be read between the first
  // append and the build.
  EXPECT_EQ(QVgetStringValue(model_, 0, &v), QVERR_STRINGS_NOT_LOADED);
  ASSERT_EQ(QVbuildStringData(model_), 0);
  EXPECT_EQ(values(3), (std::vector<double>{2, 1, 2}));
  // Once built, the list is closed: appending, building again and loading a whole list are all
  // refused, since a new string could change values already handed out.
  EXPECT_EQ(QVloadString(model_, "c"), QVERR_STRINGS_LOADED);
  EXPECT_EQ(QVbuildStringData(model_), QVERR_STRINGS_LOADED);
  // The temporary vector lives until the end of the full expression, so its data pointer stays
  // valid during the call.
  EXPECT_EQ(QVloadStringData(model_, 1, const_cast<char**>(std::vector<const char*>{"x"}.data())),
            QVERR_STRINGS_LOADED);
}

TEST_F(InstrStringTest, ManyAppendsGrowTheList) {
  std::vector<std::string> texts;
  // Gives 40 distinct texts, a0 to z0 and then a1 to n1. Their sorted order a0, a1, b0, b1 differs
  // from the load order, so values that merely followed the load order would fail.
  for (int i = 0; i < 40; ++i) texts.push_back(std::string(1, static_cast<char>('a' + i % 26)) +
                                                std::to_string(i / 26));
  for (const std::string& t : texts) ASSERT_EQ(QVloadString(model_, t.c_str()), 0);
  ASSERT_EQ(QVbuildStringData(model_), 0);
  std::vector<double> v = values(40);
  // Comparing each pair checks order in both directions, and the diagonal checks that a string is
  // not below itself.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j)
      EXPECT_EQ(v[i] < v[j], texts[i] < texts[j]) << texts[i] << " " << texts[j];
}

TEST_F(InstrStringTest, LengthLimitIsInclusive) {
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_STRING_LENLMT, 5), 0);
  // The limit counts characters without the terminating zero: five pass, six are refused.
  EXPECT_EQ(QVloadString(model_, "abcde"), 0);
  EXPECT_EQ(QVloadString(model_, "abcdef"), QVERR_STRING_LENGTH);
  ASSERT_EQ(QVbuildStringData(model_), 0);
  // A refused append leaves the list usable; the string accepted before it is still there and gets
  // built.
  EXPECT_EQ(model_->instr->strings.count, 1);
}

TEST_F(InstrStringTest, RefusedWholeLoadLeavesNoList) {
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_STRING_LENLMT, 3), 0);
  // The first text fits the limit and the second does not, so this shows that a failure part way
  // also drops what was already accepted.
  const char* texts[] = {"abc", "abcd"};
  EXPECT_EQ(QVloadStringData(model_, 2, const_cast<char**>(texts)), QVERR_STRING_LENGTH);
  EXPECT_EQ(model_->stringState, 0);
  EXPECT_EQ(model_->instr->strings.count, 0);
  // A new list can be loaded and built afterwards.
  ASSERT_EQ(QVloadString(model_, "x"), 0);
  ASSERT_EQ(QVbuildStringData(model_), 0);
  EXPECT_EQ(values(1), std::vector<double>{1});
}

TEST_F(InstrStringTest, DeleteEntriesKeepsValuesDeleteAllStartsOver) {
  const char* texts[] = {"q", "p"};
  ASSERT_EQ(QVloadStringData(model_, 2, const_cast<char**>(texts)), 0);
  // This drops only the texts. The values computed from them remain readable, because comparing
  // strings by value no longer needs the texts.
  ASSERT_EQ(QVdeleteStringData(model_), 0);
  EXPECT_EQ(model_->instr->strings.entries, nullptr);
  EXPECT_EQ(values(2), (std::vector<double>{2, 1}));
  // This drops the values as well and returns the state to 0, after which both delete calls report
  // that no list is loaded and a new load is accepted.
  ASSERT_EQ(QVdeleteString(model_), 0);
  EXPECT_EQ(model_->stringState, 0);
  double v = 0;
  EXPECT_EQ(QVgetStringValue(model_, 0, &v), QVERR_STRINGS_NOT_LOADED);
  EXPECT_EQ(QVdeleteString(model_), QVERR_STRINGS_NOT_LOADED);
  EXPECT_EQ(QVdeleteStringData(model_), QVERR_STRINGS_NOT_LOADED);
  const char* again[] = {"z"};
  ASSERT_EQ(QVloadStringData(model_, 1, const_cast<char**>(again)), 0);
  EXPECT_EQ(values(1), std::vector<double>{1});
}

TEST_F(InstrStringTest, RefusalsOfArgumentsAndLoadedModels) {
  EXPECT_EQ(QVloadStringData(nullptr, 0, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVloadStringData(model_, 1, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVloadString(model_, nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVbuildStringData(nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVdeleteString(nullptr), QVERR_NULL_POINTER);
  EXPECT_EQ(QVdeleteStringData(nullptr), QVERR_NULL_POINTER);
  double v = 0;
  EXPECT_EQ(QVgetStringValue(nullptr, 0, &v), QVERR_NULL_POINTER);
  // Building an empty list changes nothing.
  EXPECT_EQ(QVbuildStringData(model_), 0);
  EXPECT_EQ(model_->stringState, 0);

  const double obj[] = {1.0};
  const double rhs[] = {1.0};
  const char types[] = {'L'};
  const int colStart[] = {0, 1};
  const double a[] = {1.0};
  const int rowIdx[] = {0};
  // A model with one row and one column is enough to count as loaded. From here on the string
  // calls return QVERR_ALREADY_LOADED, so strings have to be loaded before the model data, and the
  // null checks above have to run before this step.
  ASSERT_EQ(QVloadLPData(model_, 1, 1, 1, 0.0, obj, rhs, types, 1, colStart, nullptr, a, rowIdx,
                         nullptr, nullptr),
            0);
  const char* texts[] = {"a"};
  EXPECT_EQ(QVloadStringData(model_, 1, const_cast<char**>(texts)), QVERR_ALREADY_LOADED);
  EXPECT_EQ(QVloadString(model_, "a"), QVERR_ALREADY_LOADED);
  EXPECT_EQ(QVbuildStringData(model_), QVERR_ALREADY_LOADED);
}

TEST_F(InstrStringTest, ReleasedRecordMeansNoList) {
  ASSERT_EQ(QVloadString(model_, "a"), 0);
  ASSERT_EQ(QVbuildStringData(model_), 0);
  // A failed load releases the record with the list in it.
  loadnlp_free_instruction_data(&model_->instr);
  double v = 0;
  EXPECT_EQ(QVgetStringValue(model_, 0, &v), QVERR_STRINGS_NOT_LOADED);
  EXPECT_EQ(QVdeleteString(model_), QVERR_STRINGS_NOT_LOADED);
  EXPECT_EQ(QVloadString(model_, "b"), 0);
}

TEST_F(InstrStringTest, SetValuesForWorkingModels) {
  EXPECT_EQ(loadnlp_set_string_values(nullptr, 1, nullptr), QVERR_NULL_POINTER);
  // Without values there is nothing to store, so the call succeeds and does not even create the
  // record.
  EXPECT_EQ(loadnlp_set_string_values(model_, 2, nullptr), 0);
  EXPECT_EQ(model_->instr, nullptr);
  const double given[] = {3.0, 1.0, 2.0};
  // The given values are stored as they are, without texts and without ranking, so the list counts
  // as built although entries is null.
  ASSERT_EQ(loadnlp_set_string_values(model_, 3, given), 0);
  EXPECT_EQ(model_->stringState, 1);
  EXPECT_EQ(model_->instr->strings.entries, nullptr);
  EXPECT_EQ(values(3), (std::vector<double>{3, 1, 2}));
  // Deleting the texts succeeds even when there are none, because the state says a list is loaded;
  // the values stay.
  EXPECT_EQ(QVdeleteStringData(model_), 0);
  EXPECT_EQ(values(3), (std::vector<double>{3, 1, 2}));
}

TEST(InstrStringRule, OnlyComparisonsTakeTwoStrings) {
  for (int32_t op = EP_PLUS; op <= EP_VPUSH_STR; ++op) {
    // Relies on the comparison opcodes forming one unbroken block from EP_EQUAL to EP_GTHAN.
    const bool comparison = op >= EP_EQUAL && op <= EP_GTHAN;
    // The first two arguments tell whether each operand is a string (1) or not (0). Mixed operands
    // are refused even for comparisons, and a -1 operand gives -1 again, so an earlier refusal
    // carries through.
    EXPECT_EQ(loadnlp_string_operand_rule(0, 0, op), 0) << op;
    EXPECT_EQ(loadnlp_string_operand_rule(1, 1, op), comparison ? 0 : -1) << op;
    EXPECT_EQ(loadnlp_string_operand_rule(1, 0, op), -1) << op;
    EXPECT_EQ(loadnlp_string_operand_rule(0, 1, op), -1) << op;
    EXPECT_EQ(loadnlp_string_operand_rule(-1, 1, op), -1) << op;
  }
}

}  // namespace
