// Callback setters, the evaluation trampoline and the kit's log forwarder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model.h"

namespace {

// A model with 3 rows and 4 columns.
class CallbackTest : public ::testing::Test {
 protected:
  // The sizes matter to the tests below. Three rows and the objective make four row flags, rows -1
  // to 2 are valid, and the column count 4 is what the trampoline passes as the changed variable
  // when the point is not new.
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, 1, 1, 1};
    const double b[] = {1, 2, 3};
    const int starts[] = {0, 1, 2, 3, 4};
    const int rows[] = {0, 1, 2, 0};
    const double a[] = {1, 1, 1, 1};
    ASSERT_EQ(QVloadLPData(model_, 3, 4, 1, 0.0, c, b, "LLL", 4, starts, nullptr, a, rows,
                           nullptr, nullptr),
              0);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Copies the flags so they can be compared as a whole. An empty result stands for a null array,
  // which means every row is served, while a vector of zeros means that none is.
  std::vector<char> flags() const {
    if (model_->gradRowFlags == nullptr) return {};
    return std::vector<char>(model_->gradRowFlags,
                             model_->gradRowFlags + model_->gradRowFlagCount);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// These callbacks are compared by address and not called in the tests. They exist because each
// setter takes its own function type.
int progress_cb(QuorvModel*, int, void*) { return 0; }
int fde_cb(QuorvModel*, void*, int, int, int, double*, int, int*, int, double*, double*, int*) {
  return 0;
}
int hess_cb(QuorvModel*, void*, int, double*, double*, double*, double*, int, int, int*,
            double*) {
  return 0;
}
int user_cb(QuorvModel*, int, double*, void*, double*) { return 0; }
int mip_cb(QuorvModel*, void*, double, double*) { return 0; }

// What the evaluation callbacks of one test saw.
struct Seen {
  // The counters and the recorded arguments are written by the callbacks, while funcalcResult and
  // gradResult are set by the test and handed back as the callback's return value.
  int funcalcCalls = 0;
  // -99 cannot be mistaken for a real argument, since -1 already stands for the objective row here
  // and for a new point in changedVar.
  int funcalcRow = -99;
  int changedVar = -99;
  int funcalcResult = 0;
  int gradCalls = 0;
  int gradRow = -99;
  int gradNewPoint = -99;
  std::vector<int> gradCols;
  int gradResult = 0;
};

// The value carries the row it was computed for: with x[0] = 0.5, row 2 gives 20.5 and the
// objective, row -1, gives -9.5. A wrong row shift in the trampoline thus shows in the value as
// well as in the recorded row.
int funcalc_cb(QuorvModel*, void* data, int row, double* x, int changedVar, double, double* value,
               void*) {
  Seen* s = static_cast<Seen*>(data);
  ++s->funcalcCalls;
  s->funcalcRow = row;
  s->changedVar = changedVar;
  *value = x[0] + 10.0 * row;
  return s->funcalcResult;
}

// Writes 100 + column into each listed partial.
int grad_cb(QuorvModel*, void* data, int row, double*, double*, double*, int newPoint, int count,
            int* cols, double* partials) {
  Seen* s = static_cast<Seen*>(data);
  ++s->gradCalls;
  s->gradRow = row;
  s->gradNewPoint = newPoint;
  s->gradCols.assign(cols, cols + count);
  // Partials are stored by position in the list, not by column. The trampoline has to move them to
  // their columns, and the base of 100 lets a test see that this callback wrote them.
  for (int i = 0; i < count; ++i) partials[i] = 100.0 + cols[i];
  return s->gradResult;
}

// Writes 200 + column into the full-length vector at each listed column.
int full_grad_cb(QuorvModel*, void* data, int row, double*, double*, double*, int newPoint,
                 int count, int* cols, double* full) {
  Seen* s = static_cast<Seen*>(data);
  ++s->gradCalls;
  s->gradRow = row;
  s->gradNewPoint = newPoint;
  s->gradCols.assign(cols, cols + count);
  // The index is the column itself, so no move is needed afterwards. The base of 200 tells these
  // entries from those of grad_cb.
  for (int i = 0; i < count; ++i) full[cols[i]] = 200.0 + cols[i];
  return s->gradResult;
}

TEST(CallbackSetters, NullModelGives2010) {
  // The calls are wrapped so that one loop can make them all, and the index in the message names
  // the setter that failed.
  const std::vector<std::function<int()>> calls = {
      [] { return QVsetCallback(nullptr, progress_cb, nullptr); },
      [] { return QVsetFDECallback(nullptr, fde_cb, nullptr); },
      [] { return QVsetFuncalc(nullptr, funcalc_cb, nullptr); },
      [] { return QVsetGradcalc(nullptr, grad_cb, nullptr, -1, nullptr); },
      [] { return QVsetGradcalcFullPartial(nullptr, grad_cb, nullptr, 0, nullptr); },
      [] { return QVsetHessdccalc(nullptr, hess_cb, nullptr); },
      [] { return QVsetUsercalc(nullptr, user_cb, nullptr); },
      [] { return QVsetUserInstructCallback(nullptr, user_cb, nullptr); },
      [] { return QVsetMIPCallback(nullptr, mip_cb, nullptr); },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), 2010) << "setter " << i;
}

TEST_F(CallbackTest, PlainSettersStoreFunctionAndData) {
  int data = 0;
  EXPECT_EQ(QVsetCallback(model_, progress_cb, &data), 0);
  EXPECT_EQ(model_->callback, progress_cb);
  EXPECT_EQ(model_->callbackData, &data);
  EXPECT_EQ(QVsetFDECallback(model_, fde_cb, &data), 0);
  EXPECT_EQ(model_->fdeFunc, fde_cb);
  EXPECT_EQ(model_->fdeData, &data);
  EXPECT_EQ(QVsetMIPCallback(model_, mip_cb, &data), 0);
  EXPECT_EQ(model_->mipCallback, mip_cb);
  EXPECT_EQ(model_->mipCallbackData, &data);

  // The user instruction callback is the same pair as the user function.
  int other = 0;
  // Two different data pointers are used on purpose: after the second setter the pair holds
  // &other, which proves that both setters write the same fields.
  EXPECT_EQ(QVsetUsercalc(model_, user_cb, &data), 0);
  EXPECT_EQ(QVsetUserInstructCallback(model_, user_cb, &other), 0);
  EXPECT_EQ(model_->usercalcFunc, user_cb);
  EXPECT_EQ(model_->usercalcData, &other);

  // A null second-derivative function takes its data with it.
  EXPECT_EQ(QVsetHessdccalc(model_, hess_cb, &data), 0);
  EXPECT_EQ(model_->hessData, &data);
  EXPECT_EQ(QVsetHessdccalc(model_, nullptr, &data), 0);
  EXPECT_EQ(model_->hessFunc, nullptr);
  EXPECT_EQ(model_->hessData, nullptr);
}

TEST_F(CallbackTest, FuncalcInstallsTheTrampolineAndNullRemovesIt) {
  Seen seen;
  EXPECT_EQ(QVsetFuncalc(model_, funcalc_cb, &seen), 0);
  EXPECT_EQ(model_->funcalcFunc, funcalc_cb);
  EXPECT_EQ(model_->funcalcData, &seen);
  EXPECT_EQ(model_->fdeFunc, callback_eval_trampoline);
  EXPECT_EQ(model_->fdeData, &seen);
  // The data pointer passed with the null function is dropped, so fdeData ends up null rather than
  // &seen.
  EXPECT_EQ(QVsetFuncalc(model_, nullptr, &seen), 0);
  EXPECT_EQ(model_->fdeFunc, nullptr);
  EXPECT_EQ(model_->fdeData, nullptr);
}

// Which rows the gradient callback serves: a flag per row, the objective
// first; no flags at all means every row.
TEST_F(CallbackTest, GradientSettersRowFlags) {
  // Flags are indexed by row + 1. Rows -1 and 2 therefore set entries 0 and 3, which gives {1, 0,
  // 0, 1}.
  const int someRows[] = {-1, 2};
  // Of these, row 1 alone lies in the range -1 to 2, so the result is {0, 0, 1, 0}. The others are
  // skipped without making the setter fail.
  const int outside[] = {-2, 3, 1, 7};
  // The two setters read the count in opposite ways. For QVsetGradcalc -1 means every row and 0
  // means none; for QVsetGradcalcFullPartial 0 means every row and -1 means none. A null row list
  // means every row for both.
  const struct {
    bool fullPartial;
    int count;
    const int* rows;
    std::vector<char> flags;  // empty: no flags
  } cases[] = {
      {false, -1, someRows, {}},
      {false, 2, nullptr, {}},
      {false, 0, someRows, {0, 0, 0, 0}},
      {false, 2, someRows, {1, 0, 0, 1}},
      {false, 4, outside, {0, 0, 1, 0}},
      {true, 0, someRows, {}},
      {true, 2, nullptr, {}},
      {true, -1, someRows, {0, 0, 0, 0}},
      {true, 2, someRows, {1, 0, 0, 1}},
      {true, 4, outside, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.fullPartial ? "full/partial" : "gradcalc")
                                      << " count " << c.count);
    // Flags left by an earlier call must go whatever this one decides.
    ASSERT_EQ(QVsetGradcalc(model_, grad_cb, nullptr, 1, someRows), 0);
    // Local to each pass, so the gradData check proves that this call stored its own pointer and
    // not the null left by the call before.
    int data = 0;
    const int rc = c.fullPartial
                       ? QVsetGradcalcFullPartial(model_, full_grad_cb, &data, c.count, c.rows)
                       : QVsetGradcalc(model_, grad_cb, &data, c.count, c.rows);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(flags(), c.flags);
    EXPECT_EQ(model_->gradData, &data);
    if (c.fullPartial) {
      EXPECT_EQ(model_->gradFullPartialFunc, full_grad_cb);
    }
  }
}

TEST_F(CallbackTest, NullGradientFunctionClearsDataAndFlags) {
  int data = 0;
  const int rows[] = {0};
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &data, 1, rows), 0);
  ASSERT_NE(model_->gradRowFlags, nullptr);
  // The call goes through the other setter than the one that made the flags, which shows that both
  // setters share one set of data and flags.
  EXPECT_EQ(QVsetGradcalcFullPartial(model_, nullptr, &data, 1, rows), 0);
  EXPECT_EQ(model_->gradFullPartialFunc, nullptr);
  EXPECT_EQ(model_->gradData, nullptr);
  EXPECT_EQ(model_->gradRowFlags, nullptr);
  // The other setter's function stays; only the shared data and flags went.
  EXPECT_EQ(model_->gradFunc, grad_cb);
}

// Calls the evaluation interface the way a solver would, through the function pointer stored in
// the model. QVsetFuncalc puts the trampoline there, and a test adds a gradient callback where it
// needs one.
class TrampolineTest : public CallbackTest {
 protected:
  // The base fixture has to run first, because the setter needs the model it creates.
  void SetUp() override {
    CallbackTest::SetUp();
    ASSERT_EQ(QVsetFuncalc(model_, funcalc_cb, &seen_), 0);
  }

  // One call of the installed function-evaluation interface.
  int eval(int base, int row, int mode, int newPoint, std::vector<int> vars) {
    double x[4] = {0.5, 1.5, 2.5, 3.5};
    // The value is reset on each call, but d_ and errors_ are not. A test can thus follow them
    // over several calls, and must clear errors_ itself to count one call alone.
    value_ = -1.0;
    return model_->fdeFunc(model_, model_->fdeData, base, row, mode, x, newPoint, vars.data(),
                           static_cast<int>(vars.size()), &value_, d_, &errors_);
  }

  // Passed as data to the function and the gradient callbacks alike, so one record shows which of
  // them ran.
  Seen seen_;
  double value_ = 0.0;
  // One entry per column. -1 marks an entry as unwritten, since the gradient callbacks store 100
  // or more.
  double d_[4] = {-1, -1, -1, -1};
  int errors_ = 0;
};

TEST_F(TrampolineTest, ValueGoesThroughTheFuncalcCallback) {
  // The trampoline subtracts the base from the row, so row 3 with base 1 reaches the callback as
  // row 2. A new point arrives as changed variable -1, any other as the column count.
  const struct {
    int base, row, newPoint;
    int libRow, changedVar;
  } cases[] = {
      {0, 1, 1, 1, -1},
      {0, -1, 0, -1, 4},  // the objective; not a new point: the column count
      {1, 3, 1, 2, -1},   // one-based
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "base " << c.base << " row " << c.row);
    EXPECT_EQ(eval(c.base, c.row, 1, c.newPoint, {}), 0);
    EXPECT_EQ(seen_.funcalcRow, c.libRow);
    EXPECT_EQ(seen_.changedVar, c.changedVar);
    EXPECT_DOUBLE_EQ(value_, 0.5 + 10.0 * c.libRow);
  }
  EXPECT_EQ(errors_, 0);
  EXPECT_EQ(seen_.gradCalls, 0);  // mode 1 asks for no derivatives
}

TEST_F(TrampolineTest, FailingFuncalcAddsOneErrorAndStillReturnsZero) {
  // The callback's 7 is not added to the total. A failure counts as one, taking errors_ from 2 to
  // 3, and the trampoline itself still returns 0.
  seen_.funcalcResult = 7;
  errors_ = 2;
  EXPECT_EQ(eval(0, 0, 1, 1, {}), 0);
  EXPECT_EQ(errors_, 3);
}

TEST_F(TrampolineTest, GradcalcFillsTheListedColumnsOnly) {
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &seen_, -1, nullptr), 0);
  // Mode 3 asks for value and derivatives together, so both callbacks run once. Row 2 becomes 1
  // and the list {4, 2} becomes {3, 1} in the same order.
  EXPECT_EQ(eval(1, 2, 3, 1, {4, 2}), 0);  // one-based columns 3 and 1
  EXPECT_EQ(seen_.funcalcCalls, 1);
  EXPECT_EQ(seen_.gradCalls, 1);
  EXPECT_EQ(seen_.gradRow, 1);
  EXPECT_EQ(seen_.gradNewPoint, 1);
  EXPECT_EQ(seen_.gradCols, (std::vector<int>{3, 1}));
  // The callback wrote 103 at position 0 of its own list, and the trampoline placed it at column
  // 3. Columns 0 and 2 were not listed and keep their -1.
  EXPECT_DOUBLE_EQ(d_[3], 103.0);
  EXPECT_DOUBLE_EQ(d_[1], 101.0);
  EXPECT_DOUBLE_EQ(d_[0], -1.0);
  EXPECT_DOUBLE_EQ(d_[2], -1.0);
  EXPECT_EQ(errors_, 0);
}

TEST_F(TrampolineTest, FullPartialGetsTheFullVectorAndWinsOverGradcalc) {
  // Both gradient callbacks are installed, and the values of 200 and more below show which one was
  // called.
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &seen_, -1, nullptr), 0);
  ASSERT_EQ(QVsetGradcalcFullPartial(model_, full_grad_cb, &seen_, 0, nullptr), 0);
  EXPECT_EQ(eval(0, -1, 2, 5, {0, 3}), 0);
  EXPECT_EQ(seen_.gradCalls, 1);
  EXPECT_EQ(seen_.gradRow, -1);
  EXPECT_EQ(seen_.gradNewPoint, 1);  // any nonzero new-point flag arrives as 1
  EXPECT_DOUBLE_EQ(d_[0], 200.0);
  EXPECT_DOUBLE_EQ(d_[3], 203.0);
  EXPECT_EQ(seen_.funcalcCalls, 0);  // mode 2 asks for no value
}

TEST_F(TrampolineTest, GradientResultCountsFailures) {
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &seen_, -1, nullptr), 0);
  const struct {
    int result;
    // A positive result is added as it is, so 2 adds 2. A negative one counts as a single failure,
    // so -3 adds 1.
    int added;
  } cases[] = {{0, 0}, {2, 2}, {-3, 1}};
  for (const auto& c : cases) {
    seen_.gradResult = c.result;
    errors_ = 0;
    EXPECT_EQ(eval(0, 0, 2, 1, {1}), 0);
    EXPECT_EQ(errors_, c.added) << "callback result " << c.result;
  }
}

TEST_F(TrampolineTest, RowsTheFlagsDoNotListAreNotServedByTheCallback) {
  const int rows[] = {-1, 2};
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &seen_, 2, rows), 0);
  // The flags are {1, 0, 0, 1}: row 2 is served, row 1 is not. An unserved row is no error for the
  // caller, and the evaluation still returns 0.
  EXPECT_EQ(eval(0, 2, 2, 1, {0}), 0);
  EXPECT_EQ(seen_.gradCalls, 1);
  EXPECT_EQ(eval(0, 1, 2, 1, {0}), 0);
  EXPECT_EQ(seen_.gradCalls, 1);
  // A row beyond the flags (added after they were made) is not listed; the
  // flags are never read beyond their end.
  EXPECT_EQ(eval(0, 40, 2, 1, {0}), 0);
  EXPECT_EQ(eval(0, -5, 2, 1, {0}), 0);
  EXPECT_EQ(seen_.gradCalls, 1);
  EXPECT_DOUBLE_EQ(d_[0], 100.0);  // only the served row wrote it
}

TEST_F(TrampolineTest, ListOutsideTheColumnsIsOneFailureAndWritesNothing) {
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &seen_, -1, nullptr), 0);
  // Column 4 is one past the last and -1 one before the first. A single bad entry rejects the
  // whole list before the callback runs, so the valid columns beside it are not written either.
  const std::vector<int> lists[] = {{0, 4}, {-1}, {1, 2, 3, 99}};
  for (const auto& list : lists) {
    errors_ = 0;
    EXPECT_EQ(eval(0, 0, 2, 1, list), 0);
    EXPECT_EQ(errors_, 1);
  }
  EXPECT_EQ(seen_.gradCalls, 0);
  for (double v : d_) EXPECT_DOUBLE_EQ(v, -1.0);
}

TEST_F(TrampolineTest, WorkArraysHoldTheListEvenWhenItRepeatsColumns) {
  ASSERT_EQ(QVsetGradcalc(model_, grad_cb, &seen_, -1, nullptr), 0);
  // Twelve entries over four columns: more than one per column plus one.
  std::vector<int> list;
  // The list is 0, 1, 2, 3 three times over. The callback must receive all twelve entries with
  // repeats kept, so the work arrays have to follow the length of the list and not the number of
  // columns.
  for (int i = 0; i < 12; ++i) list.push_back(i % 4);
  EXPECT_EQ(eval(0, 0, 2, 1, list), 0);
  EXPECT_GE(model_->evalWorkCap, 12);
  EXPECT_EQ(seen_.gradCols.size(), 12u);
  EXPECT_EQ(errors_, 0);
}

TEST_F(CallbackTest, KitStreamForwardsToTheModelsLog) {
  struct Log {
    std::vector<std::string> lines;
    QuorvModel* model = nullptr;
  } log;
  // With no log function installed the text is dropped, so it must be missing from the lines
  // checked at the end.
  callback_kit_stream(model_, "ignored without a log\n");
  model_->logData = &log;
  // The lambda captures nothing, which lets it convert to the plain function pointer stored in the
  // model. It reaches the local record through the data argument instead.
  model_->logDispatch = [](QuorvModel* m, char* text, void* data) {
    Log* l = static_cast<Log*>(data);
    l->model = m;
    l->lines.emplace_back(text);
    return 0;
  };
  callback_kit_stream(model_, "Interior-point iteration 3\n");
  // A null stream handle has to be ignored. The log must still hold exactly one line, with its
  // text and newline unchanged.
  callback_kit_stream(nullptr, "no model\n");
  EXPECT_EQ(log.lines, std::vector<std::string>{"Interior-point iteration 3\n"});
  EXPECT_EQ(log.model, model_);
}

}  // namespace
