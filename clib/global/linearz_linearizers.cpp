// The linearizers of comparisons, logic, IF, ABS, SIGN, FLOOR, MIN and MAX.
// Each adds its auxiliary variables, appends its rows to the constraint
// buffer (M the big-M operand -1, d the delta operand -2, so the rows follow
// the model's current values), and replaces the operator and its operands
// by a push of its result followed by EP_NO_OP words.
#include "linearz_emit.h"

#include "clib/base/model_numbers.h"

// The opcode decides only which of the two difference rows gets the margin d and which binary is
// the result. For 3 <= 5, b2 = 0 would need 5 + d <= 3, so b2 is 1, b1 is 0 and the result is 1.
int linearz_linearize_compare(const LinearzOp& o) {
  LinearzEmit e(o);
  const int32_t opcode = o.row->words[o.at];
  const int32_t a = *o.top - 1;
  const int32_t b = *o.top;
  int32_t b1 = 0, b2 = 0, c1 = 0, c2 = 0;
  e.binary(&b1);
  e.binary(&b2);
  e.variable(0.0, MODEL_NUMBER_INFINITY, 'C', &c1);
  e.variable(0.0, MODEL_NUMBER_INFINITY, 'C', &c2);
  // b1 = 0 forces a <= b (a <= b - d for >= and <).
  e.operand(a).operand(b).op(EP_MINUS).bigm().var(b1).op(EP_MULTIPLY).op(EP_MINUS);
  // Without the margin, a = b would satisfy both rows whichever binary is 0, and the result could
  // be 0 or 1.
  if (opcode == EP_GTOREQ || opcode == EP_LTHAN) e.delta().op(EP_PLUS);
  e.close('L');
  // b2 = 0 forces b <= a (b + d <= a for <= and >).
  e.operand(b).operand(a).op(EP_MINUS).bigm().var(b2).op(EP_MULTIPLY).op(EP_MINUS);
  if (opcode == EP_LTOREQ || opcode == EP_GTHAN) e.delta().op(EP_PLUS);
  e.close('L');
  // Exactly one difference row is in force, so b1 and b2 are complements and either can serve as
  // the result.
  e.var(b2).var(b1).op(EP_PLUS).one().op(EP_MINUS).close('E');
  const int32_t result = opcode == EP_LTOREQ || opcode == EP_LTHAN ? b2 : b1;
  return e.finish(result, 2);
}

// v[0] marks b >= a + d, v[1] marks b <= a - d, v[2] a difference on either side and v[3]
// equality. With v[3] = 1, v[0] and v[1] are 0 and the two rows leave |b - a| <= d; with v[0] = 1
// the first row demands b - a >= d and the second is relaxed by M.
int linearz_linearize_equality(const LinearzOp& o) {
  LinearzEmit e(o);
  const bool equal = o.row->words[o.at] == EP_EQUAL;
  const int32_t a = *o.top - 1;
  const int32_t b = *o.top;
  int32_t v[4] = {0, 0, 0, 0};
  for (int32_t& k : v) e.binary(&k);
  e.operand(b).operand(a).op(EP_MINUS).delta().var(v[0]).var(v[3]).op(EP_MINUS)
      .op(EP_MULTIPLY).op(EP_MINUS).bigm().var(v[1]).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  e.operand(b).operand(a).op(EP_MINUS).delta().var(v[1]).var(v[3]).op(EP_MINUS)
      .op(EP_MULTIPLY).op(EP_PLUS).bigm().var(v[0]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  // v[2] is binary, so this sum also bars v[0] and v[1] from being 1 together.
  e.var(v[0]).var(v[1]).op(EP_PLUS).var(v[2]).op(EP_MINUS).close('E');
  e.var(v[2]).var(v[3]).op(EP_PLUS).one().op(EP_MINUS).close('E');
  return e.finish(equal ? v[3] : v[2], 2);
}

// The operand is tested against zero: w[2] = 1 leaves |x| <= d, w[0] = 1 asks x <= -d and w[1] = 1
// asks x >= d. An operand of 0 therefore gives 1.
int linearz_linearize_not(const LinearzOp& o) {
  LinearzEmit e(o);
  const int32_t x = *o.top;
  int32_t w[4] = {0, 0, 0, 0};
  for (int32_t& k : w) e.binary(&k);
  e.operand(x).delta().var(w[0]).op(EP_MULTIPLY).op(EP_PLUS).delta().var(w[2]).op(EP_MULTIPLY)
      .op(EP_MINUS).bigm().var(w[1]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.operand(x).delta().var(w[1]).op(EP_MULTIPLY).op(EP_MINUS).delta().var(w[2]).op(EP_MULTIPLY)
      .op(EP_PLUS).bigm().var(w[0]).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  e.var(w[0]).var(w[1]).op(EP_PLUS).var(w[3]).op(EP_MINUS).close('E');
  e.var(w[2]).var(w[3]).op(EP_PLUS).one().op(EP_MINUS).close('E');
  return e.finish(w[2], 1);
}

// Both operands are first reduced to truth binaries through their magnitudes, so a negative
// operand counts as true; the AND or OR is then taken over those binaries.
int linearz_linearize_logic(const LinearzOp& o, int32_t conjunction) {
  LinearzEmit e(o);
  const int32_t a = *o.top - 1;
  const int32_t b = *o.top;
  int32_t u[4] = {0, 0, 0, 0};
  int32_t z[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t& k : u) e.variable(0.0, MODEL_NUMBER_INFINITY, 'C', &k);
  for (int32_t& k : z) e.binary(&k);
  // |a| = u1 + u2 with one of them 0; likewise |b| = u3 + u4.
  e.operand(a).var(u[0]).op(EP_MINUS).var(u[1]).op(EP_PLUS).close('E');
  // The pair z[0], z[1] lets only one part of the split be nonzero; otherwise a = 0 could be split
  // as 5 - 5 and pass for a magnitude of 10.
  e.var(u[0]).bigm().var(z[0]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(u[1]).bigm().var(z[1]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(z[0]).var(z[1]).op(EP_PLUS).one().op(EP_MINUS).close('E');
  e.operand(b).var(u[2]).op(EP_MINUS).var(u[3]).op(EP_PLUS).close('E');
  e.var(u[2]).bigm().var(z[2]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(u[3]).bigm().var(z[3]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(z[2]).var(z[3]).op(EP_PLUS).one().op(EP_MINUS).close('E');
  // z5 (z6): a (b) is true.
  e.var(u[0]).var(u[1]).op(EP_PLUS).delta().var(z[4]).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  e.var(u[2]).var(u[3]).op(EP_PLUS).delta().var(z[5]).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  // Together with the two rows above, this ties the binaries both ways: z[4] = 0 forces |a| = 0
  // and z[4] = 1 forces |a| >= d.
  e.var(u[0]).var(u[1]).op(EP_PLUS).bigm().var(z[4]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(u[2]).var(u[3]).op(EP_PLUS).bigm().var(z[5]).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  // z8 = z5 AND z6, or z5 OR z6.
  e.var(z[4]).var(z[5]).op(EP_PLUS).var(z[7]).op(EP_MINUS);
  if (conjunction != 0) e.one().op(EP_MINUS);
  e.close(conjunction != 0 ? 'L' : 'G');
  // The row above bounds z8 from one side, these two from the other. With z5 = 1 and z6 = 0, AND
  // gets z8 >= 0 and z8 <= 0, while OR gets z8 <= 1 and z8 >= 1.
  e.var(z[4]).var(z[7]).op(EP_MINUS).close(conjunction != 0 ? 'G' : 'L');
  e.var(z[5]).var(z[7]).op(EP_MINUS).close(conjunction != 0 ? 'G' : 'L');
  e.var(z[7]).var(z[6]).op(EP_PLUS).one().op(EP_MINUS).close('E');
  return e.finish(z[7], 2);
}

// Each branch gets a variable of its own, t or w, and the one not chosen is held at 0. r is the
// complement of s, and p and q tell a positive condition from a negative one.
int linearz_linearize_if(const LinearzOp& o) {
  LinearzEmit e(o);
  const int32_t cnd = *o.top - 2;
  const int32_t x = *o.top - 1;
  const int32_t y = *o.top;
  // The bounds of t and w take M's number now, while the rows name M by operand.
  const double M = o.reserved->value[LINCONST_BIGM];
  int32_t p = 0, q = 0, r = 0, s = 0, t = 0, w = 0;
  e.binary(&p);
  e.binary(&q);
  e.binary(&r);
  e.binary(&s);
  e.variable(-M, M, 'C', &t);
  e.variable(-M, M, 'C', &w);
  // The value when true, carried by t while s = 1. A branch of 1e30 cannot
  // be taken while t stays within M: t = (M + 1) s says so without a
  // coefficient of 1e30, which no LP can carry.
  if (e.is_infinity(x)) {
    e.var(t).bigm().one().op(EP_PLUS).var(s).op(EP_MULTIPLY).op(EP_MINUS).close('E');
  } else {
    // r = 0 pins t to x from both sides. r = 1 relaxes this pair by M, and the next two rows, with
    // s = 0, squeeze t to 0.
    e.var(t).operand(x).op(EP_MINUS).bigm().var(r).op(EP_MULTIPLY).op(EP_PLUS).close('G');
    e.var(t).operand(x).op(EP_MINUS).bigm().var(r).op(EP_MULTIPLY).op(EP_MINUS).close('L');
    e.var(t).bigm().var(s).op(EP_MULTIPLY).op(EP_MINUS).close('L');
    e.var(t).bigm().var(s).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  }
  // The value when false, carried by w while s = 0.
  if (e.is_infinity(y)) {
    e.var(w).bigm().one().op(EP_PLUS).var(r).op(EP_MULTIPLY).op(EP_MINUS).close('E');
  } else {
    e.var(w).operand(y).op(EP_MINUS).bigm().var(s).op(EP_MULTIPLY).op(EP_PLUS).close('G');
    e.var(w).operand(y).op(EP_MINUS).bigm().var(s).op(EP_MULTIPLY).op(EP_MINUS).close('L');
    e.var(w).bigm().var(r).op(EP_MULTIPLY).op(EP_MINUS).close('L');
    e.var(w).bigm().var(r).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  }
  // The condition: |cnd| <= d false (s = 0), cnd >= d or cnd <= -d true.
  const int32_t K = e.is_truth_value(cnd) ? INSTR_NUM_ONE : INSTR_NUM_BIGM;
  // A truth value needs no more slack than 1, which keeps these rows tighter than M would. p = 1
  // asks cnd >= d, q = 1 asks cnd <= -d, and with both 0 the rows leave |cnd| <= d.
  e.operand(cnd).delta().var(p).var(r).op(EP_MINUS).op(EP_MULTIPLY).op(EP_MINUS).num(K).var(q)
      .op(EP_MULTIPLY).op(EP_PLUS).close('G');
  e.operand(cnd).delta().var(q).var(r).op(EP_MINUS).op(EP_MULTIPLY).op(EP_PLUS).num(K).var(p)
      .op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(p).var(q).op(EP_PLUS).var(s).op(EP_MINUS).close('E');
  e.var(r).var(s).op(EP_PLUS).one().op(EP_MINUS).close('E');
  // One of t and w is 0, so their sum is the value of the branch taken.
  return e.finish_sum(t, w, 3);
}

// x is split as P - N, b lets only one part be nonzero, and Y is the sum of the parts. For x = -3,
// b = 0 gives P = 0, N = 3 and Y = 3; without b, P = 5 and N = 8 would also fit and give 13.
int linearz_linearize_abs(const LinearzOp& o) {
  LinearzEmit e(o);
  const int32_t x = *o.top;
  const double M = o.reserved->value[LINCONST_BIGM];
  int32_t P = 0, N = 0, Y = 0, b = 0;
  e.variable(0.0, M, 'C', &P);
  e.variable(0.0, M, 'C', &N);
  e.variable(0.0, M, 'C', &Y);
  e.binary(&b);
  e.var(Y).var(P).op(EP_MINUS).var(N).op(EP_MINUS).close('E');
  e.var(P).bigm().var(b).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(N).bigm().op(EP_MINUS).bigm().var(b).op(EP_MULTIPLY).op(EP_PLUS).close('L');
  e.operand(x).var(P).op(EP_MINUS).var(N).op(EP_PLUS).close('E');
  return e.finish(Y, 1);
}

// x equals q - p, where p needs b1 and q needs b2, so b1, b2 and b3 stand for negative, positive
// and zero. For x = -4, p = 4, b1 = 1 and s = b2 - b1 = -1.
int linearz_linearize_sign(const LinearzOp& o) {
  LinearzEmit e(o);
  const int32_t x = *o.top;
  const double M = o.reserved->value[LINCONST_BIGM];
  int32_t b1 = 0, b2 = 0, b3 = 0, s = 0, p = 0, q = 0;
  e.binary(&b1);
  e.binary(&b2);
  e.binary(&b3);
  e.variable(-1.0, 1.0, 'C', &s);
  e.variable(0.0, M, 'C', &p);
  e.variable(0.0, M, 'C', &q);
  e.operand(x).var(p).op(EP_PLUS).var(q).op(EP_MINUS).close('E');
  e.var(b2).var(b1).op(EP_MINUS).var(s).op(EP_MINUS).close('E');
  e.var(b1).var(b2).op(EP_PLUS).var(b3).op(EP_PLUS).one().op(EP_MINUS).close('E');
  // The lower limit d keeps b1 from being 1 with p = 0; without it x = 0 could give -1.
  e.var(p).delta().var(b1).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  e.var(p).bigm().var(b1).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(q).delta().var(b2).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  e.var(q).bigm().var(b2).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  return e.finish(s, 1);
}

// The rows round toward zero, so -2.5 gives -2: b1 = 0 asks 0 <= y <= x, b2 = 0 asks x <= y <= 0,
// and exactly one of the two is 0.
int linearz_linearize_floor(const LinearzOp& o) {
  LinearzEmit e(o);
  const int32_t x = *o.top;
  const double M = o.reserved->value[LINCONST_BIGM];
  int32_t y = 0, b1 = 0, b2 = 0;
  e.variable(-M, M, 'I', &y);
  e.binary(&b1);
  e.binary(&b2);
  e.var(b1).var(b2).op(EP_PLUS).one().op(EP_MINUS).close('E');
  // These two rows keep y within 1 - d of x. The margin shuts out the neighbours of a whole x: for
  // x = 3, y = 2 would need 2 >= 2 + d.
  e.var(y).operand(x).op(EP_MINUS).one().op(EP_PLUS).delta().op(EP_MINUS).close('G');
  e.var(y).operand(x).op(EP_MINUS).one().op(EP_MINUS).delta().op(EP_PLUS).close('L');
  e.var(y).bigm().var(b1).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  e.var(y).operand(x).op(EP_MINUS).bigm().var(b1).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(y).bigm().var(b2).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  e.var(y).operand(x).op(EP_MINUS).bigm().var(b2).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  return e.finish(y, 1);
}

// Every operand bounds y from one side, and the one whose selector is 0 also bounds it from the
// other, so y equals it. For MIN of 4 and 7, y <= 4 rules out y >= 7, so the first selector is 0
// and y = 4.
int linearz_linearize_minmax(const LinearzOp& o) {
  const int32_t n = o.row->words[o.at + 1];
  if (n < 1) return QVERR_OK;
  LinearzEmit e(o);
  const bool isMin = o.row->words[o.at] == EP_MIN;
  const double M = o.reserved->value[LINCONST_BIGM];
  // The operator's position closes the last operand.
  int32_t above = *o.top;
  const int rc = linearz_stack_push(o.stack, &above, o.at);
  if (rc != QVERR_OK) return rc;
  int32_t y = 0;
  e.variable(-M, M, 'C', &y);
  const int32_t first = *o.top - n + 1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t b = 0;
    // The selectors must be the columns right after y: the row that sums them addresses them as y
    // + 1 to y + n, so no other variable may be added in between.
    e.binary(&b);
    e.var(y).operand(first + i).op(EP_MINUS).close(isMin ? 'L' : 'G');
    e.var(y).bigm().var(b).op(EP_MULTIPLY).op(isMin ? EP_PLUS : EP_MINUS).operand(first + i)
        .op(EP_MINUS).close(isMin ? 'G' : 'L');
  }
  // Exactly one selector is 0: b1 + ... + bn - (n - 1) = 0.
  e.var(y + 1);
  for (int32_t k = 2; k <= n; ++k) e.var(y + k).op(EP_PLUS);
  e.number(static_cast<double>(n - 1)).op(EP_MINUS).close('E');
  return e.finish(y, n, 1);
}
