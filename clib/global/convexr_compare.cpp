// convexr_same_expression and convexr_find_defining_var.
#include "convexr_compare.h"

#include "linearz_build.h"
#include "linearz_compact.h"

namespace {

// A read position in the half-open word range [at, end); the words are borrowed, not owned.
// Skipping is only valid at an instruction boundary, since an operand word may happen to have the
// same number as EP_NO_OP.
struct Cursor {
  const int32_t* w;
  int32_t at;
  int32_t end;
  void skip() {
    while (at < end && w[at] == EP_NO_OP) ++at;
  }
  bool done() {
    skip();
    return at >= end;
  }
};

// A null list, a list without values or an index out of range counts as 0.0, so two such strings
// compare equal.
double string_value(const StringList* s, int32_t index) {
  if (s == nullptr || s->values == nullptr || index < 0 || index >= s->count) return 0.0;
  return s->values[index];
}

// At a push of `value` followed by EP_POWER: steps over both.
bool power_of(const NumberTable* n, const LinearizationConstants* r, Cursor* c, double value) {
  // The work is done on a copy, so the caller's cursor moves only when both instructions match.
  Cursor t = *c;
  t.skip();
  if (t.at + 1 >= t.end || t.w[t.at] != EP_PUSH_NUM) return false;
  if (linearz_operand_value(n, r, t.w[t.at + 1]) != value) return false;
  t.at += 2;
  t.skip();
  if (t.at >= t.end || t.w[t.at] != EP_POWER) return false;
  c->at = t.at + 1;
  return true;
}

// Walks both stretches in step, one instruction per round. The cursors are copies, so the caller's
// positions stay as they were.
bool walk(const NumberTable* n, const LinearizationConstants* r, const StringList* s, Cursor a,
          Cursor b) {
  for (;;) {
    // Both calls are made before the results are combined, because done() also moves its cursor
    // past EP_NO_OP words; a short-circuit could leave b standing on one.
    const bool endA = a.done();
    const bool endB = b.done();
    // Equal only when both run out together; two stretches that are empty or hold nothing but
    // EP_NO_OP are therefore equal.
    if (endA || endB) return endA && endB;
    const int32_t opA = a.w[a.at];
    const int32_t opB = b.w[b.at];
    if (opA != opB) {
      // A square or a square root against the power of a push.
      if ((opA == EP_SQR || opA == EP_SQRT) && opB == EP_PUSH_NUM) {
        // With x pushed on both sides, EP_SQR in a meets a push of 2 and EP_POWER in b: a advances
        // one word, b three, and the walk goes on behind both.
        ++a.at;
        if (!power_of(n, r, &b, opA == EP_SQR ? 2.0 : 0.5)) return false;
        continue;
      }
      if ((opB == EP_SQR || opB == EP_SQRT) && opA == EP_PUSH_NUM) {
        ++b.at;
        if (!power_of(n, r, &a, opB == EP_SQR ? 2.0 : 0.5)) return false;
        continue;
      }
      return false;
    }
    if (opA == EP_PUSH_NUM) {
      if (a.at + 1 >= a.end || b.at + 1 >= b.end) return false;
      // Operands are compared by value, so two different table entries holding the same number
      // match.
      if (linearz_operand_value(n, r, a.w[a.at + 1]) != linearz_operand_value(n, r, b.w[b.at + 1]))
        return false;
      a.at += 2;
      b.at += 2;
    } else if (opA == EP_PUSH_STR) {
      if (string_value(s, a.w[a.at + 1]) != string_value(s, b.w[b.at + 1])) return false;
      a.at += 2;
      b.at += 2;
    } else if (linearz_is_vector_push(opA)) {
      // The layout is opcode, count, then that many operands, so a count of 3 takes 5 words. The
      // counts must agree before the loop indexes both lists.
      const int32_t count = a.w[a.at + 1];
      if (count != b.w[b.at + 1]) return false;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = a.w[a.at + 2 + i];
        const int32_t y = b.w[b.at + 2 + i];
        if (opA == EP_VPUSH_NUM) {
          if (linearz_operand_value(n, r, x) != linearz_operand_value(n, r, y)) return false;
        } else if (opA == EP_VPUSH_STR) {
          if (string_value(s, x) != string_value(s, y)) return false;
        } else if (x != y) {
          return false;
        }
      }
      a.at += 2 + count;
      b.at += 2 + count;
    } else if (linearz_is_table_op(opA)) {
      if (a.w[a.at + 2] != b.w[b.at + 2]) return false;
      a.at += 3;
      b.at += 3;
    } else if (linearz_op_has_operand(opA)) {
      if (a.w[a.at + 1] != b.w[b.at + 1]) return false;
      a.at += 2;
      b.at += 2;
    } else {
      ++a.at;
      ++b.at;
    }
  }
}

// The short forms: a push and EP_SQR (EP_SQRT) against the push, a push of
// 2 (0.5) and EP_POWER, without EP_NO_OP words in between.
bool short_form(const NumberTable* n, const LinearizationConstants* r, const int32_t* a,
                int32_t fa, int32_t ta, const int32_t* b, int32_t fb, int32_t tb) {
  // A push takes two words, so the short form has 2 + 1 = 3 words and the long one 2 + 2 + 1 = 5.
  if (ta - fa != 3 || tb - fb != 5) return false;
  if (a[fa] != b[fb] || a[fa + 1] != b[fb + 1]) return false;
  if (a[fa] != EP_PUSH_VAR && a[fa] != EP_PUSH_NUM) return false;
  if (b[fb + 2] != EP_PUSH_NUM || b[fb + 4] != EP_POWER) return false;
  const double v = linearz_operand_value(n, r, b[fb + 3]);
  return (a[fa + 2] == EP_SQR && v == 2.0) || (a[fa + 2] == EP_SQRT && v == 0.5);
}

}  // namespace

// Word order counts: x + y and y + x do not match, so 0 does not prove that the values differ.
int convexr_same_expression(const NumberTable* numbers, const LinearizationConstants* reserved,
                            const StringList* strings, const int32_t* wordsA,
                            const int32_t* wordsB, int32_t fromB, int32_t toB, int32_t fromA,
                            int32_t toA) {
  if (walk(numbers, reserved, strings, Cursor{wordsA, fromA, toA}, Cursor{wordsB, fromB, toB}))
    return 1;
  if (short_form(numbers, reserved, wordsA, fromA, toA, wordsB, fromB, toB) ||
      short_form(numbers, reserved, wordsB, fromB, toB, wordsA, fromA, toA))
    return 1;
  return 0;
}

int convexr_find_defining_var(const NumberTable* numbers, const LinearizationConstants* reserved,
                              const StringList* strings, const CodeBuffer* buffer,
                              const int32_t* words, int32_t from, int32_t to, int32_t* result) {
  *result = -1;
  for (int32_t r = 0; r < buffer->rowCount; ++r) {
    const int32_t s = buffer->start[r];
    const int32_t e = buffer->end[r];
    // The tail takes three words, the push, its variable and the minus; a shorter row would be
    // read before its start.
    if (e - s < 3) continue;
    const int32_t* w = buffer->words;
    if (w[e - 1] != EP_MINUS || w[e - 3] != EP_PUSH_VAR) continue;
    // The row is passed as A and the sought words as B, and the parameter list takes B's range
    // ahead of A's.
    if (convexr_same_expression(numbers, reserved, strings, w, words, from, to, s, e - 3) != 0) {
      *result = w[e - 2];
      return 0;
    }
  }
  return 0;
}
