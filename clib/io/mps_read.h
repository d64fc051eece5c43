// The MPS reader (QVreadMPSFile, QVreadMPSFileFR): the line record, the read
// block, the counts of the counting pass and the working state of one read,
// shared by the reader's three sources: the file layout and the section
// order (mps_read.cpp), the linear sections ROWS, COLUMNS, RHS, RANGES and
// BOUNDS (mps_sections.cpp), and the quadratic and cone sections
// (mps_qsections.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/hashtabl.h"
#include "clib/base/model_numbers.h"
#include "clib/io/reader_work.h"

struct QuorvModel;

// Characters a line record holds (the zero byte not counted).
constexpr int32_t MPS_LINE_CAP = 255;
// Bytes of one read of the file.
constexpr int32_t MPS_BLOCK_BYTES = 262144;
// Fields of a data line.
constexpr int32_t MPS_FIELD_COUNT = 6;
// Tokens of a free-layout line that count.
constexpr int32_t MPS_FREE_TOKENS = 5;
// The fixed layout reads columns 1 to 79.
constexpr int32_t MPS_FIXED_WIDTH = 79;
// The name of a vector (RHS, RANGES, BOUNDS) given without one.
constexpr const char* MPS_BLANK_VECTOR = "        ";
// An UP bound above this is read as no bound.
constexpr double MPS_UP_IS_INFINITE = 1e28;
// Integer bounds within this of an integer are that integer.
constexpr double MPS_INTEGER_TOL = 1e-15;
// Expected names of the table of dropped free rows.
constexpr uint32_t MPS_FREE_ROWS_EXPECTED = 10;
// The type letter of an integer column whose upper bound defaults to 1.
constexpr char MPS_COLTYPE_BINARY_DEFAULT = 'Z';
// Set types.
constexpr char MPS_SOS1 = 1;
constexpr char MPS_SOS2 = 2;
constexpr char MPS_SOS3 = 3;

// Marks the end of the file for mpsread_next_line.
constexpr int MPS_END_OF_FILE = -1;

// The section states of a read.
enum class MpsSection : int32_t {
  BeforeName,
  AfterName,
  ObjSense,
  Rows,
  Columns,
  Rhs,
  Ranges,
  Bounds,
  Quadratic,
  Cone,
  End,
};

// The line being read and its fields. Fields are kept as copies of their own
// (the fixed layout's section fields overlap), each either null or a
// zero-terminated text.
struct MpsLine {
  char text[MPS_LINE_CAP + 1];
  int32_t start;   // where the line begins in the read block
  int32_t length;  // characters in `text`
  int32_t cut;     // the line was longer than the record
  int32_t hadCr;   // a carriage return stood before the line feed
  int32_t number;  // physical line number, from 1
  const char* field[MPS_FIELD_COUNT + 1];  // 1 to 6; entry 0 is unused
  int32_t count;
  char store[MPS_FIELD_COUNT + 1][MPS_LINE_CAP + 1];
};

// The read block over the file.
struct MpsLineSource {
  std::FILE* file;
  char* buffer;         // MPS_BLOCK_BYTES + 1 bytes
  int32_t held;         // bytes in the buffer
  int32_t lineEnd;      // just past the current line's line feed
  int32_t prevLineEnd;  // where the current line starts
  int32_t atEnd;        // the file has no further bytes
  int32_t lineNumber;   // physical lines delivered, from 1
  int32_t skipping;     // the rest of a line longer than a block is read over
};

// What the counting pass finds, to size the first allocations.
struct MpsCounts {
  int32_t rows;
  int32_t columns;
  int32_t columnLines;
  int32_t quadLines;
  int32_t cones;
  int32_t coneMembers;
  int32_t sosSets;
  int32_t sosSlots;
};

// How a name met in a data line relates to the rows.
enum class MpsRowKind { Row, Objective, FreeRow, Unknown };

// The working state of one read; released with the read.
struct MpsRead {
  MpsRead();
  ~MpsRead();
  MpsRead(const MpsRead&) = delete;
  MpsRead& operator=(const MpsRead&) = delete;

  QuorvModel* model = nullptr;
  int32_t fixed = 1;          // fixed layout (else free tokens)
  int32_t binaryDefault = 0;  // formats 2 and 3
  int32_t objRowIndex = 0;
  int32_t keepFreeRows = 0;
  MpsSection section = MpsSection::BeforeName;
  MpsCounts counts{};
  double infinity = MODEL_NUMBER_INFINITY;  // the environment's
  int32_t sense = 1;
  double objConst = 0.0;

  std::string title;
  int32_t hasTitle = 0;
  std::string objName;
  int32_t hasObjName = 0;
  int32_t nRowsMet = 0;  // N rows of ROWS met so far
  std::string rhsName, rangeName, boundName;
  int32_t hasRhsName = 0, hasRangeName = 0, hasBoundName = 0;

  // Name tables; each owns its name pointers and text pool (names, pool).
  NameHashTable rowTable;
  NameHashTable colTable;
  NameHashTable freeTable;
  NameHashTable coneTable;

  // Rows.
  std::vector<char> rowType;
  std::vector<double> rhs;
  std::vector<double> range;
  std::vector<int32_t> rangeCount;

  // Columns and the matrix (entries in file order, column by column).
  int32_t curCol = -1;  // column of the previous entry line
  int32_t intMode = 0;  // 0 continuous, 1 integer, 2 integer with upper bound 1
  std::vector<int32_t> colStart;
  std::vector<int32_t> colLen;
  std::vector<char> colType;
  std::vector<double> obj;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<int32_t> entryRow;
  std::vector<double> entryValue;

  // Sets: the open set (-1 none), per set its type and marker name, and the
  // (column, set) pairs in file order.
  int32_t openSet = -1;
  std::vector<char> setType;
  std::vector<std::string> setName;
  std::vector<std::pair<int32_t, int32_t>> setMembers;

  // Semicontinuous entries and per column its entry number plus one.
  std::vector<int32_t> scCol;
  std::vector<double> scThreshold;
  std::vector<int32_t> scPos;

  // Quadratic terms; set once the quadratic state has handled a line.
  QuadTermList quad{};
  int32_t quadHandled = 0;

  // Cones: type and first member of each, the members, and the open cone.
  std::vector<char> coneType;
  std::vector<int32_t> coneStart;
  std::vector<int32_t> coneMember;
  int32_t openCone = -1;
};

// ---------------------------------------------------------------------------
// The file layout (mps_read.cpp).

// The counting pass: reads the whole file, fills rd->counts and rewinds.
// 0, 2002, or 2003 for an SOSEND marker without an open set (the line is
// then in `line`).
int mpsread_count_pass(MpsLineSource* source, MpsRead* rd, MpsLine* line);
// Reads the next line that is neither a comment nor empty into `line`.
// 0 when a line was delivered, MPS_END_OF_FILE at the end of the file, 2002
// when the file cannot be read.
int mpsread_next_line(MpsLineSource* source, MpsLine* line);
// The fields of the line in the fixed layout; always 0.
int mpsread_split_fixed_fields(MpsLine* line);
// The fields of the line in the free layout, placed by the section state;
// 0 or 2003.
int mpsread_split_free_tokens(MpsLine* line, MpsSection section);
// 0 when both names are present and equal, -1 when either is absent, else
// the sign of the first difference; the prefix form compares n bytes.
int mpsread_compare_names(const char* a, const char* b);
int mpsread_compare_prefix(const char* a, const char* b, size_t n);
// True when the field is present and begins with the keyword.
bool mpsread_keyword(const char* field, const char* keyword);
// Reads a value field: blanks, then only digits, signs, points and exponent
// letters (e, E, d, D). 0 with the value, or 2003.
int mpsread_parse_number(const char* field, double* value);
// True when the line is a section line of the layout: its first character
// is not a blank or tab (fixed), or is a letter (free).
bool mpsread_is_section_line(const MpsRead* rd, const MpsLine* line);

// ---------------------------------------------------------------------------
// ROWS, COLUMNS, RHS, RANGES and BOUNDS (mps_sections.cpp).

int mpsread_rows_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_columns_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_column_entry(MpsRead* rd, const char* rowName, const char* valueField);
int mpsread_rhs_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_rhs_entry(MpsRead* rd, const char* rowName, const char* valueField);
int mpsread_ranges_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_bounds_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);

// Where a name of a data line points: a row of the model (its index in
// *row), the objective, a dropped free row, or nothing known.
MpsRowKind mpsread_find_row(MpsRead* rd, const char* name, int32_t* row);
// Adds a column of the given type with cost 0, bounds 0 and infinity (1 for
// the binary-default type) and no entries. 0, 2003 when the name is already
// a column, 2001.
int mpsread_add_column(MpsRead* rd, const char* name, char type, int32_t* index);
// The column of the name, added as a new continuous column when absent.
// 0 or 2001.
int mpsread_find_or_add_column(MpsRead* rd, const char* name, int32_t* index);

// Turns every ranged row of the loaded model into an equality row with a
// bounded slack column "slk%05d" appended after the columns, from the range
// values the model records and the reader's count of RANGES entries per
// row. 0, 2001, or the code of the failing change.
int ranges_to_slack_columns(QuorvModel* model, const int32_t* rangeCounters);

// ---------------------------------------------------------------------------
// Quadratic and cone sections (mps_qsections.cpp).

int mpsread_quad_header(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_quad_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_cone_header(QuorvModel* model, const MpsLine* line, MpsRead* rd);
int mpsread_cone_line(QuorvModel* model, const MpsLine* line, MpsRead* rd);
// Enters the quadratic state from a section line (COLUMNS, RHS, RANGES,
// BOUNDS); 2003 when the state was entered before.
int mpsread_enter_quadratic(QuorvModel* model, const MpsLine* line, MpsRead* rd);
// Enters the cone state from a CSECTION line.
int mpsread_enter_cone(QuorvModel* model, const MpsLine* line, MpsRead* rd);
// End-of-read checks of the cones: every column in at most one cone. 0 or
// 2003.
int mpsread_finish_cones(MpsRead* rd);
// Drops the terms of dropped free rows, keeping the order of the rest.
void mpsread_finish_quadratic(MpsRead* rd);
