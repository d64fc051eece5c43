// The Quorv text reader: the scanner (lpread_scan) that turns the text into
// tokens, the grammar (parselp_parse) that checks them and builds the model
// row by row, and the words of the format that the writer must avoid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clib/base/hashtabl.h"
#include "clib/base/model_numbers.h"

struct QuorvModel;

enum class LpToken : int32_t {
  End,        // "$" or the end of the text
  Name,       // a letter or "_", then letters, digits, "_" and "."
  Label,      // letters, digits or "_" directly followed by ")"
  Number,     // digits with an optional fraction; no exponent
  Sign,       // "+" or "-"
  Relation,   // "<", "<=", "=<", ">", ">=", "=>", "="
  Maximize,   // MAX ... MAXIMIZE
  Minimize,   // MIN ... MINIMIZE
  SubjectTo,  // "SUBJECT TO", "S.T.", "ST.", "ST"
  EndWord,    // END
  Free,       // FREE
  Gin,        // GIN
  Int,        // INT ... INTEGER
  Sub,        // SUB
  Slb,        // SLB
  Qcp,        // QCP
  Title,      // TITLE and the rest of its line
  TooBig,     // a number beyond the largest double
};

// The scanner over the whole text of a file. Characters outside the token
// set are reported on the standard error stream ("LEX ERROR: %s") and
// skipped.
struct LpScanner {
  std::string_view text;
  size_t pos = 0;
  int32_t line = 1;       // line of the last token, from 1
  size_t line_start = 0;  // where that line begins in the text
  // The line of the last token before the end, which an error at the end
  // of the text names.
  int32_t token_line = 1;
  size_t token_line_start = 0;
  // The line of the first character skipped (0 none): the text read is not
  // the text written, so the read fails there once it is through.
  int32_t skipped_line = 0;
  size_t skipped_line_start = 0;

  LpToken kind = LpToken::End;
  std::string_view word;  // the token's text (without ")" for a label)
  double number = 0.0;    // a number's value
  char relation = 'E';    // 'L', 'G' or 'E'
  bool minus = false;     // a sign token: "-"
};

// Reads the next token into the scanner's fields.
void lpread_scan(LpScanner* scanner);

// The keyword a name-shaped word stands for (in any case), or LpToken::Name.
LpToken lpread_keyword(std::string_view word);

// The row-wise model a read builds: the objective, then the constraints.
struct LpBuild {
  int32_t sense = 1;  // 1 minimize, -1 maximize
  std::vector<int32_t> obj_cols;
  std::vector<double> obj_vals;
  std::vector<int64_t> row_start{0};
  std::vector<int32_t> row_cols;
  std::vector<double> row_vals;
  std::vector<double> rhs;
  std::vector<char> row_type;
  std::vector<std::string> row_name;
  bool any_label = false;
  NameHashTable columns{};  // names in column order
  char** col_names = nullptr;
  char* col_pool = nullptr;
  int32_t num_cols = 0;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<char> col_type;  // empty until a type is set
  double infinity = MODEL_NUMBER_INFINITY;
  // Per column the row (0 the objective, i + 1 constraint i) whose terms
  // last touched it and the position of its term there, to sum repeats.
  std::vector<int64_t> last_row;
  std::vector<int64_t> last_pos;

  LpBuild() = default;
  ~LpBuild();
  LpBuild(const LpBuild&) = delete;
  LpBuild& operator=(const LpBuild&) = delete;
};

// Parses one model text into the build. 0; 2003 on a syntax error (its
// lines printed on the standard error stream, the line kept for
// QVgetFileError), 2029 for the quadratic keyword, 2001.
int parselp_parse(QuorvModel* model, LpScanner* scanner, LpBuild* build);
