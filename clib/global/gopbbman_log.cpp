// The iteration log, opcode names, operator kinds, row caches and the
// phase clock.
#include "gopbbman_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/instr_codes.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_compact.h"
#include "gopbbman_box_store.h"
#include "gopbbman_defrow.h"

namespace {

// Codes without a text yield an empty string, which adds nothing to the line, though any nonzero
// code still forces the line to be written.
const char* tag_i(int32_t v) {
  switch (v) {
    case 1: return "(*I)";
    case 2: return "(*I-)";
    case 3: return "(*WA)";
    case 4: return "(*WM)";
    default: return "";
  }
}

const char* tag_e(int32_t v) {
  switch (v) {
    case 1: return "(*E1)";
    case 2: return "(*E2)";
    case 3: return "(*E3)";
    case 4: return "(*E4)";
    case 5: return "(*E5)";
    case 6: return "(*ERX)";
    case 100: return "(*E100)";
    default: return "";
  }
}

// Text in buf must already be terminated, since its length tells where to write. What does not fit
// is cut, and the result stays terminated.
void append(char* buf, size_t cap, const char* text) {
  const size_t used = std::strlen(buf);
  if (used + 1 >= cap) return;
  std::snprintf(buf + used, cap - used, "%s", text);
}

// Phase types that only feed group totals keep no seconds of their own.
bool own_seconds(int32_t type) { return type != 3 && type != 7 && type != 10; }
// Types 3 and 10 add their reduction to their group alone, and types 4 to 7 have it recorded
// nowhere.
bool keeps_reduction(int32_t type) { return type == 1 || type == 2 || type == 8 || type == 9; }

}  // namespace

void gopbbman_log_line(QuorvModel* model, const GopBoxStore* curr, int32_t iteration,
                       int32_t period, int32_t printLevel, int32_t factor, int32_t tagI,
                       int32_t tagN, int32_t tagE, int32_t tagM, int32_t tagT, int32_t seconds,
                       char* line, char* tags, double objSign, double best, double floor) {
  // A period below 1 must leave here, before the remainder by it is taken.
  if (iteration < 1 || period < 1) return;
  const bool tagged = tagI != 0 || tagN != 0 || tagE != 0 || tagM != 0 || tagT != 0;
  if (!(iteration % period == 0 || iteration == 1 || tagged)) return;
  if (model->logFunc == nullptr || (printLevel & GOP_PRINT_LOG) == 0) return;
  // Period 100 and factor 40 repeat the header at 4000, 8000 and so on; a factor of 0 or less
  // leaves only the one at iteration 1. The product is 64-bit so that it cannot overflow.
  const int64_t headerEvery = static_cast<int64_t>(period) * factor;
  if (iteration == 1 || (headerEvery > 0 && iteration % headerEvery == 0)) {
    std::snprintf(line, GOP_LOG_LINE_CAP, "%s",
                  "\n\n  #ITERs    TIME(s)    LOWER BOUND     UPPER BOUND    BOXES\n\n");
    // The header goes out before the row is formatted because both use the same buffer.
    model->logFunc(model, line, model->logData);
  }
  tags[0] = '\0';
  append(tags, GOP_LOG_TAG_CAP, tag_i(tagI));
  if (tagN == 1) append(tags, GOP_LOG_TAG_CAP, "(*N)");
  if (tagT == 1) append(tags, GOP_LOG_TAG_CAP, "(*T1)");
  if (tagT == 2) append(tags, GOP_LOG_TAG_CAP, "(*T2)");
  append(tags, GOP_LOG_TAG_CAP, tag_e(tagE));
  if (tagM >= 1 && tagM <= 18) {
    char m[16];
    std::snprintf(m, sizeof m, "(*M%d)", static_cast<int>(tagM));
    append(tags, GOP_LOG_TAG_CAP, m);
  }
  double lower = floor;
  double upper = best;
  // Negation swaps the roles of the two values: a minimization best of -10 with floor -12 is shown
  // as lower bound 10 and upper bound 12.
  if (objSign == -1.0) {
    lower = -best;
    upper = -floor;
  }
  // The '+' flag has no effect on unsigned conversions, so the counts are
  // written without it.
  std::snprintf(line, GOP_LOG_LINE_CAP, " %8u  %8u  %+8.6e   %+8.6e   %6u %s \n",
                static_cast<unsigned>(iteration), static_cast<unsigned>(seconds), lower, upper,
                static_cast<unsigned>(curr->tag[0]), tags);
  model->logFunc(model, line, model->logData);
}

// The name is first formatted into 48 bytes and then appended, so either buffer can cut it.
// EP_SUMIF gets three trailing blanks instead of one.
void gopbbman_opcode_name(char* buf, size_t cap, int32_t opcode) {
  const InstrOpcodeInfo* info = instr_opcode_info(opcode);
  char text[48];
  if (info == nullptr || info->name == nullptr)
    std::snprintf(text, sizeof text, " ?????? ");
  else if (opcode == EP_SUMIF)
    std::snprintf(text, sizeof text, " %s   ", info->name);
  else
    std::snprintf(text, sizeof text, " %s ", info->name);
  append(buf, cap, text);
}

int gopbbman_operator_kinds(QuorvModel* model) {
  InstructionData* d = model->instr;
  const int32_t n = d->variables.count;
  const CodeBuffer& obj = d->objective;
  const CodeBuffer& c = d->constraints;
  if (growarray_create(&d->varUseCount, n) != QVERR_OK ||
      growarray_create(&d->varDefRow, n) != QVERR_OK ||
      growarray_create(&d->varOperatorKind, n) != QVERR_OK ||
      growarray_create(&d->rowOperator, c.rowCount) != QVERR_OK ||
      growarray_create(&d->varDefOperator, n) != QVERR_OK)
    return QVERR_NO_MEMORY;
  int32_t* uses = d->varUseCount.items;
  const auto count = [&](const CodeBuffer& b, int32_t from, int32_t to) {
    for (int32_t ip = from; ip < to;) {
      // Stepping by whole instructions keeps an operand from being read as an opcode. A size of 0
      // or less ends the row, as the loop could not advance.
      const int32_t size = linearz_instruction_words(b.words, ip, to);
      if (size <= 0) break;
      if (b.words[ip] == EP_PUSH_VAR && b.words[ip + 1] >= 0 && b.words[ip + 1] < n)
        ++uses[b.words[ip + 1]];
      ip += size;
    }
  };
  for (int32_t r = 0; r < obj.rowCount; ++r) count(obj, obj.start[r], obj.end[r]);
  // The rows that the relaxation's reformulation duplicated (from -S on) are
  // not counted.
  const int32_t reformed = model->reformState < 0 ? -model->reformState : c.rowCount;
  // A reformState of -5 with 8 rows counts rows 0 to 4.
  for (int32_t r = 0; r < c.rowCount && r < reformed; ++r) count(c, c.start[r], c.end[r]);

  // -1 means that no row defines the variable.
  std::fill_n(d->varDefRow.items, n, -1);
  // Without an open relaxation the scan starts at rowCount, so no defining rows are recorded.
  const int32_t first = model->relaxOpen != 0 ? model->relaxRowStart : c.rowCount;
  for (int32_t r = std::max(first, 0); r < c.rowCount; ++r) {
    GopDefiningRow row;
    if (!gopbbman_defining_row(c, r, &row) || row.var >= n) continue;
    const int32_t s = c.start[r];
    const int32_t len = c.end[r] - s;
    const int32_t* w = c.words;
    d->varDefRow.items[row.var] = r;
    // The row's top operator: a counted operator over pushed variables, the
    // table operators by their length, otherwise the word before the push
    // of the defined variable.
    int32_t op = w[row.to - 1];
    // For a one-word operator the word at row.to - 2 can be a variable index that happens to equal
    // an opcode, so the row length must confirm the match. A counted operator over k = 3 variables
    // needs 2 * 3 + 5 = 11 words, and EP_SUMIF 4 * 3 + 7 = 19.
    if (row.to - 2 >= s) {
      const int32_t counted = w[row.to - 2];
      const int32_t k = w[row.to - 1];
      if (counted == EP_SUMIF && len == 4 * k + 7) op = EP_SUMIF;
      else if (len == 2 * k + 5 && instr_opcode_info(counted) != nullptr &&
               instr_opcode_info(counted)->operand == INSTR_OPND_COUNT)
        op = counted;
    }
    // These operators carry two numbers after the opcode, which puts it one word further back.
    // EP_SUMPROD with a = 2 and b = 3 needs 2 * 2 * 3 + 6 = 18 words. A match here overrides the
    // one above.
    if (row.to - 3 >= s) {
      const int32_t a = w[row.to - 2];
      const int32_t b = w[row.to - 1];
      if (w[row.to - 3] == EP_SUMPROD && len == 2 * a * b + 6) op = EP_SUMPROD;
      if (w[row.to - 3] == EP_VLOOKUP && len == 4 * a + 8) op = EP_VLOOKUP;
    }
    d->rowOperator.items[r] = op;
    d->varDefOperator.items[row.var] = op;
    const int32_t last = row.to - 1;  // the operator
    // Only a variable pushed directly before the operator is marked: the words EP_PUSH_VAR, 5,
    // EP_LNX give variable 5 the kind EP_LNX. If several rows mark one variable, the last row
    // wins.
    if ((op == EP_POWER || op == EP_LOGX || op == EP_LNX) && last - 2 >= s &&
        w[last - 2] == EP_PUSH_VAR && w[last - 1] >= 0 && w[last - 1] < n)
      d->varOperatorKind.items[w[last - 1]] = op;
    if (op == EP_PEB && len > 1 && w[s + 1] == EP_PUSH_VAR && last - 2 >= s &&
        w[last - 2] == EP_PUSH_VAR && w[last - 1] >= 0 && w[last - 1] < n)
      d->varOperatorKind.items[w[last - 1]] = EP_PEB;
    // For EP_IF the mark goes to the variable pushed first in the row, not to the last one.
    if (op == EP_IF && w[s] == EP_PUSH_VAR && w[s + 1] >= 0 && w[s + 1] < n)
      d->varOperatorKind.items[w[s + 1]] = EP_IF;
  }
  return QVERR_OK;
}

int gopbbman_prepare_row_hessians(QuorvModel* model) {
  InstructionData* d = model->instr;
  int rc = QVERR_OK;
  // which is both the choice of list and the argument that tells devhescal_prepare_row about it: 0
  // for the objective, 1 for the constraints. The first error ends both loops.
  for (int which = 0; which < 2 && rc == QVERR_OK; ++which) {
    const CodeBuffer& b = which == 0 ? d->objective : d->constraints;
    for (int32_t r = 0; r < b.rowCount && rc == QVERR_OK; ++r)
      if (b.nonlinear != nullptr && b.nonlinear[r] != 0)
        rc = devhescal_prepare_row(model, r, which, nullptr);
  }
  // The numbering of the last row is not left behind: the next evaluation
  // numbers the row it is given.
  devhescal_forget_row_vars(d);
  return rc;
}

// Calls must alternate between start and stop, as one running flag serves all types. The type
// given at the stop decides where the time is booked.
int gopbbman_phase_timer(QuorvModel* /*model*/, GopPhaseTimes* timer, int32_t type, int32_t stop,
                         const double* lower, const double* upper) {
  if (type < 0 || type >= GOP_PHASE_TYPES) return QVERR_INPUT;
  if (stop == 0) {
    if (timer->running != 0) return QVERR_INTERNAL;
    timer->start = timer_now();
    timer->running = 1;
    if (lower != nullptr && upper != nullptr && timer->n > 0) {
      if (timer->savedLower == nullptr &&
          (mem_malloc_doubles(&timer->savedLower, timer->n, "gopbbman", __LINE__) != QVERR_OK ||
           mem_malloc_doubles(&timer->savedUpper, timer->n, "gopbbman", __LINE__) != QVERR_OK))
        return QVERR_NO_MEMORY;
      // The vectors are allocated once and overwritten by later starts, so a stop with bounds
      // measures against the bounds saved last.
      std::memcpy(timer->savedLower, lower, sizeof(double) * timer->n);
      std::memcpy(timer->savedUpper, upper, sizeof(double) * timer->n);
    }
    return QVERR_OK;
  }
  if (timer->running == 0) return QVERR_INTERNAL;
  timer->stop = timer_now();
  const double e = timer_hundredths(timer_diff(timer->stop, timer->start)) / 100.0;
  double reduction = 0.0;
  if (lower != nullptr && upper != nullptr && timer->savedLower != nullptr) {
    for (int32_t i = 0; i < timer->n; ++i) {
      const double w = timer->savedUpper[i] - timer->savedLower[i];
      // Ranges that were already almost closed are skipped, which also keeps the division below
      // away from zero.
      if (w < 1e-10) continue;
      // A range saved as [0, 10] and now [2, 7] gives (10 - 5) / 10 = 0.5. The shares are summed
      // over the variables, not averaged, and a range that grew adds nothing.
      const double r = (w + (lower[i] - upper[i])) / w;
      if (r > 0) reduction += r;
    }
  }
  timer->running = 0;
  // Type 2 books its time both here and in group A, type 3 in group A only, and type 0 here only.
  if (own_seconds(type)) timer->seconds[type] += e;
  if (keeps_reduction(type)) timer->reduction[type] += reduction;
  if (type >= 1 && type <= 3) {
    timer->groupASeconds += e;
    timer->groupAReduction += reduction;
  } else if (type >= 4 && type <= 7) {
    timer->groupBSeconds += e;
  } else if (type >= 8) {
    timer->groupCSeconds += e;
    timer->groupCReduction += reduction;
  }
  return QVERR_OK;
}

// Comparing instead of subtracting avoids overflow for values far apart, such as the smallest
// int32_t and 1.
int gopbbman_compare_int(const int32_t* a, const int32_t* b) {
  if (*a < *b) return -1;
  if (*b < *a) return 1;
  return 0;
}
