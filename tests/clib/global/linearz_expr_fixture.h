// Small fixtures of the row rewriters' tests: a stand-alone code buffer,
// number table and variable table, and a reference evaluator of the
// operators the rewriters write.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_expr.h"
#include "quorv.h"

namespace lztest {

// Lets a test run a row rewriter on bare tables and compare a row's value before and after,
// without loading a model. Tables fills the number and variable tables and frees their arrays and
// the code buffer when it goes out of scope. Rewriters get at the tables through view(), and
// eval() then runs the resulting postfix words on a stack, fetching constants through number().
constexpr int V = EP_PUSH_VAR;
constexpr int N = EP_PUSH_NUM;
constexpr int ADD = EP_PLUS;
constexpr int SUB = EP_MINUS;
constexpr int MUL = EP_MULTIPLY;
constexpr int NEG = EP_NEGATE;
constexpr int POW = EP_POWER;

struct Tables {
  NumberTable numbers{};
  LinearizationConstants reserved{{1e5, 1e-4, 1e30, 1e15, 5e-15}};
  VariableTable vars{};
  CodeBuffer* buffer = nullptr;

  explicit Tables(std::vector<double> values, std::vector<char> types = {}) {
    // Four slots beyond the given values keep the allocation nonzero for an empty list and leave
    // room for appended constants.
    numbers.capacity = static_cast<int32_t>(values.size()) + 4;
    EXPECT_EQ(mem_calloc(&numbers.values, numbers.capacity), 0);
    for (double v : values) numbers.values[numbers.count++] = v;
    for (char t : types) {
      int32_t k = 0;
      EXPECT_EQ(linearz_add_aux_var(&vars, -10, 10, t, &k), 0);
    }
    EXPECT_EQ(loadnlp_new_code_buffer(&buffer, 4), 0);
  }
  ~Tables() {
    mem_release(&numbers.values);
    mem_release(&vars.map);
    mem_release(&vars.lower);
    mem_release(&vars.upper);
    mem_release(&vars.start);
    mem_release(&vars.work);
    mem_release(&vars.types);
    loadnlp_free_code_buffer(&buffer);
  }
  // Holds pointers into this object, so the view must not outlive it.
  LinearzTables view() { return {&numbers, &reserved, nullptr}; }
  double number(int32_t operand) const { return linearz_operand_value(&numbers, &reserved, operand); }

  // Value of words [from, to) at x (the operators the rewriters write).
  double eval(const int32_t* w, int32_t from, int32_t to, const std::vector<double>& x) const {
    // Operands wait here for their operator: {V, 0, N, 0, SUB} with x[0] = 5 and number 0 = 2
    // pushes 5, then 2, and leaves 3.
    std::vector<double> s;
    for (int32_t p = from; p < to; ++p) {
      const int32_t op = w[p];
      double b = 0.0;
      switch (op) {
        case EP_NO_OP: break;
        // The extra ++p steps over the operand word, which would otherwise be read as an operator.
        case EP_PUSH_NUM: s.push_back(number(w[++p])); break;
        case EP_PUSH_VAR: s.push_back(x[w[++p]]); break;
        case EP_NEGATE: s.back() = -s.back(); break;
        case EP_SQR: s.back() *= s.back(); break;
        case EP_SIN: s.back() = std::sin(s.back()); break;
        case EP_ABS: s.back() = std::fabs(s.back()); break;
        case EP_PLUS: b = s.back(); s.pop_back(); s.back() += b; break;
        // The right operand is on top and comes off first; the order matters here and for divide
        // and power.
        case EP_MINUS: b = s.back(); s.pop_back(); s.back() -= b; break;
        case EP_MULTIPLY: b = s.back(); s.pop_back(); s.back() *= b; break;
        case EP_DIVIDE: b = s.back(); s.pop_back(); s.back() /= b; break;
        case EP_POWER: b = s.back(); s.pop_back(); s.back() = std::pow(s.back(), b); break;
        default: ADD_FAILURE() << "operator " << op; return NAN;
      }
    }
    // A well-formed range leaves exactly one value; an empty one fails here and yields NAN.
    EXPECT_EQ(s.size(), 1u);
    return s.empty() ? NAN : s.back();
  }
};

inline std::vector<int32_t> row_words(const CodeBuffer* b, int32_t row) {
  return {b->words + b->start[row], b->words + b->end[row]};
}

}  // namespace lztest
