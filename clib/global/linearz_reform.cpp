// Algebraic row reformulation (see the header) and QVReformModel.
#include "linearz_reform.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbbman_poll.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_codes.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_compact.h"
#include "linearz_expand.h"
#include "linearz_product_rows.h"
#include "linearz_terms.h"
#include "quorv.h"

namespace {

// Pass kinds of the rewriter.
constexpr int32_t kRewrite = 0;
// The values 0 and 1 double as the mode argument of linearz_reform_row, which stores that argument
// straight into Passes::kind once the analysis pass is done. Renumbering them would silently
// select another pass.
constexpr int32_t kReport = 1;
constexpr int32_t kAnalysis = 2;
// A sum of more terms than this in which no variable is shared by more
// than two terms ends the passes once a factoring pass finds nothing.
constexpr int32_t kLargeSum = 200;
// Rows of the buffer of named subexpressions.
constexpr int32_t kNamedRows = 100;
// Passes of one row at most.
constexpr int32_t kMaxPasses = 50;

// The state of one row's passes.
struct Passes {
  // The first walk of a row is an analysis pass in both modes; after it the kind becomes the
  // caller's mode and stays so.
  int32_t kind = kAnalysis;
  // True for the passes that spread sums into signed terms, false for those that join neighbouring
  // terms by common factors. The rewriting schedule switches between the two until a spreading
  // pass groups nothing.
  bool expand = true;
  // Set after a spreading pass that found no variable shared by two terms. One more walk then runs
  // without regrouping, and its output is the finished row.
  bool final = false;
  // A common factor was taken out in the current pass. It also forbids further factoring until the
  // next pass.
  bool factored = false;
  bool grouped = false;
  int32_t largest = 0;
  int32_t bestGroup = 0;
  // Unlike factored and grouped, this survives the switch from analysis to the caller's mode, so a
  // common factor found during analysis already counts as a change in the report.
  bool changed = false;
  bool polynomial = false;
  bool stop = false;  // report-only: a change was found
};

// What stays fixed while one row is processed. The mode here is the caller's (0 rewrite, 1 report)
// and differs from Passes::kind during the analysis pass; the named buffer belongs to
// linearz_reform_row, which frees it.
struct Row {
  QuorvModel* model;
  CodeBuffer* buffer;
  const LinearzTables& tables;
  LinearzReformWork* work;
  CodeBuffer* named;
  int32_t mode;
};

// Entries and factors refer to words by index into this vector rather than by pointer, because the
// output of a pass is appended to it and may move its storage.
LinearzWords& snap(Row& r) { return r.work->snapshot; }
LinearzExprWork& ex(Row& r) { return r.work->expr; }

// The value of a lone number factor, when the group is one.
bool group_number(const Row& r, const LinearzGroup& g, double* v) {
  const std::vector<int32_t>& f = r.work->expr.factors;
  const LinearzWords& w = r.work->snapshot;
  // A number can be stored in two ways: as a marker followed by its table operand, written by the
  // factoring itself, or as the position of an EP_PUSH_NUM word in the snapshot. Both must be
  // recognised, or constants made by an earlier step would not match those from the row.
  if (g.end - g.begin == 2 && f[g.begin] == LINEARZ_F_NUMBER) {
    *v = linearz_operand_value(r.tables.numbers, r.tables.reserved, f[g.begin + 1]);
    return true;
  }
  if (g.end - g.begin == 1 && f[g.begin] >= 0 && w[f[g.begin]] == EP_PUSH_NUM) {
    *v = linearz_operand_value(r.tables.numbers, r.tables.reserved, w[f[g.begin] + 1]);
    return true;
  }
  return false;
}

// Detects a literal zero and nothing more: a compound factor that would evaluate to 0 is answered
// with false.
bool group_zero(const Row& r, const LinearzGroup& g) {
  double v = 1.0;
  return group_number(r, g, &v) && v == 0.0;
}

// A lone word (EP_PI, EP_FALSE, EP_TRUE), or 0.
int32_t lone_opcode(const Row& r, const LinearzGroup& g) {
  const std::vector<int32_t>& f = r.work->expr.factors;
  // Negative entries are markers, not positions, so they must be ruled out before the snapshot is
  // indexed.
  if (g.end - g.begin != 1 || f[g.begin] < 0) return 0;
  return r.work->snapshot[f[g.begin]];
}

// Equality of two factors as the factoring compares them.
bool same_factor(const Row& r, const LinearzGroup& a, const LinearzGroup& b) {
  const std::vector<int32_t>& f = r.work->expr.factors;
  const LinearzWords& w = r.work->snapshot;
  const int32_t va = linearz_group_variable(w, f, a);
  const int32_t vb = linearz_group_variable(w, f, b);
  // Two variable factors match by index. A variable against anything else is a mismatch here,
  // before the costlier comparisons.
  if (va >= 0 || vb >= 0) return va == vb;
  double x = 0, y = 0;
  const bool na = group_number(r, a, &x), nb = group_number(r, b, &y);
  // Numbers match by value, so two different table operands that both hold 2.5 count as the same
  // factor.
  if (na || nb) return na && nb && x == y;
  const int32_t oa = lone_opcode(r, a);
  if (oa == EP_PI || oa == EP_FALSE || oa == EP_TRUE) return oa == lone_opcode(r, b);
  if (a.end - a.begin != b.end - b.begin) return false;
  bool variable = false;
  // Compound factors are compared in step, entry by entry: the same operators in the same order
  // with equal operands. Thus x + y and y + x are different factors here.
  for (int32_t i = 0; i < a.end - a.begin; ++i) {
    const int32_t ea = f[a.begin + i], eb = f[b.begin + i];
    if (ea < 0 || eb < 0) {
      if (ea != eb) return false;
      // The operand of a number inside a compound factor.
      if (ea == LINEARZ_F_NUMBER) {
        // The entry after a number marker is a table operand, possibly negative itself, so it is
        // consumed together with the marker instead of being read as another marker or a position.
        ++i;
        if (linearz_operand_value(r.tables.numbers, r.tables.reserved, f[a.begin + i]) !=
            linearz_operand_value(r.tables.numbers, r.tables.reserved, f[b.begin + i]))
          return false;
      }
      continue;
    }
    if (w[ea] != w[eb]) return false;
    if (w[ea] == EP_PUSH_NUM &&
        linearz_operand_value(r.tables.numbers, r.tables.reserved, w[ea + 1]) !=
            linearz_operand_value(r.tables.numbers, r.tables.reserved, w[eb + 1]))
      return false;
    if (w[ea] == EP_PUSH_VAR) {
      if (w[ea + 1] != w[eb + 1]) return false;
      variable = true;
    }
  }
  // A compound factor without a variable is reported as different even from an identical one, so
  // constant expressions are not pulled out as common factors.
  return variable;
}

// Appends entries as one group closed by -1.
void put_group(std::vector<int32_t>* f, const std::vector<int32_t>& entries) {
  // The entries must not lie inside *f itself, since inserting a vector's own range into it is
  // undefined. Callers that regroup existing factors therefore pass a temporary copy.
  f->insert(f->end(), entries.begin(), entries.end());
  f->push_back(LINEARZ_F_END);
}

// The entries of the factors of a term that are not `skip`, as one postfix
// product (the constant 1 when none is left), times -1 for a term of sign 1.
std::vector<int32_t> remainder(const Row& r, const std::vector<LinearzGroup>& groups,
                               const std::vector<bool>& skip, int32_t sign) {
  const std::vector<int32_t>& f = r.work->expr.factors;
  std::vector<int32_t> out;
  int32_t written = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (skip[i]) continue;
    out.insert(out.end(), f.begin() + groups[i].begin, f.begin() + groups[i].end);
    // Postfix needs one multiplication after the second and each later factor: a, b, c become a b
    // * c *. A single remaining factor gets none.
    if (++written > 1) out.push_back(LINEARZ_F_MULTIPLY);
  }
  // Without this constant a term used up by the common factors would leave nothing to add: x + x y
  // must become x (1 + y), not x (y).
  if (written == 0) out.insert(out.end(), {LINEARZ_F_NUMBER, -6});
  if (sign != 0) out.insert(out.end(), {LINEARZ_F_NUMBER, -7, LINEARZ_F_MULTIPLY});
  return out;
}

// Joins the single terms a and b of a sum into one term appended to the
// term list: common factors first, then the nested sum of what remains.
// Returns the number of common factors.
int32_t factor_term_pair(Row& r, const LinearzTerm& a, const LinearzTerm& b, int32_t op,
                         bool forbid) {
  LinearzExprWork& e = ex(r);
  std::vector<LinearzGroup> ga, gb;
  linearz_term_groups(e.factors, a, &ga);
  linearz_term_groups(e.factors, b, &gb);
  const bool aZero = !ga.empty() && group_zero(r, ga[0]);
  const bool bZero = !gb.empty() && group_zero(r, gb[0]);
  LinearzTerm out{static_cast<int32_t>(e.factors.size()), 0, 0};
  // A term whose first factor is a literal zero drops out of the sum. The answer is 0 common
  // factors even though the sum gets shorter, so the caller does not record a factoring.
  if (aZero || bZero) {
    if (aZero && bZero) {
      put_group(&e.factors, {LINEARZ_F_NUMBER, -8});
    } else {
      const LinearzTerm& keep = aZero ? b : a;
      // Copied out first because the insertion below goes into the same vector.
      const std::vector<int32_t> copy(e.factors.begin() + keep.factorStart,
                                      e.factors.begin() + keep.factorEnd);
      e.factors.insert(e.factors.end(), copy.begin(), copy.end());
      // 0 - b keeps the factors of b and flips its sign; a - 0, a + 0 and 0 + b keep the sign as
      // it is.
      out.sign = keep.sign ^ (aZero && op == EP_MINUS ? 1 : 0);
    }
    out.factorEnd = static_cast<int32_t>(e.factors.size());
    e.terms.push_back(out);
    return 0;
  }
  std::vector<bool> ca(ga.size(), false), cb(gb.size(), false);
  int32_t common = 0;
  bool allowed = !forbid;
  for (const std::vector<LinearzGroup>* gs : {&ga, &gb})
    for (const LinearzGroup& g : *gs) {
      // A group that ends in a plus or minus marker is a nested sum left by an earlier join. Such
      // a term is not matched again in this walk, so a + b + c compares a with b but not their
      // joined sum with c. That is why group_by_common_var first moves terms with a shared
      // variable next to each other.
      const int32_t last = e.factors[g.end - 1];
      if (last == LINEARZ_F_PLUS || last == LINEARZ_F_MINUS) allowed = false;
    }
  // Each factor of b can be matched once. For x x + x the first x of a takes the x of b and the
  // second stays behind, giving x (x + 1).
  if (allowed)
    for (size_t i = 0; i < ga.size(); ++i)
      for (size_t j = 0; j < gb.size(); ++j)
        if (!cb[j] && same_factor(r, ga[i], gb[j])) {
          ca[i] = cb[j] = true;
          ++common;
          break;
        }
  // The common factors and both remainders are collected in separate vectors before anything is
  // appended, since the groups are index ranges into e.factors. For x y - x z this leaves the
  // group x and the nested entries y z minus.
  std::vector<std::vector<int32_t>> groups;
  for (size_t i = 0; i < ga.size(); ++i)
    if (ca[i]) groups.emplace_back(e.factors.begin() + ga[i].begin, e.factors.begin() + ga[i].end);
  std::vector<int32_t> nested = remainder(r, ga, ca, a.sign);
  const std::vector<int32_t> rb = remainder(r, gb, cb, b.sign);
  nested.insert(nested.end(), rb.begin(), rb.end());
  nested.push_back(op == EP_MINUS ? LINEARZ_F_MINUS : LINEARZ_F_PLUS);
  out.factorStart = static_cast<int32_t>(e.factors.size());
  for (const std::vector<int32_t>& g : groups) put_group(&e.factors, g);
  put_group(&e.factors, nested);
  out.factorEnd = static_cast<int32_t>(e.factors.size());
  e.terms.push_back(out);
  return common;
}

// Orders the terms [from, to) so that those holding the most shared lone
// variable come first (each side's order kept); returns how many terms
// hold it, 0 when no variable is in two terms.
int32_t group_by_common_var(Row& r, int32_t from, int32_t to) {
  LinearzExprWork& e = ex(r);
  // Scratch counters indexed by variable and kept between calls. They must be all zero on entry;
  // to avoid clearing the whole vector, just the variables in `seen` are reset further down.
  std::vector<int32_t>& count = r.work->counters;
  std::vector<int32_t> seen;
  std::vector<std::vector<int32_t>> vars(static_cast<size_t>(to - from));
  std::vector<LinearzGroup> groups;
  for (int32_t t = from; t < to; ++t) {
    linearz_term_groups(e.factors, e.terms[t], &groups);
    std::vector<int32_t>& mine = vars[static_cast<size_t>(t - from)];
    for (const LinearzGroup& g : groups) {
      const int32_t v = linearz_group_variable(r.work->snapshot, e.factors, g);
      // A variable that occurs twice in one term counts once: what matters is the number of terms
      // that share it, so x x + y has no shared variable.
      if (v < 0 || std::find(mine.begin(), mine.end(), v) != mine.end()) continue;
      mine.push_back(v);
      if (static_cast<size_t>(v) >= count.size()) count.resize(static_cast<size_t>(v) + 1, 0);
      if (count[static_cast<size_t>(v)]++ == 0) seen.push_back(v);
    }
  }
  int32_t best = -1, bestCount = 0;
  for (int32_t v : seen) {
    const int32_t c = count[static_cast<size_t>(v)];
    // Ties go to the smaller variable index, which makes the choice independent of the order in
    // which the terms stand.
    if (c > bestCount || (c == bestCount && v < best)) {
      best = v;
      bestCount = c;
    }
  }
  for (int32_t v : seen) count[static_cast<size_t>(v)] = 0;
  if (bestCount <= 1) return 0;
  std::stable_partition(e.terms.begin() + from, e.terms.begin() + to, [&](const LinearzTerm& t) {
    const std::vector<int32_t>& mine = vars[static_cast<size_t>(&t - &e.terms[from])];
    return std::find(mine.begin(), mine.end(), best) != mine.end();
  });
  return bestCount;
}

int flatten_top(Row& r, int32_t mode, std::vector<int32_t>* positions, bool* wrote) {
  int32_t out = 0;
  // product reuses one vector for both operands, so positions of the right one must not leak into
  // the left one.
  positions->clear();
  const int rc = linearz_flatten_operands(&ex(r), &snap(r), r.tables, 1, mode, r.named,
                                          positions, &out);
  if (wrote != nullptr) *wrote = out != 0;
  return rc;
}

int sum(Row& r, Passes& s, int32_t op, int32_t p) {
  LinearzExprWork& e = ex(r);
  const size_t n = e.entries.size();
  if (n < 2) return QVERR_INSTRUCT_SYNTAX;
  const LinearzEntry left = e.entries[n - 2];
  const LinearzEntry right = e.entries[n - 1];
  // A mark is nonzero when a variable occurs somewhere below the entry; operator_k relies on it to
  // tell a constant exponent from a variable one.
  const int32_t mark = left.mark | right.mark;
  const int32_t end = static_cast<int32_t>(e.terms.size());
  const bool signedPass = s.kind == kReport || (s.kind == kRewrite && s.expand);
  // Turning the subtraction into flipped signs lets the sum be kept as a flat list of signed terms
  // that may be reordered freely: a - (b - c) becomes a, -b, +c.
  if (op == EP_MINUS && signedPass)
    for (int32_t t = right.firstTerm; t < end; ++t) e.terms[t].sign ^= 1;
  if (s.final || signedPass) {
    if (!s.final) {
      // Stores one less than the length of the term list, so a lone sum of 201 terms gives 200 and
      // is still within kLargeSum.
      s.largest = std::max(s.largest, end - 1);
      const int32_t shared = group_by_common_var(r, left.firstTerm, end);
      if (shared > 0) {
        s.grouped = true;
        s.bestGroup = std::max(s.bestGroup, shared);
        // The report needs a yes or no, so the first shared variable ends the walk.
        if (r.mode == 1) {
          s.changed = true;
          s.stop = true;
        }
      }
    }
    // The terms of an entry run from its firstTerm to the start of the next entry. Dropping the
    // right entry therefore hands its terms to the left one without moving them.
    e.entries.pop_back();
    e.entries.back().mark = mark;
    return QVERR_OK;
  }
  const int32_t lt = right.firstTerm - left.firstTerm;
  const int32_t rt = end - right.firstTerm;
  if (lt > 1 || rt > 1) {
    // The sum becomes one opaque factor: its words as they stand.
    std::vector<int32_t> group;
    const LinearzWords& w = snap(r);
    for (int32_t i = left.position; i <= p; i += linearz_instruction_size(w.data(), i))
      if (w[i] != EP_NO_OP) group.push_back(i);
    linearz_replace_top(&e, 2, group, left.position, mark);
    return QVERR_OK;
  }
  // Taken by value because the resize below removes both terms from the list. Their factor ranges
  // stay valid, since the factor list is not shortened here.
  const LinearzTerm a = e.terms[left.firstTerm];
  const LinearzTerm b = e.terms[right.firstTerm];
  e.terms.resize(static_cast<size_t>(left.firstTerm));
  e.entries.pop_back();
  e.entries.back().mark = mark;
  // Once a common factor has been found, later sums of the same pass are joined without looking
  // for more. For x a + x b + x c the first pass gives x (a + b) + x c, and the next factoring
  // pass can then take x out of that.
  if (factor_term_pair(r, a, b, op, s.factored) > 0) {
    s.factored = true;
    s.changed = true;
  }
  return QVERR_OK;
}

int product(Row& r, Passes& s, int32_t p) {
  LinearzExprWork& e = ex(r);
  const size_t n = e.entries.size();
  if (n < 2) return QVERR_INSTRUCT_SYNTAX;
  const LinearzWords& w0 = snap(r);
  const LinearzEntry left = e.entries[n - 2];
  const LinearzEntry right = e.entries[n - 1];
  const int32_t mark = left.mark | right.mark;
  // An operand that is itself a product already has its factors as separate groups. Outside the
  // analysis pass it is taken as it is, so that in x y z the three factors stay individually
  // comparable.
  const bool productOperand[2] = {
      linearz_last_live_word(w0, left.position, right.position) == EP_MULTIPLY,
      linearz_last_live_word(w0, right.position, p) == EP_MULTIPLY};
  LinearzTerm terms[2];
  std::vector<int32_t> positions;
  // Right operand first: it is on top.
  for (int side = 1; side >= 0; --side) {
    const LinearzEntry& op = side == 1 ? right : left;
    int32_t mode = -1;
    if (productOperand[side]) {
      if (s.kind == kAnalysis) mode = LINEARZ_FLATTEN_NAMES;
    } else if (s.final) {
      mode = LINEARZ_FLATTEN_PLAIN;
    } else if (s.kind == kRewrite) {
      mode = s.expand ? LINEARZ_FLATTEN_POLYNOMIAL : LINEARZ_FLATTEN_SEPARATE;
    } else {
      mode = s.kind == kAnalysis ? LINEARZ_FLATTEN_NAMES : LINEARZ_FLATTEN_SEPARATE;
    }
    if (mode >= 0) {
      bool wrote = false;
      const int rc = flatten_top(r, mode, &positions, &wrote);
      if (rc != QVERR_OK) return rc;
      if (mode == LINEARZ_FLATTEN_POLYNOMIAL && wrote) s.polynomial = true;
      terms[side] = {static_cast<int32_t>(e.factors.size()), 0, 0};
      put_group(&e.factors, positions);
      terms[side].factorEnd = static_cast<int32_t>(e.factors.size());
    } else {
      // A product operand must be exactly one term here; its factors could not be joined with the
      // other operand's otherwise.
      if (e.term_end(static_cast<size_t>(e.entries.size() - 1)) - op.firstTerm != 1)
        return QVERR_INSTRUCT_SYNTAX;
      terms[side] = e.terms[op.firstTerm];
    }
    e.terms.resize(static_cast<size_t>(op.firstTerm));
    // Removing the right entry puts the left one on top, where flatten_top expects the next
    // operand. The left entry then stays and takes over the joined term.
    if (side == 1) e.entries.pop_back();
  }
  // Signs are 0 or 1, so the exclusive or gives the sign of the product: (-a)(-b) comes out
  // positive. The start is noted before the multiplication appends its factors, the end after it.
  LinearzTerm joined{static_cast<int32_t>(e.factors.size()), 0, terms[0].sign ^ terms[1].sign};
  const int rc = linearz_multiply_terms(snap(r), &e, r.tables, terms[0], terms[1]);
  if (rc != QVERR_OK) return rc;
  joined.factorEnd = static_cast<int32_t>(e.factors.size());
  e.terms.push_back(joined);
  e.entries.back().mark = mark;
  return QVERR_OK;
}

// The value of the exponent words [from, to) of the walked list at the start
// values, evaluated at the end of the model's constraint buffer.
int exponent_value(Row& r, int32_t from, int32_t to, double* value) {
  // The exponent's words are appended past the constraint list's current end, evaluated there as a
  // bare word range and cut off again. Old words of rows still to be processed may be overwritten
  // by this, which does no harm as the walk reads the snapshot.
  QuorvModel* m = r.model;
  CodeBuffer& c = m->instr->constraints;
  const int32_t count = c.wordCount;
  int rc = linearz_push_word_range(snap(r).data(), &c, from, to);
  if (rc == QVERR_OK) {
    // The evaluation runs with the lists flagged as loaded; the former value is put back whatever
    // the result.
    const int32_t loaded = m->instrLoaded;
    m->instrLoaded = 1;
    rc = QVexecuteInstruct(m, 1, 1, -1, 0, count, c.wordCount, m->instr->variables.start, nullptr,
                           nullptr, value, nullptr, nullptr, nullptr);
    m->instrLoaded = loaded;
  }
  // Reset on failure too, so the temporary words do not become part of the next row written.
  c.wordCount = count;
  return rc;
}

int operator_k(Row& r, Passes& s, int32_t op, int32_t p, int32_t size) {
  LinearzExprWork& e = ex(r);
  const int32_t k = linearz_operand_count(snap(r).data(), p);
  const int32_t n = static_cast<int32_t>(e.entries.size());
  if (k < 0 || k > n) return QVERR_INSTRUCT_SYNTAX;
  int32_t mark = 0;
  for (int32_t i = n - k; i < n; ++i) mark |= e.entries[i].mark;
  // With no operands the expression starts at the operator word itself.
  const int32_t first = k > 0 ? e.entries[n - k].position : p;

  if (op == EP_POWER && s.kind == kReport) {
    // A power of a whole nonnegative exponent counts as its base.
    const LinearzEntry exponent = e.entries[n - 1];
    const LinearzWords& w = snap(r);
    if (w[exponent.position] == EP_PUSH_NUM) {
      const double v = linearz_operand_value(r.tables.numbers, r.tables.reserved,
                                             w[exponent.position + 1]);
      // For the report x^2 + x y has the shared variable x: the power's term is replaced by that
      // of its base, so the grouping sees x in both terms. A zero exponent is treated the same
      // way.
      if (v >= 0 && v == std::floor(v)) {
        e.terms.resize(static_cast<size_t>(exponent.firstTerm));
        e.entries.pop_back();
        const LinearzEntry base = e.entries.back();
        LinearzTerm& last = e.terms.back();
        std::vector<LinearzGroup> groups;
        linearz_term_groups(e.factors, last, &groups);
        std::vector<int32_t> whole;
        for (int32_t i = base.position; i < exponent.position;
             i += linearz_instruction_size(w.data(), i))
          if (w[i] != EP_NO_OP) whole.push_back(i);
        LinearzTerm t{static_cast<int32_t>(e.factors.size()), 0, last.sign};
        for (size_t g = 0; g + 1 < groups.size(); ++g)
          put_group(&e.factors, std::vector<int32_t>(e.factors.begin() + groups[g].begin,
                                                     e.factors.begin() + groups[g].end));
        put_group(&e.factors, whole);
        t.factorEnd = static_cast<int32_t>(e.factors.size());
        e.terms.back() = t;
        e.entries.back().mark = mark;
        (void)size;
        return QVERR_OK;
      }
    }
  }

  int32_t mode = s.kind == kRewrite && s.expand ? LINEARZ_FLATTEN_POLYNOMIAL : LINEARZ_FLATTEN_PLAIN;
  // The exponent has no variable below it, so its value at the start values holds everywhere. An
  // exponent written as 1 + 2 evaluates to 3 and is unfolded, while 0.5 keeps the power as an
  // operator.
  if (s.kind == kAnalysis && op == EP_POWER && k == 2 && e.entries[n - 2].mark != 0 &&
      e.entries[n - 1].mark == 0) {
    double v = 0.0;
    const int rc = exponent_value(r, e.entries[n - 1].position, p, &v);
    if (rc != QVERR_OK) return rc;
    if (v >= 1.0 && v == std::floor(v)) mode = LINEARZ_FLATTEN_UNFOLD;
  }
  std::vector<int32_t> positions;
  int32_t out = 0;
  const int rc =
      linearz_flatten_operands(&e, &snap(r), r.tables, k, mode, r.named, &positions, &out);
  if (rc != QVERR_OK) return rc;
  if (mode == LINEARZ_FLATTEN_POLYNOMIAL && out != 0) s.polynomial = true;
  // An unfolded power is already complete in the position list. In the other cases the operator
  // word must follow its operands to keep the group valid postfix.
  if (!(mode == LINEARZ_FLATTEN_UNFOLD && out != 0)) positions.push_back(p);
  linearz_replace_top(&e, k, positions, first, mark);
  return QVERR_OK;
}

// One walk over words [from, to) of the snapshot.
int walk(Row& r, Passes& s, int32_t from, int32_t to) {
  ex(r).reset();
  // Tells a row of nothing but EP_NO_OP, which is accepted with no entry, from one with real
  // words, which must reduce to a single entry.
  bool anyWord = false;
  for (int32_t p = from; p < to && !s.stop;) {
    const int32_t op = snap(r)[p];
    if (op == EP_NO_OP || op == EP_POSATE) {
      anyWord = anyWord || op != EP_NO_OP;
      ++p;
      continue;
    }
    anyWord = true;
    if (op == EP_USRCOD) {
      p += 2;
      continue;
    }
    if (!instr_is_opcode(op) || linearz_is_vector_push(op)) return QVERR_INSTRUCT_SYNTAX;
    const int32_t size = linearz_instruction_size(snap(r).data(), p);
    int rc = QVERR_OK;
    LinearzExprWork& e = ex(r);
    if (linearz_is_atom(op)) {
      const int32_t fs = static_cast<int32_t>(e.factors.size());
      // An atom opens one entry with one term of positive sign and one factor. The term's range of
      // two covers the position and the closing marker.
      e.entries.push_back({static_cast<int32_t>(e.terms.size()), p, op == EP_PUSH_VAR ? 1 : 0});
      e.factors.push_back(p);
      e.factors.push_back(LINEARZ_F_END);
      e.terms.push_back({fs, fs + 2, 0});
    } else if (op == EP_NEGATE) {
      if (e.entries.empty()) return QVERR_INSTRUCT_SYNTAX;
      // Negation writes no word; it flips the sign of each term of the top entry, so -(a - b) held
      // as a, -b becomes -a, +b.
      for (int32_t t = e.entries.back().firstTerm; t < static_cast<int32_t>(e.terms.size()); ++t)
        e.terms[t].sign ^= 1;
    } else if (op == EP_PLUS || op == EP_MINUS) {
      rc = sum(r, s, op, p);
    } else if (op == EP_MULTIPLY) {
      rc = product(r, s, p);
    } else {
      rc = operator_k(r, s, op, p, size);
    }
    if (rc != QVERR_OK) return rc;
    p += size;
  }
  if (s.stop) return QVERR_OK;
  // Valid postfix leaves one value on the stack. More entries mean a missing operator, none means
  // words that produced no value.
  if (anyWord && ex(r).entries.size() != 1) return QVERR_INSTRUCT_SYNTAX;
  if (s.kind == kRewrite && s.expand && !s.final && !ex(r).entries.empty()) {
    std::vector<int32_t> positions;
    bool wrote = false;
    const int rc = flatten_top(r, LINEARZ_FLATTEN_POLYNOMIAL, &positions, &wrote);
    if (rc != QVERR_OK) return rc;
    if (wrote) s.polynomial = true;
    const LinearzEntry top = ex(r).entries.back();
    linearz_replace_top(&ex(r), 1, positions, top.position, top.mark);
  }
  return QVERR_OK;
}

// Writes the single entry as the row's words at the buffer's word count.
int emit(Row& r, const Passes& s, int32_t row) {
  CodeBuffer* b = r.buffer;
  b->start[row] = b->wordCount;
  const LinearzExprWork& e = ex(r);
  if (!e.entries.empty()) {
    // Terms are gathered in the final pass and after a factoring pass that found nothing; while
    // the schedule is still moving they are written as they stand.
    const bool gather = s.final || (!s.factored && !s.grouped && !s.expand);
    LinearzWords words;
    LinearzSink sink{&words, nullptr};
    bool gathered = false;
    int rc = linearz_write_terms(snap(r), e, 0, static_cast<int32_t>(e.terms.size()), gather,
                                 r.tables.numbers, &sink, &gathered);
    if (rc != QVERR_OK) return rc;
    // The buffer's noOpCount was set to the model's variable count, so pushed indices from there
    // on denote named subexpressions. With 10 variables a push of index 9 is copied, while in the
    // final pass one of index 12 is replaced by its definition.
    const int32_t base = r.named->noOpCount;
    for (size_t i = 0; i < words.size();) {
      const int32_t op = words[i];
      const int32_t n = linearz_instruction_size(words.data(), static_cast<int32_t>(i));
      if (s.final && op == EP_PUSH_VAR && words[i + 1] >= base) {
        // A named subexpression is written out in the finished row.
        rc = linearz_inline_aux_definition(r.named, b, r.tables.numbers, words[i + 1], 1);
      } else {
        rc = linearz_push_word_range(words.data(), b, static_cast<int32_t>(i),
                                     static_cast<int32_t>(i) + n);
      }
      if (rc != QVERR_OK) return rc;
      i += static_cast<size_t>(n);
    }
  }
  b->end[row] = b->wordCount;
  b->length[row] = b->end[row] - b->start[row];
  return QVERR_OK;
}

// Work records for one call over a model; `reset` fills the snapshot with
// the buffer's words.
void snapshot_of(LinearzReformWork* w, const CodeBuffer& b) {
  // Replaces the whole vector, which also discards the words that earlier passes over another list
  // appended.
  w->snapshot.assign(b.words, b.words + b.wordCount);
}

LinearzTables tables_of(QuorvModel* m) {
  return LinearzTables{&m->instr->numbers, &m->instr->linConstants, &m->instr->strings};
}

// Valid only after has_flags has answered true for the same buffer.
int32_t& row_flags(CodeBuffer& b, int32_t row) { return b.aux[CODEBUF_ROW_FLAGS][row]; }

bool has_flags(const CodeBuffer& b) { return b.aux[CODEBUF_ROW_FLAGS] != nullptr; }

// Copies the row's old words (from the snapshot) to the buffer's word count.
int copy_row(LinearzReformWork* w, CodeBuffer* b, int32_t row) {
  // The old start must be read before it is overwritten. The words come from the snapshot because
  // an earlier row that grew may already have run over this row's place in the buffer.
  const int32_t from = b->start[row];
  const int32_t len = b->length[row];
  b->start[row] = b->wordCount;
  const int rc = linearz_push_word_range(w->snapshot.data(), b, from, from + len);
  b->end[row] = b->wordCount;
  b->length[row] = b->end[row] - b->start[row];
  return rc;
}

}  // namespace

// The caller must have filled work->snapshot with the buffer's words, since the row's old start
// and end are used as indices into it. Mode 0 writes the row at the buffer's word count; mode 1
// restores the row's bounds and the word count, and its answer comes back through *changed alone.
int linearz_reform_row(QuorvModel* model, int32_t row, int32_t mode, CodeBuffer* buffer,
                       const LinearzTables& tables, LinearzReformWork* work, int32_t* changed) {
  CodeBuffer* named = nullptr;
  if (loadnlp_new_code_buffer(&named, kNamedRows) != QVERR_OK) return QVERR_NO_MEMORY;
  named->noOpCount = model->instr->variables.count;
  named->rowsAdded = model->instr->variables.count;
  // Even a report writes once, after the analysis pass, so the row's place and the word count are
  // kept for putting back at the end.
  const int32_t start = buffer->start[row], end = buffer->end[row], length = buffer->length[row];
  const int32_t words = buffer->wordCount;
  Row r{model, buffer, tables, work, named, mode};
  Passes s;
  work->expr.reset();
  int rc = QVERR_OK;
  int32_t from = start, to = end;
  bool emitted = false;
  // Every pass keeps the row's value, so a row whose schedule does not
  // settle keeps the words of its last pass.
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    rc = gopbbman_poll_interrupt(model);
    if (rc != QVERR_OK) break;
    rc = walk(r, s, from, to);
    // A stop means that the report has its answer; nothing is written for that walk.
    if (rc != QVERR_OK || s.stop) break;
    const bool analysis = s.kind == kAnalysis;
    const bool last = !analysis && mode == 1;
    if (last) break;  // the report-only walk found nothing
    rc = emit(r, s, row);
    if (rc != QVERR_OK) break;
    emitted = true;
    if (analysis) {
      s.kind = mode;
      // A factor found by the analysis must not steer the schedule of the real passes, so both
      // flags start afresh while s.changed is kept.
      s.factored = s.grouped = false;
      s.expand = true;
      // Factoring goes on pass after pass as long as it finds something, since one pass takes out
      // common factors at a single sum.
      s.largest = s.bestGroup = 0;
    } else if (s.factored) {
      if (!s.grouped) {
        s.changed = true;
        s.factored = false;
      } else {
        s.grouped = false;
      }
      // Terms with a shared variable now stand next to each other, so the next pass tries to
      // factor them.
      s.expand = false;
    } else if (s.grouped) {
      s.grouped = false;
      s.expand = false;
    } else if (s.expand) {
      // A spreading pass that grouped nothing is followed by the final one; the second arrival
      // here, with final set, ends the schedule.
      if (s.final) break;
      s.bestGroup = s.largest = 0;
      s.final = true;
    } else if (s.largest <= kLargeSum || s.bestGroup > 2) {
      s.expand = true;
      s.bestGroup = s.largest = 0;
    } else {
      break;
    }
    if (pass + 1 == kMaxPasses) break;  // the words just written stay
    // The next walk runs over the words just written.
    from = static_cast<int32_t>(work->snapshot.size());
    work->snapshot.insert(work->snapshot.end(), buffer->words + buffer->start[row],
                          buffer->words + buffer->wordCount);
    to = static_cast<int32_t>(work->snapshot.size());
    buffer->wordCount = buffer->start[row];
  }
  if (rc == QVERR_OK && mode == 0 && emitted) {
    buffer->end[row] = buffer->wordCount;
    buffer->length[row] = buffer->end[row] - buffer->start[row];
    // Applies to constraint rows that were multiplied out but in which no common factor was found.
    if (s.polynomial && !s.changed && has_flags(model->instr->constraints) &&
        buffer == &model->instr->constraints) {
      CodeBuffer& c = model->instr->constraints;
      row_flags(c, row) &= ~LINEARZ_ROW_DUPLICATE;
      // The work entry holds the originating row plus 2, as write_rows stores it: 5 stands for row
      // 3, and 0 for none. The bit is added with +=, so it must be clear beforehand or it would
      // carry into the next flag.
      const int32_t w = c.aux[CODEBUF_ROW_WORK] != nullptr ? c.aux[CODEBUF_ROW_WORK][row] : 0;
      if (w > 0 && w - 2 < c.rowCount && (row_flags(c, w - 2) & LINEARZ_ROW_DUPLICATE) == 0)
        row_flags(c, w - 2) += LINEARZ_ROW_DUPLICATE;
    }
  }
  loadnlp_free_code_buffer(&named);
  if (mode == 1) {
    buffer->start[row] = start;
    buffer->end[row] = end;
    buffer->length[row] = length;
    buffer->wordCount = words;
  }
  if (changed != nullptr) *changed = s.changed ? 1 : 0;
  return rc;
}

// Marks the nonlinear rows that the rewriter would change while leaving the words of both lists
// alone. An error ends the scan at once with *changed still 0, though rows already visited keep
// their new flags.
int linearz_reform_rows(QuorvModel* model, int32_t* changed) {
  if (changed != nullptr) *changed = 0;
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->instr == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  LinearzReformWork work;
  const LinearzTables tables = tables_of(model);
  bool any = false;
  for (CodeBuffer* b : {&model->instr->objective, &model->instr->constraints}) {
    // One snapshot serves all rows of a list, because the report restores each row and the words
    // appended by its passes lie behind the original ones.
    snapshot_of(&work, *b);
    for (int32_t k = 0; k < b->rowCount; ++k) {
      if (b->nonlinear == nullptr || b->nonlinear[k] == 0) {
        if (has_flags(*b)) row_flags(*b, k) &= ~LINEARZ_ROW_WOULD_CHANGE;
        continue;
      }
      int32_t would = 0;
      const int rc = linearz_reform_row(model, k, 1, b, tables, &work, &would);
      if (rc != QVERR_OK) return rc;
      if (would != 0) {
        any = true;
        if (has_flags(*b)) row_flags(*b, k) += LINEARZ_ROW_WOULD_CHANGE;
      }
    }
  }
  if (changed != nullptr) *changed = any ? 1 : 0;
  return QVERR_OK;
}

namespace {

// Rewrites both lists in place: the old words go to the snapshot, the list is emptied, and the
// rows are written again from the front, so a row may grow or shrink freely.
int reform_model(QuorvModel* model) {
  if (model->instr == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  InstructionData* d = model->instr;
  LinearzReformWork work;
  const LinearzTables tables = tables_of(model);
  int32_t options = 0;
  int rc = QVgetModelIntParameter(model, QV_IPARAM_NLP_CR_ALG_REFORM, &options);
  if (rc != QVERR_OK) return rc;
  for (int which = 0; which < 2; ++which) {
    CodeBuffer* b = which == 0 ? &d->objective : &d->constraints;
    if (b->words == nullptr) continue;
    snapshot_of(&work, *b);
    b->wordCount = 0;
    for (int32_t k = 0; k < b->rowCount; ++k) {
      const bool nonlinear = b->nonlinear != nullptr && b->nonlinear[k] != 0;
      // Rows that are not reformulated still have to be copied, because the list was emptied and
      // the rows before them may have changed length.
      if (options == 0 || !nonlinear) {
        rc = copy_row(&work, b, k);
      } else if (which == 1 && model->reformState < 0 && k >= -model->reformState &&
                 !(has_flags(*b) && (row_flags(*b, k) & LINEARZ_ROW_PRODUCT) != 0)) {
        if (has_flags(*b)) row_flags(*b, k) &= ~LINEARZ_ROW_PRODUCT_SUM;
        rc = linearz_reform_row(model, k, 0, b, tables, &work, nullptr);
      } else {
        if (which == 1 && has_flags(*b)) row_flags(*b, k) &= ~LINEARZ_ROW_WOULD_CHANGE;
        rc = linearz_expand_row(k, options, &work.snapshot, b, tables, &work.expr);
      }
      if (rc != QVERR_OK) return rc;
    }
    // The entry behind the last row marks the end of the list, so the start array must have room
    // for rowCount + 1 values.
    b->start[b->rowCount] = b->wordCount;
  }
  CodeBuffer& c = d->constraints;
  if (has_flags(c))
    for (int32_t k = 0; k < c.rowCount; ++k) {
      // Two words are needed to hold the push of a number, so shorter rows are left alone. The
      // operand -8 is the one that the factoring writes for a sum of two zero terms.
      if ((row_flags(c, k) & LINEARZ_ROW_EMPTY) == 0 || c.end[k] - c.start[k] < 2) continue;
      c.words[c.start[k]] = EP_PUSH_NUM;
      c.words[c.start[k] + 1] = -8;
      // The words behind the push are cleared before the row's end is pulled in, and the
      // compaction of the lists runs after this.
      linearz_list_fill_zeros(&c, c.start[k] + 2, c.end[k]);
      c.end[k] = c.start[k] + 2;
    }
  return linearz_compact_lists(model, 1);
}

}  // namespace

// The work vectors can throw, and an exception must not cross the C interface. A failed allocation
// becomes QVERR_NO_MEMORY, and whatever else is thrown becomes QVERR_INTERNAL.
extern "C" QV_API int QVReformModel(QuorvModel* pModel) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  try {
    return reform_model(pModel);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
