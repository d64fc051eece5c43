// The grammar of the Quorv text format:
//   model      [TITLE] objective SUBJECT-TO constraint {constraint} [END] {section}
//   objective  (MAX | MIN) [label] expression
//   expression first-term {sign [number] name}
//   first-term name | number name | sign [number] name
//   constraint [label] expression relation [sign] number
//              | [label] relation number | label relation sign number
//   section    FREE name | GIN (name | number) | INT (name | number)
//              | SUB name {sign} number | SLB name {sign} number | QCP | TITLE
// Each construct is stored as soon as it is complete. Terms and rows are
// read in loops, so neither a long row nor many rows deepen the stack.
#include <cmath>
#include <cstdio>
#include <string>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/io/lpread.h"
#include "clib/io/model_file.h"

namespace {

class Parser {
 public:
  Parser(QuorvModel* m, LpScanner* s, LpBuild* b) : m_(m), s_(s), b_(b) {}
  int run();

 private:
  void next() { lpread_scan(s_); }
  bool at(LpToken kind) const { return s_->kind == kind; }
  int syntax_error();
  int line_error(int32_t line, size_t start);
  int add_term(double coef);
  int expression(bool* any);
  int store_objective();
  int store_row(const std::string& label, char relation, double rhs);
  int constraints();
  int sections();
  int32_t column_of(std::string_view name);

  QuorvModel* m_;
  LpScanner* s_;
  LpBuild* b_;
  std::vector<int32_t> cols_;  // the terms of the row being read
  std::vector<double> vals_;
  int64_t row_id_ = 0;  // 0 the objective, i + 1 constraint i
  int32_t rows_done_ = 0;
  int32_t terms_ = 0;
  std::string name_;  // a name as the table takes it (zero-terminated)
};

int Parser::syntax_error() {
  std::fprintf(stderr, "Parsing Error: %s\n", "parse error");
  std::fprintf(stderr, "Constraint=%d Term=%d\n", rows_done_, terms_);
  return line_error(s_->token_line, s_->token_line_start);
}

// Records the line that begins at `start` for QVgetFileError; 2003.
int Parser::line_error(int32_t line, size_t start) {
  const std::string_view t = s_->text;
  size_t end = t.find('\n', start);
  if (end == std::string_view::npos) end = t.size();
  size_t len = end - start;
  if (len > 0 && t[start + len - 1] == '\r') --len;
  modelfile_record_line(m_, line, t.data() + start, len);
  return QVERR_MPS_FILE;
}

// The column of a name met in a term; a new name becomes the next column.
// -1 when the table cannot grow.
int32_t Parser::column_of(std::string_view name) {
  name_.assign(name);
  int32_t value = 0;
  const int32_t found = hashtabl_find(&b_->columns, name_.c_str(), &value);
  if (found >= 0) return found;
  const int32_t at =
      hashtabl_insert(&b_->columns, name_.c_str(), 0, &b_->col_names, &b_->col_pool);
  if (at < 0) return -1;
  ++b_->num_cols;
  b_->last_row.push_back(-1);
  b_->last_pos.push_back(0);
  return at;
}

// A column met twice in one row keeps its first place with the sum of its
// coefficients.
int Parser::add_term(double coef) {
  ++terms_;
  const int32_t c = column_of(s_->word);
  if (c < 0) return QVERR_NO_MEMORY;
  if (b_->last_row[c] == row_id_) {
    double& sum = vals_[static_cast<size_t>(b_->last_pos[c])];
    sum += coef;
    if (!std::isfinite(sum)) return syntax_error();
    return QVERR_OK;
  }
  b_->last_row[c] = row_id_;
  b_->last_pos[c] = static_cast<int64_t>(cols_.size());
  cols_.push_back(c);
  vals_.push_back(coef);
  return QVERR_OK;
}

// An expression from the current token; *any tells whether it held a term.
// Leaves the first token after it current.
int Parser::expression(bool* any) {
  *any = false;
  for (bool first = true;; first = false) {
    double coef = 1.0;
    if (at(LpToken::Sign)) {
      const bool minus = s_->minus;
      next();
      if (at(LpToken::Number)) {
        coef = minus ? -s_->number : s_->number;
        next();
      } else {
        coef = minus ? -1.0 : 1.0;
      }
      if (!at(LpToken::Name)) return syntax_error();
    } else if (first && at(LpToken::Number)) {
      coef = s_->number;
      next();
      if (!at(LpToken::Name)) return syntax_error();
    } else if (first && at(LpToken::Name)) {
      coef = 1.0;
    } else if (first) {
      return syntax_error();
    } else {
      return QVERR_OK;
    }
    const int rc = add_term(coef);
    if (rc != QVERR_OK) return rc;
    *any = true;
    next();
  }
}

int Parser::store_objective() {
  ++rows_done_;
  terms_ = 0;
  b_->obj_cols.swap(cols_);
  b_->obj_vals.swap(vals_);
  cols_.clear();
  vals_.clear();
  row_id_ = 1;
  return QVERR_OK;
}

int Parser::store_row(const std::string& label, char relation, double rhs) {
  ++rows_done_;
  terms_ = 0;
  b_->row_cols.insert(b_->row_cols.end(), cols_.begin(), cols_.end());
  b_->row_vals.insert(b_->row_vals.end(), vals_.begin(), vals_.end());
  b_->row_start.push_back(static_cast<int64_t>(b_->row_cols.size()));
  b_->rhs.push_back(rhs);
  b_->row_type.push_back(relation);
  b_->row_name.push_back(label);
  if (!label.empty()) b_->any_label = true;
  cols_.clear();
  vals_.clear();
  ++row_id_;
  return QVERR_OK;
}

// The constraints, at least one; leaves the first token after them current.
int Parser::constraints() {
  for (int32_t count = 0;; ++count) {
    std::string label;
    const bool labelled = at(LpToken::Label);
    if (labelled) {
      label.assign(s_->word);
      next();
    }
    bool any = false;
    if (!at(LpToken::Relation)) {
      if (!at(LpToken::Name) && !at(LpToken::Number) && !at(LpToken::Sign)) {
        if (count == 0 || labelled) return syntax_error();
        return QVERR_OK;
      }
      const int rc = expression(&any);
      if (rc != QVERR_OK) return rc;
      if (!at(LpToken::Relation)) return syntax_error();
    }
    const char relation = s_->relation;
    next();
    bool minus = false;
    if (at(LpToken::Sign)) {
      // Without terms only a labelled row takes a sign before its number.
      if (!any && !labelled) return syntax_error();
      minus = s_->minus;
      next();
    }
    if (!at(LpToken::Number)) return syntax_error();
    const double rhs = minus ? -s_->number : s_->number;
    const int rc = store_row(label, relation, rhs);
    if (rc != QVERR_OK) return rc;
    next();
  }
}

int Parser::sections() {
  const int32_t n = b_->num_cols;
  b_->lower.assign(static_cast<size_t>(n), 0.0);
  b_->upper.assign(static_cast<size_t>(n), MODEL_NUMBER_INFINITY);
  auto column = [&]() {
    name_.assign(s_->word);
    int32_t value = 0;
    return hashtabl_find(&b_->columns, name_.c_str(), &value);
  };
  auto set_type = [&](int32_t j, char type) {
    if (b_->col_type.empty()) b_->col_type.assign(static_cast<size_t>(n), 'C');
    b_->col_type[j] = type;
  };
  while (!at(LpToken::End)) {
    const LpToken kind = s_->kind;
    switch (kind) {
      case LpToken::Free:
        next();
        if (!at(LpToken::Name)) return syntax_error();
        if (const int32_t j = column(); j >= 0) {
          b_->lower[j] = -b_->infinity;
          b_->upper[j] = b_->infinity;
        }
        break;
      case LpToken::Gin:
      case LpToken::Int:
        next();
        if (at(LpToken::Name)) {
          if (const int32_t j = column(); j >= 0) set_type(j, kind == LpToken::Gin ? 'I' : 'B');
        } else if (at(LpToken::Number)) {
          // INT n makes the first n columns general integers; GIN n
          // changes nothing.
          if (kind == LpToken::Int) {
            const double first = std::trunc(s_->number);
            const int32_t count = first >= n ? n : static_cast<int32_t>(first);
            for (int32_t j = 0; j < count; ++j) set_type(j, 'I');
          }
        } else {
          return syntax_error();
        }
        break;
      case LpToken::Sub:
      case LpToken::Slb: {
        next();
        if (!at(LpToken::Name)) return syntax_error();
        const int32_t j = column();
        next();
        bool minus = false;
        while (at(LpToken::Sign)) {
          minus = s_->minus;  // the last sign decides
          next();
        }
        if (!at(LpToken::Number)) return syntax_error();
        const double v = minus ? -s_->number : s_->number;
        if (j >= 0) (kind == LpToken::Sub ? b_->upper : b_->lower)[j] = v;
        break;
      }
      case LpToken::Qcp:
        return QVERR_NOT_SUPPORTED;
      case LpToken::Title:
        break;
      default:
        return syntax_error();
    }
    next();
  }
  return QVERR_OK;
}

int Parser::run() {
  next();
  if (at(LpToken::Title)) next();
  if (!at(LpToken::Maximize) && !at(LpToken::Minimize)) return syntax_error();
  b_->sense = at(LpToken::Maximize) ? -1 : 1;
  next();
  if (at(LpToken::Label)) next();  // names nothing
  bool any = false;
  int rc = expression(&any);
  if (rc != QVERR_OK) return rc;
  rc = store_objective();
  if (rc != QVERR_OK) return rc;
  if (!at(LpToken::SubjectTo)) return syntax_error();
  next();
  rc = constraints();
  if (rc != QVERR_OK) return rc;
  if (at(LpToken::EndWord)) next();
  rc = sections();
  // A character the scanner skipped (a byte of a name outside the token set)
  // may have joined two names or lost a column: the read is refused at its
  // line.
  if (rc == QVERR_OK && s_->skipped_line > 0) return line_error(s_->skipped_line, s_->skipped_line_start);
  return rc;
}

}  // namespace

int parselp_parse(QuorvModel* model, LpScanner* scanner, LpBuild* build) {
  Parser parser(model, scanner, build);
  return parser.run();
}
