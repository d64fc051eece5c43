// Error codes of the library and the table of their texts.
#pragma once

#include <cstdint>

enum QvError : int32_t {
  QVERR_OK = 0,
  QVERR_NO_MEMORY = 2001,
  QVERR_FILE_OPEN = 2002,
  QVERR_MPS_FILE = 2003,
  QVERR_CONSTRAINT_TYPE = 2004,
  QVERR_INCONSISTENT = 2005,
  QVERR_SOLVER_TYPE = 2006,
  QVERR_OBJSENSE = 2007,
  QVERR_MPI_FILE = 2008,
  QVERR_NOT_AVAILABLE = 2009,
  QVERR_NULL_POINTER = 2010,
  QVERR_PARAM_NOT_SETTABLE = 2011,
  QVERR_INDEX_RANGE = 2012,
  QVERR_ERRMSG_FILE = 2013,
  QVERR_VARIABLE_NOT_FOUND = 2014,
  QVERR_INTERNAL = 2015,
  QVERR_ITER_LIMIT = 2016,
  QVERR_TIME_LIMIT = 2017,
  QVERR_NOT_CONVEX = 2018,
  QVERR_NUMERIC = 2019,
  QVERR_NO_STEP = 2021,
  QVERR_INTERRUPT = 2023,
  QVERR_PARAM_RANGE = 2024,
  QVERR_INPUT = 2025,
  QVERR_NOT_SUPPORTED = 2029,
  QVERR_ALREADY_LOADED = 2030,
  QVERR_NOT_LOADED = 2031,
  QVERR_DUPLICATE_INDEX = 2032,
  QVERR_NO_INSTRUCTIONS = 2033,
  QVERR_BRANCH_LIMIT = 2037,
  QVERR_GOP_FUNCTION = 2038,
  QVERR_GOP_BRANCH_LIMIT = 2039,
  QVERR_DECOMPOSITION_TYPE = 2040,
  QVERR_VARIABLE_TYPE = 2041,
  QVERR_BASIS_BOUND = 2042,
  QVERR_BASIS_COLUMN = 2043,
  QVERR_BASIS_INVALID = 2044,
  QVERR_BASIS_ROW = 2045,
  QVERR_ALREADY_BLOCK = 2046,
  QVERR_INPUT_RANGE = 2047,
  QVERR_COLUMN_STARTS = 2048,
  QVERR_COLUMN_INDEX = 2049,
  QVERR_COLUMN_NNZ = 2050,
  QVERR_ERROR_CODE = 2051,
  QVERR_ROW_INDEX = 2052,
  QVERR_TOTAL_NNZ = 2053,
  QVERR_NOT_LINEAR = 2054,
  QVERR_USER_FUNCTION = 2056,
  QVERR_STRING_OP = 2058,
  QVERR_STRINGS_LOADED = 2059,
  QVERR_STRINGS_NOT_LOADED = 2060,
  QVERR_STRING_LENGTH = 2061,
  QVERR_INSTRUCT_COUNT = 2062,
  QVERR_INSTRUCT_SHORT = 2063,
  QVERR_INSTRUCT_BOUNDS = 2064,
  QVERR_INSTRUCT_SYNTAX = 2065,
};

constexpr int32_t QVERR_FIRST = 1;
constexpr int32_t QVERR_LAST = 2065;
// Entries of the offset index: one per code 0 to 2066.
constexpr int32_t QVERR_INDEX_SIZE = 2067;

// Builds the message table: 2067 offsets (-1 where a code has no text) into a
// pool of NUL-terminated texts. The file name is not read; the texts are the
// library's own. Returns 0 or 2001.
int qverr_build_table(int32_t* msgCap, int32_t* msgLen, int32_t** msgIndex, char** msgPool,
                      const char* fileName);
// Appends one text for a code, growing the pool when needed. Returns 0 or 2001.
int qverr_add_message(int32_t* msgCap, int32_t* msgLen, int32_t* msgIndex, char** msgPool,
                      const char* text, int32_t code);
