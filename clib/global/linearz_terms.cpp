// Term writing: linearz_flatten_operands, linearz_reform_univariate_poly,
// linearz_inline_aux_definition and linearz_word_list_append.
#include "linearz_terms.h"

#include <cmath>
#include <vector>

#include "clib/base/qverr.h"
#include "convexr_compare.h"
#include "linearz_build.h"
#include "linearz_compact.h"
#include "clib/nlp/opmath.h"

namespace {

// A coefficient of this magnitude makes the shifted-power form unsafe.
constexpr double kUnsafeCoefficient = 1e15;

// The operand is obtained before anything is written, so a failed number lookup leaves the sink
// untouched. A non-OK code must end the whole write, because the sink may then hold an opcode
// without its operand.
int put_number(LinearzSink* sink, NumberTable* numbers, double value) {
  int32_t op = 0;
  int rc = linearz_number_operand(numbers, value, &op);
  if (rc == QVERR_OK) rc = sink->put(EP_PUSH_NUM);
  if (rc == QVERR_OK) rc = sink->put(op);
  return rc;
}

// x, or x e EP_POWER.
int put_power(LinearzSink* sink, NumberTable* numbers, int32_t x, int32_t e) {
  int rc = sink->put(EP_PUSH_VAR);
  if (rc == QVERR_OK) rc = sink->put(x);
  // The exponent must be at least 1: e = 1 shortens to the bare variable, and callers test for 0
  // beforehand since it has no short form here.
  if (rc == QVERR_OK && e != 1) rc = put_number(sink, numbers, e);
  if (rc == QVERR_OK && e != 1) rc = sink->put(EP_POWER);
  return rc;
}

// c x^e (c alone for e = 0).
int put_monomial(LinearzSink* sink, NumberTable* numbers, double c, int32_t x, int32_t e) {
  int rc = put_number(sink, numbers, c);
  if (rc == QVERR_OK && e > 0) rc = put_power(sink, numbers, x, e);
  if (rc == QVERR_OK && e > 0) rc = sink->put(EP_MULTIPLY);
  return rc;
}

// Binomial coefficient n over k as a running product. After step i, b is the coefficient (n - k +
// i) over i, a whole number, so dividing at each step leaves no fraction: for n = 4, k = 2 it goes
// 1, 3, 6. k = 0 gives 1.
double binomial(int32_t n, int32_t k) {
  double b = 1.0;
  for (int32_t i = 1; i <= k; ++i) b = b * static_cast<double>(n - k + i) / static_cast<double>(i);
  return b;
}

// The value of a group that is one number push; false for any other group.
bool group_number(const LinearzWords& words, const std::vector<int32_t>& f, const LinearzGroup& g,
                  const LinearzTables& tables, double* value) {
  // Entries marked consumed or moved are stepped over, so a group counts as a number by what is
  // still live in it. *value is left alone when the answer is false.
  int32_t k = g.begin;
  while (k < g.end && (f[k] == LINEARZ_F_CONSUMED || f[k] == LINEARZ_F_MOVED)) ++k;
  if (k >= g.end) return false;
  int32_t operand = 0;
  int32_t next = k + 1;
  // A number comes in two forms: a marker followed by its operand, taking two entries of f, or a
  // nonnegative entry that is the position in words of an ordinary number push.
  if (f[k] == LINEARZ_F_NUMBER) {
    operand = f[k + 1];
    next = k + 2;
  } else if (f[k] >= 0 && words[f[k]] == EP_PUSH_NUM) {
    operand = words[f[k] + 1];
  } else {
    return false;
  }
  // Any live entry after the number means the group is more than a constant, so it is refused.
  for (; next < g.end; ++next)
    if (f[next] != LINEARZ_F_CONSUMED && f[next] != LINEARZ_F_MOVED) return false;
  *value = linearz_operand_value(tables.numbers, tables.reserved, operand);
  return true;
}

// The greedy method: pairs of the top degree and the next lower nonzero
// degree written as c x^(n-2h) ((x^h + t)^2 - t^2). A pair that would need a
// negative power ends the pairs; every term not paired is written as it is.
int write_greedy(std::vector<double> c, int32_t d, int32_t x, const LinearzTables& tables,
                 LinearzSink* sink) {
  // c is a copy because coefficients are zeroed as they are paired; whatever stays nonzero is what
  // the leftover loop writes.
  NumberTable* numbers = tables.numbers;
  int32_t pairs = 0;
  int32_t n = d;
  while (n >= 1 && c[n] == 0.0) --n;
  int rc = QVERR_OK;
  while (rc == QVERR_OK && n >= 2) {
    // k is the next nonzero degree below n. The constant does not qualify, so the pairs end when
    // only it remains below.
    int32_t k = n - 1;
    while (k >= 1 && c[k] == 0.0) --k;
    if (k < 1) break;
    const int32_t h = n - k;
    const int32_t rest = n - 2 * h;
    // For x^5 + x^2, h = 3 and rest = -1, so no pair is possible and both terms go to the leftover
    // loop.
    if (rest < 0) break;
    // Expanding c[n] x^rest ((x^h + t)^2 - t^2) gives c[n] x^n + 2 c[n] t x^k, hence t is half the
    // ratio. For x^4 + 2x^3: h = 1, rest = 2, t = 1, written as x^2 ((x + 1)^2 - 1).
    const double t = c[k] * 0.5 / c[n];
    rc = put_number(sink, numbers, c[n]);
    if (rc == QVERR_OK && rest > 0) rc = put_power(sink, numbers, x, rest);
    if (rc == QVERR_OK && rest > 0) rc = sink->put(EP_MULTIPLY);
    if (rc == QVERR_OK) rc = put_power(sink, numbers, x, h);
    if (rc == QVERR_OK) rc = put_number(sink, numbers, t);
    if (rc == QVERR_OK) rc = sink->put(EP_PLUS);
    if (rc == QVERR_OK) rc = sink->put(EP_SQR);
    if (rc == QVERR_OK) rc = put_number(sink, numbers, t * t);
    if (rc == QVERR_OK) rc = sink->put(EP_MINUS);
    if (rc == QVERR_OK) rc = sink->put(EP_MULTIPLY);
    // In postfix order the first pair stands alone and every later one is added to the sum before
    // it.
    if (rc == QVERR_OK && pairs > 0) rc = sink->put(EP_PLUS);
    ++pairs;
    // Both degrees are now accounted for; left nonzero, they would be written a second time below.
    c[n] = 0.0;
    c[k] = 0.0;
    n = k - 1;
    while (n >= 1 && c[n] == 0.0) --n;
  }
  // The terms left over, constant included.
  int32_t written = pairs;
  for (int32_t e = d; rc == QVERR_OK && e >= 0; --e) {
    if (c[e] == 0.0) continue;
    rc = put_monomial(sink, numbers, c[e], x, e);
    if (rc == QVERR_OK && written > 0) rc = sink->put(EP_PLUS);
    ++written;
  }
  // With every coefficient zero, a 0 is still pushed so that the expression leaves one value.
  if (rc == QVERR_OK && written == 0) rc = put_number(sink, numbers, 0.0);
  if (rc != QVERR_OK) return rc;
  if (pairs == 0) {
    // Raised to the power 1 x 1: marks the sum as written by this method.
    rc = sink->put(EP_PUSH_NUM);
    if (rc == QVERR_OK) rc = sink->put(INSTR_NUM_ONE);
    if (rc == QVERR_OK) rc = sink->put(EP_PUSH_NUM);
    if (rc == QVERR_OK) rc = sink->put(INSTR_NUM_ONE);
    if (rc == QVERR_OK) rc = sink->put(EP_MULTIPLY);
    if (rc == QVERR_OK) rc = sink->put(EP_POWER);
  } else if (d > 2) {
    rc = sink->put(EP_PUSH_NUM);
    if (rc == QVERR_OK) rc = sink->put(INSTR_NUM_ONE);
    if (rc == QVERR_OK) rc = sink->put(EP_POWER);
  }
  return rc;
}

}  // namespace

// Collects the leading run of terms that are monomials in one variable into coefficients p, then
// writes the run as shifted powers or hands it to write_greedy. A run of degree below 2, or with
// fewer than two nonconstant terms, is declined: *done stays 0, *resume stays first, and neither
// the sink nor the terms change.
int linearz_reform_univariate_poly(LinearzExprWork* work, int32_t first, int32_t last,
                                   const LinearzWords& words, const LinearzTables& tables,
                                   LinearzSink* sink, int32_t* done, int32_t* resume) {
  *done = 0;
  *resume = first;
  std::vector<double> p(12, 0.0);
  std::vector<LinearzGroup> groups;
  int32_t x = -1;
  int32_t d = 0;
  int32_t polyTerms = 0;
  int32_t lastConsumed = -1;
  for (int32_t t = first; t < last; ++t) {
    linearz_term_groups(work->factors, work->terms[t], &groups);
    int32_t degree = 0;
    double coef = 1.0;
    bool stop = false;
    for (const LinearzGroup& g : groups) {
      const int32_t v = linearz_group_variable(words, work->factors, g);
      double value = 0.0;
      if (v >= 0) {
        // The first variable met fixes x for the run. A different variable, or a group that is
        // neither variable nor number, ends the run before that term.
        if (x < 0) x = v;
        if (v != x) {
          stop = true;
          break;
        }
        // Degree is counted by repetition: three groups of x in a term make x^3, and the numbers
        // among them multiply into coef.
        ++degree;
      } else if (group_number(words, work->factors, g, tables, &value)) {
        coef *= value;
      } else {
        stop = true;
        break;
      }
    }
    if (stop) break;
    // Keeps one slot beyond the degree. Degree 11 needs 13 slots, so the initial 12 double to 24,
    // the new ones zero.
    if (static_cast<size_t>(degree) + 2 > p.size()) {
      size_t size = p.size();
      while (static_cast<size_t>(degree) + 2 > size) size *= 2;
      p.resize(size, 0.0);
    }
    // A constant term inside the run goes to the constant, which the
    // decomposition carries, so that no term of the run is lost.
    p[degree] += work->terms[t].sign != 0 ? -coef : coef;
    // Counts terms, not distinct degrees, so x*x - x*x passes the test below although its
    // coefficients cancel to zero.
    if (degree >= 1) ++polyTerms;
    if (degree > d) d = degree;
    lastConsumed = t;
  }
  if (d < 2 || polyTerms < 2 || x < 0) return QVERR_OK;
  // The signs already went into p, so the absorbed terms are reset to plus. It comes after the
  // test above so that a declined run keeps its signs.
  for (int32_t t = first; t <= lastConsumed; ++t) work->terms[t].sign = 0;

  // p(x) = sum of q[e] (x + s[e])^e, e = d, d - 2, ..., and q[0] for even d.
  std::vector<double> q(d + 2, 0.0);
  std::vector<double> s(d + 2, 0.0);
  bool greedy = false;
  // Components go down in steps of two, each one fixing two coefficients of p: q[e] settles degree
  // e and s[e] settles degree e - 1. For x^3 + 3x^2 + 5x + 1, e = 3 gives q = 1, s = 1; (x + 1)^3
  // already supplies 3x and 1, so e = 1 gives q = 2, s = 0, and the result is (x + 1)^3 + 2x.
  const int32_t m = d / 2;
  for (int32_t j = 0; j <= m && !greedy; ++j) {
    const int32_t e = d - 2 * j;
    double acc = 0.0;
    for (int32_t i = 0; i < j; ++i) {
      const int32_t ei = d - 2 * i;
      // This is the coefficient of x^e in the earlier component q[ei] (x + s[ei])^ei, taken from
      // its binomial expansion.
      acc += q[ei] * binomial(ei, ei - e) * opm_int_power(s[ei], ei - e);
    }
    q[e] = p[e] - acc;
    // Reached only for even d. The constant has no shift, and going on would read p[-1].
    if (e == 0) break;
    double accNext = 0.0;
    for (int32_t i = 0; i < j; ++i) {
      const int32_t ei = d - 2 * i;
      accNext += q[ei] * binomial(ei, ei - e + 1) * opm_int_power(s[ei], ei - e + 1);
    }
    // What the components so far leave at degree e - 1 must be matched by
    // this component's shift; with q[e] = 0 it cannot be.
    const double below = p[e - 1] - accNext;
    // For x^4 + x, q[4] = 1 and s[4] = 0, then q[2] = 0 while 1 remains at degree 1, so the greedy
    // form is chosen. Nothing has been written yet, so switching here needs no undoing.
    if (std::fabs(q[e]) >= kUnsafeCoefficient || (q[e] == 0.0 && below != 0.0)) {
      greedy = true;
      break;
    }
    // q[e] (x + s)^e contributes q[e] e s at degree e - 1, which is solved for s. The zero case
    // avoids 0 / 0.
    s[e] = q[e] == 0.0 ? 0.0 : below / (q[e] * e);
  }
  int rc = QVERR_OK;
  if (greedy) {
    rc = write_greedy(p, d, x, tables, sink);
  } else {
    NumberTable* numbers = tables.numbers;
    int32_t written = 0;
    bool positive = false;
    bool negative = false;
    for (int32_t e = d; rc == QVERR_OK && e >= 1; e -= 2) {
      if (q[e] == 0.0) continue;
      (q[e] > 0.0 ? positive : negative) = true;
      rc = put_number(sink, numbers, q[e]);
      if (rc == QVERR_OK) rc = sink->put(EP_PUSH_VAR);
      if (rc == QVERR_OK) rc = sink->put(x);
      if (rc == QVERR_OK && s[e] != 0.0) {
        // The shift is written as a magnitude with plus or minus, so a negative shift becomes a
        // subtraction.
        rc = put_number(sink, numbers, std::fabs(s[e]));
        if (rc == QVERR_OK) rc = sink->put(s[e] > 0.0 ? EP_PLUS : EP_MINUS);
      }
      if (rc == QVERR_OK && e != 1) {
        rc = put_number(sink, numbers, e);
        if (rc == QVERR_OK) rc = sink->put(EP_POWER);
      }
      if (rc == QVERR_OK) rc = sink->put(EP_MULTIPLY);
      if (rc == QVERR_OK && written > 0) rc = sink->put(EP_PLUS);
      ++written;
    }
    // For odd d the constant is already inside the shift of the degree 1 component, so q[0] is
    // only written for even d.
    if (rc == QVERR_OK && d % 2 == 0 && q[0] != 0.0) {
      if (written == 0) {
        // With no component before it there is nothing to add to or subtract from, so the constant
        // is pushed with its own sign: x*x - x*x + 5 becomes 5.
        rc = put_number(sink, numbers, q[0]);
      } else {
        rc = put_number(sink, numbers, std::fabs(q[0]));
        if (rc == QVERR_OK) rc = sink->put(q[0] > 0.0 ? EP_PLUS : EP_MINUS);
      }
      ++written;
    }
    if (rc == QVERR_OK && written == 0) rc = put_number(sink, numbers, 0.0);
    // The power 1 leaves the value unchanged. It is added for odd degree or for components of both
    // signs; an even degree with components of one sign stays bare, and the sign of q[0] plays no
    // part.
    if (rc == QVERR_OK && (d % 2 != 0 || (positive && negative))) {
      rc = sink->put(EP_PUSH_NUM);
      if (rc == QVERR_OK) rc = sink->put(INSTR_NUM_ONE);
      if (rc == QVERR_OK) rc = sink->put(EP_POWER);
    }
  }
  if (rc != QVERR_OK) return rc;
  *done = 1;
  *resume = lastConsumed + 1;
  return QVERR_OK;
}

// Appends the top k entries of the stack to words, in stack order, then lists where each appended
// instruction starts. *out is only ever set to 1, so the caller must clear it first. On an error,
// words already appended remain.
int linearz_flatten_operands(LinearzExprWork* work, LinearzWords* words,
                             const LinearzTables& tables, int32_t k, int32_t mode,
                             CodeBuffer* named, std::vector<int32_t>* positions, int32_t* out) {
  const int32_t count = static_cast<int32_t>(work->entries.size());
  if (k < 0 || k > count) return QVERR_INSTRUCT_SYNTAX;
  words->reserve(words->size() + 10);
  // The factors refer to words by position, and the new text goes behind them in the same vector.
  // Nothing before w0 may be moved or cut; positions, unlike pointers, survive a reallocation.
  const size_t w0 = words->size();
  LinearzSink sink{words, nullptr};
  int32_t baseName = -1;
  for (int32_t e = count - k; e < count; ++e) {
    const size_t ws = words->size();
    int32_t t = work->entries[e].firstTerm;
    const int32_t last = work->term_end(e);
    // An integer power over a named base is unfolded into copies of the name.
    if (mode == LINEARZ_FLATTEN_UNFOLD && k == 2 && e == count - 1 && baseName >= 0 &&
        last - t == 1) {
      std::vector<LinearzGroup> groups;
      linearz_term_groups(work->factors, work->terms[t], &groups);
      double v = 0.0;
      if (groups.size() == 1 && work->terms[t].sign == 0 &&
          group_number(*words, work->factors, groups[0], tables, &v)) {
        // The base entry already left one copy of the name, so n - 1 more are multiplied on: an
        // exponent of 3 gives N N * N *. The exponent itself is not written.
        const int32_t n = static_cast<int32_t>(v);
        for (int32_t i = 1; i < n; ++i) {
          words->push_back(EP_PUSH_VAR);
          words->push_back(baseName);
          words->push_back(EP_MULTIPLY);
        }
        if (out != nullptr) *out = 1;
        continue;
      }
    }
    bool continued = false;
    if (mode == LINEARZ_FLATTEN_POLYNOMIAL) {
      int32_t done = 0;
      int32_t resume = t;
      const int rc = linearz_reform_univariate_poly(work, t, last, *words, tables, &sink, &done,
                                                    &resume);
      if (rc != QVERR_OK) return rc;
      if (done != 0) {
        if (out != nullptr) *out = 1;
        // Only the terms after the absorbed run are still to be written; continued tells
        // linearz_write_terms that a sum precedes them. If the run took them all, that call is
        // skipped.
        t = resume;
        continued = true;
      }
    }
    if (t < last) {
      const bool gather = mode == LINEARZ_FLATTEN_PLAIN || mode == LINEARZ_FLATTEN_UNFOLD ||
                          mode == LINEARZ_FLATTEN_NAMES;
      const int rc = linearz_write_terms(*words, *work, t, last, gather, tables.numbers, &sink,
                                         nullptr, continued);
      if (rc != QVERR_OK) return rc;
    }
    // Naming: every entry in mode 4, the base of a power in mode 3.
    const bool name = mode == LINEARZ_FLATTEN_NAMES ||
                      (mode == LINEARZ_FLATTEN_UNFOLD && k == 2 && e == count - 2);
    if (!name || named == nullptr) continue;
    const int32_t len = static_cast<int32_t>(words->size() - ws);
    // The base is already a single variable, so it serves as its own name and no definition row is
    // needed.
    if (mode == LINEARZ_FLATTEN_UNFOLD && len == 2 && (*words)[ws] == EP_PUSH_VAR) {
      baseName = (*words)[ws + 1];
      continue;
    }
    // A lone push gains nothing from being replaced by another push.
    if (len < 3) continue;
    int32_t found = -1;
    convexr_find_defining_var(tables.numbers, tables.reserved, tables.strings, named,
                              words->data(), static_cast<int32_t>(ws),
                              static_cast<int32_t>(words->size()), &found);
    if (found < 0 && mode == LINEARZ_FLATTEN_UNFOLD) {
      // The new name is the row count read before linearz_end_row closes the row. The row holds
      // the expression, a push of the name and a minus, with type 'E', the same tail that
      // inline_row looks for.
      found = named->rowsAdded;
      int rc = linearz_push_word_range(words->data(), named, static_cast<int32_t>(ws),
                                       static_cast<int32_t>(words->size()));
      if (rc == QVERR_OK) rc = linearz_list_append(named, EP_PUSH_VAR, found);
      if (rc == QVERR_OK) rc = linearz_list_append(named, EP_MINUS, 0);
      if (rc == QVERR_OK) rc = linearz_end_row(named, 'E');
      if (rc != QVERR_OK) return rc;
    }
    // In the naming mode only existing definitions are used; without a match the expression stays
    // written out.
    if (found < 0) continue;
    // Cuts back to this entry's start only, so operands flattened earlier are kept, and puts the
    // name in place of the expression.
    words->resize(ws);
    words->push_back(EP_PUSH_VAR);
    words->push_back(found);
    if (mode == LINEARZ_FLATTEN_UNFOLD) baseName = found;
  }
  positions->clear();
  // Steps by whole instructions, so that an operand word is never taken for an opcode. The
  // positions are absolute in words, not relative to w0.
  for (size_t p = w0; p < words->size();) {
    positions->push_back(static_cast<int32_t>(p));
    p += static_cast<size_t>(linearz_instruction_size(words->data(), static_cast<int32_t>(p)));
  }
  return QVERR_OK;
}

namespace {

int inline_row(const CodeBuffer* source, CodeBuffer* target, NumberTable* numbers, int32_t k,
               int32_t kind, int32_t depth) {
  // Definitions nest no deeper than the buffer has rows.
  if (depth > source->rowCount) return QVERR_INTERNAL;
  const int32_t base = kind == 1 ? source->noOpCount : 0;
  // A row defines k when it ends in push k, minus. The length test comes first so that the three
  // words read belong to this row.
  auto defines = [&](int32_t r) {
    if (r < 0 || r >= source->rowCount) return false;
    const int32_t e = source->end[r];
    return e - source->start[r] >= 3 && source->words[e - 3] == EP_PUSH_VAR &&
           source->words[e - 2] == k && source->words[e - 1] == EP_MINUS;
  };
  // For kind 1 the row is first tried directly at k - base. Failing that, and for kind 0, all rows
  // are scanned and the last match wins.
  int32_t row = kind == 1 ? k - base : -1;
  if (!defines(row)) {
    row = -1;
    for (int32_t r = 0; r < source->rowCount; ++r)
      if (defines(r)) row = r;
  }
  if (row < 0) return QVERR_INTERNAL;
  const int32_t* w = source->words;
  // Leaves out the closing push and minus, so only the defining expression is copied.
  const int32_t end = source->end[row] - 3;
  for (int32_t i = source->start[row]; i < end;) {
    const int32_t op = w[i];
    if (linearz_is_table_op(op)) return QVERR_INSTRUCT_SYNTAX;
    if (op == EP_PUSH_VAR) {
      // x x MULT (x MULT)...: n copies of x.
      const int32_t x = w[i + 1];
      int32_t n = 1;
      int32_t j = i + 2;
      // With x x * x *, n reaches 3 and j stops behind the last multiply. Folding the run means an
      // inlined x is expanded once and then raised to a power, instead of being expanded n times.
      if (j + 2 < end && w[j] == EP_PUSH_VAR && w[j + 1] == x && w[j + 2] == EP_MULTIPLY) {
        n = 2;
        j += 3;
        while (j + 2 < end && w[j] == EP_PUSH_VAR && w[j + 1] == x && w[j + 2] == EP_MULTIPLY) {
          ++n;
          j += 3;
        }
      }
      int rc = QVERR_OK;
      // Only kind 1 expands further, and only variables numbered from base up; any other variable
      // is copied as a push.
      if (x < base || kind != 1)
        rc = linearz_list_append(target, EP_PUSH_VAR, x);
      else
        rc = inline_row(source, target, numbers, x, kind, depth + 1);
      if (rc == QVERR_OK && n == 2) rc = linearz_list_append(target, EP_SQR, 0);
      if (rc == QVERR_OK && n > 2) {
        rc = linearz_number_operand(numbers, n, nullptr);
        if (rc == QVERR_OK) rc = linearz_list_append(target, EP_PUSH_NUM, numbers->count - 1);
        if (rc == QVERR_OK) rc = linearz_list_append(target, EP_POWER, 0);
      }
      if (rc != QVERR_OK) return rc;
      i = n >= 2 ? j : i + 2;
      continue;
    }
    const int rc = linearz_list_append(target, op, linearz_op_has_operand(op) ? w[i + 1] : 0);
    if (rc != QVERR_OK) return rc;
    i += linearz_is_vector_push(op) ? 2 + w[i + 1] : (linearz_op_has_operand(op) ? 2 : 1);
  }
  return QVERR_OK;
}

}  // namespace

// Appends the expression defining k to target without closing the row, which is left to the
// caller. An error can leave part of the expression in target.
int linearz_inline_aux_definition(const CodeBuffer* source, CodeBuffer* target,
                                  NumberTable* numbers, int32_t k, int32_t kind) {
  if (kind != 0 && kind != 1) return QVERR_INTERNAL;
  return inline_row(source, target, numbers, k, kind, 0);
}

int linearz_word_list_append(IntList* list, int32_t opcode, int32_t operand) {
  // Table operators are refused before the list is touched.
  if (linearz_is_table_op(opcode)) return QVERR_INSTRUCT_SYNTAX;
  if (list->capacity < list->count + 4) {
    // Doubling starts from 4 and is computed in 64 bits, so twice a large 32-bit capacity does not
    // overflow. At most two words are added per call, within the four asked for.
    const int64_t grown = list->capacity > 0 ? 2 * static_cast<int64_t>(list->capacity) : 4;
    if (growarray_reserve(list, grown) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  list->items[list->count++] = opcode;
  if (linearz_op_has_operand(opcode)) list->items[list->count++] = operand;
  return QVERR_OK;
}
