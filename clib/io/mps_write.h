// The MPS writer: a loaded model as an MPS file in the fixed or the free
// layout, and the fragments of the layout that the basis files share with it
// (names of rows and columns, fields, numbers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "clib/base/filerepl.h"
#include "quorv.h"

// Layouts of mpswrite_model.
constexpr int32_t MPS_LAYOUT_FREE = 0;
constexpr int32_t MPS_LAYOUT_FIXED = 1;

// Width of a name field and of a value field in the fixed layout.
constexpr size_t MPS_FIXED_NAME_WIDTH = 8;
constexpr size_t MPS_FIXED_VALUE_WIDTH = 12;
// Width that values are right-aligned in on free lines (cosmetic only).
constexpr size_t MPS_FREE_VALUE_WIDTH = 16;

// Writes the model as an MPS file in the given layout (MPS_LAYOUT_FREE or
// MPS_LAYOUT_FIXED), so that the reader gives back the same model. Returns
// 0, 2010 for a null model or file name, 2009 for a model without data or
// with its queries blocked, 2029 for a model the layout cannot carry (a name
// that does not fit its field, two rows, columns or cones whose names the
// layout carries as one, a row name beginning 'MARKER', a cardinality set, a
// column in two sets, a set whose members are not neighbouring columns,
// cones in the fixed layout, a number that is not finite; the reason is
// kept for QVgetFileError), 2002 when the file cannot be created or
// written, 2004 for a row type other than E, G, L, N and R, 2001, or the
// code of QVgetModelIntParameter.
int mpswrite_model(QuorvModel* model, const char* fileName, int32_t layout);

// A number as the layout writes it: in the free layout the shortest text
// that reads back as exactly the same double, in the fixed layout the most
// digits that fit the 12 columns of a value field; right-aligned in the
// layout's value width.
std::string mpswrite_value(double value, int32_t layout);

// Why the layout cannot carry a name: null when it can; else a phrase (a
// control character, an empty or blank name, longer than the 8 columns of a
// fixed field, a blank inside a free-layout name).
const char* mpswrite_name_fault(const char* name, int32_t layout);

// Checks a name for the layout and gives the text to write for it: in the
// fixed layout trailing blanks are dropped (the field is blank-padded
// anyway) and the rest must have 1 to 8 characters; in the free layout the
// name is written as one token, without the blanks around it, and must hold
// no blank inside. Control characters are refused in both. Returns 0, or
// 2029 when the name cannot be written in the layout.
int mpswrite_name_text(const char* name, int32_t layout, std::string* out);

// A name as a field followed by further fields on its line: in the fixed
// layout left-aligned in 8 columns, in the free layout as it is.
std::string mpswrite_name_field(const std::string& text, int32_t layout);

// The names the writers give the model's rows, columns and objective row,
// checked for the layout: the model's own where it has names of that kind,
// the name is not empty and the model's cut rows are not attached, else
// "R%07d" and "C%07d" with the index from 0; the objective row is named by
// the model's objective name when the layout carries it and no row carries
// the same name, else by the first of "OBJ", "OBJ1", "OBJ2", ... that no row
// carries (right-aligned in 8 in the free layout, as a plain name in the
// fixed one). 0 or 2029 (the objective name is always 0).
int mpswrite_row_name(const QuorvModel* model, int32_t row, int32_t layout, std::string* out);
int mpswrite_col_name(const QuorvModel* model, int32_t col, int32_t layout, std::string* out);
int mpswrite_objective_name(const QuorvModel* model, int32_t layout, std::string* out);

// The NAME line of a file: the title, or "NO_TITLE". In the fixed layout the
// title starts in column 15, where the reader takes it from.
std::string mpswrite_name_line(const QuorvModel* model, int32_t layout);

// A text file written line by line, into the file that replaces the named
// one once every line is written. Every line gets a line end; a failed
// write shows in close(). A file not closed leaves the named one as it was.
class MpsTextFile {
 public:
  // Opens the file; false when it cannot be made.
  bool open(const char* fileName) { return file_.open(fileName); }
  void line(const std::string& text);
  // Puts the file in the named one's place; 0, or 2002 when anything could
  // not be written.
  int close();

 private:
  ReplacedFile file_;
};

// Basis file formats 2 (the basis as an MPS model) and 3 (one line per column
// and row with its status word), which QVwriteBasis writes through the
// ground's table of routines from above (basis_files.cpp).
int mpswrite_basis_as_mps(QuorvModel* model, const char* fileName);
int mpswrite_basis_as_text(QuorvModel* model, const char* fileName);
