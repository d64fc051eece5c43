// The displays of the generated model: the matrix picture and its helpers,
// and the map from the library's rows and columns back to the model's rows
// and variables that the displays and the debugger share.
#ifndef TELVAR_PICTURE_H
#define TELVAR_PICTURE_H

#include <cstdint>
#include <string>

#include "shell/tlvcontext.h"

namespace telvar {

// The model row of a library row (0-based); rows that linearization added
// get the numbers after the model's own.
int32_t modelRowOfLibraryRow(const TlvContext &t, int32_t libraryRow);
// The model variable of a library column (0-based); columns beyond the
// model's explicit variables get the numbers after the model's own.
int32_t modelVarOfLibraryColumn(const TlvContext &t, int32_t column);
// The same two maps under the debugger's names.
int32_t APIRNDX2TLVNDX(const TlvContext &t, int32_t libraryRow);
int32_t APIVNDX2TLVNDX(const TlvContext &t, int32_t column);
// The name of an engine row of the matrix copy (1 the objective, r + 2
// library row r), at most `room` characters.
std::string engineRowName(TlvContext &t, int32_t row, int32_t room);

// The cell character of a coefficient: the digit of an integer magnitude
// from 1 to 9, else the letter of its order of magnitude.
char PICCOEF(double value);
// The names of the library's columns (which 1) or rows (which 0, the
// objective's slot first) packed in a byte block, with the end of each name
// in an integer block; failed 1 when a block cannot be had.
void GETNOPT(TlvContext &t, int32_t which, int32_t &chars, int32_t &ends, int32_t &count,
             int32_t &longest, int32_t &failed);
// The row lists of the matrix copy: per engine row its entries' positions
// and columns in column order, from the 1-based row starts.
void GETROWLISTS(TlvContext &t, int32_t &starts, int32_t &entries, int32_t &columns, int32_t &failed);
// Draws the matrix picture on the current output.
void DOPIC(TlvContext &t);

// ---- the generated model in the modeling language ----
// Prints the whole generated model: its rows, then the integer and bound
// declarations, framed by " MODEL:" and " END".
void DISPLAYGENERATEDMODEL(TlvContext &t);
// Prints one engine row (1 the objective, r + 2 library row r). Status 0,
// 1 out of memory, 2 library error (errNum1 the code, messageText the
// routine), 3 the row's instruction list holds a code the display does not
// know (" BAD CODE" goes to the terminal).
int32_t DISPLAYGENERATEDROW(TlvContext &t, int32_t row);
int32_t DISPLAYLINEARROW(TlvContext &t, int32_t row);
// The nonlinear row of list i (the objective's list when the model has one
// is list 1) rebuilt from its instruction list.
int32_t INSLISTITOTEXT(TlvContext &t, int32_t listIndex);
// Prints a fragment of blank-separated tokens as a statement with an optional
// label, wrapped between tokens onto lines that begin with six blanks.
void DISPLAYROW(TlvContext &t, const std::string &label, const std::string &fragment);
// The next token of a fragment from pos: blanks skipped, then up to and
// including the first blank; empty at the fragment's end.
void PULLTOKEN(const std::string &fragment, int32_t &pos, std::string &token);
// A legal identifier: "_" before a leading digit, blanks and ")" dropped,
// any character but A-Z and 0-9 made "_"; at most outLength characters,
// outLength the number written.
void LEGALNAME(const char *name, int32_t length, char *out, int32_t &outLength);

}  // namespace telvar

#endif
