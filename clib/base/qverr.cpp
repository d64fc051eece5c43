// The table of error texts and the two exported calls that turn a code, or
// the last model-file error, into text.
#include "qverr.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "env.h"
#include "mem.h"
#include "model.h"

namespace {

// Bytes of the pool at the start of a build, and the room added beyond the
// new text whenever the pool must grow.
constexpr int32_t MSG_POOL_START = 10000;
constexpr int32_t MSG_POOL_GROWTH = 10001;
// Every text passes through a local buffer of this size before it is stored.
constexpr int MSG_FORMAT_BUFFER = 260;

struct MessageText {
  int32_t code;
  const char* text;
};

// The texts in the order in which they are added to the pool.
constexpr MessageText kMessages[] = {
    {2001, "Could not allocate enough memory."},
    {2002, "Could not open file for problem I/O."},
    {2003, "There is an error in the MPS file."},
    {2008, "There is an error in the MPI file."},
    {2004, "An invalid constraint type was found."},
    {2005, "Model data is inconsistent."},
    {2006, "Specified solver type is not known."},
    {2007, "Specified objective sense is invalid."},
    {2009, "Requested information is not available."},
    {2010, "Illegal NULL pointer as argument."},
    {2012, "Specified index is out of range."},
    {2013, "Specified error-message file is not found."},
    {2014, "Specified variable is not found in the model."},
    {2029, "Specified feature is not yet supported."},
    {2015, "Internal error -- please contact Quorv Systems.."},
    {2016, "Iteration limit is reached before solving to completion."},
    {2017, "Time limit is reached before solving to completion."},
    {2019, "Solver stopped because of numerical instability."},
    {2011, "Specified parameter cannot be set."},
    {2018, "Specified model is not convex."},
    {2021, "Solver stopped because of no improvement in step size."},
    {2037, "Branch limit is reached in the Branch-and-Bound method."},
    {2023, "User interrupt."},
    {2024, "Specified parameter is out of range."},
    {2025, "Error in input."},
    {2030, "Specified model is already loaded."},
    {2031, "Model data is not loaded."},
    {2033, "Instruction list is not loaded."},
    {2032, "Specified index has duplicates."},
    {2038, "Model contains unsupported function for global solver."},
    {2039, "Branch limit is reached in the global solver."},
    {2054, "Model is not linear."},
    {2050,
     "The number of nonzeroes in one or more columns specified is invalid or inconsistent with "
     "other input vectors."},
    {2040, "The specified decomposition type is invalid."},
    {2041, "The specified variable type is invalid."},
    {2042,
     "The specified value for basis status does not match to the  upper or lower bound the "
     "variable can attain."},
    {2043, "The specified basis status for a column is invalid."},
    {2044, "The given basis is invalid."},
    {2045, "The specified basis status for  a constraint's slack//surplus is invalid."},
    {2046, "The specified model is already a block of a decomposed model."},
    {2047, "The input values fall out side allowed range."},
    {2048,
     "The index vector that mark the beginning of structural columns in three (or four) vector "
     "representation of the underlying model is invalid."},
    {2049, "The specified column index is out of range for the underlying model."},
    {2051, "The error code inquired about is invalid."},
    {2052, "The specified row index is out of range for the underlying model."},
    {2053, "The total number of nonzeroes specified is invalid or inconsistent with other input."},
    {2056, "Model contains user function that is not supplied."},
    {2058, "Illegal string operation."},
    {2059, "String list is already loaded."},
    {2060, "String list is not loaded."},
    {2061, "String length limit is reached in the instruction list."},
    {2062, "Instruction list has incorrect numbers of elements."},
    {2063, "Instruction list has a too short length."},
    {2064, "Instruction list has conflicted variable bounds."},
    {2065, "Instruction list contains syntax error."},
};

// Copies the text of a code from a built table into the buffer, which already
// holds the empty text; codes without text leave it so.
void copy_message(const int32_t* msgIndex, const char* msgPool, int32_t code, char* buffer) {
  int32_t offset = msgIndex[code];
  if (offset < 0) return;
  std::strcpy(buffer, msgPool + offset);
}

}  // namespace

int qverr_add_message(int32_t* msgCap, int32_t* msgLen, int32_t* msgIndex, char** msgPool,
                      const char* text, int32_t code) {
  int32_t length = static_cast<int32_t>(std::strlen(text));
  if (length + *msgLen + 2 >= *msgCap) {
    int32_t size = *msgLen + length + MSG_POOL_GROWTH;
    if (mem_realloc_bytes(msgPool, size, "qverr", __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    *msgCap = size;
  }
  msgIndex[code] = *msgLen;
  std::memcpy(*msgPool + *msgLen, text, static_cast<size_t>(length) + 1);
  *msgLen += length + 1;
  return QVERR_OK;
}

int qverr_build_table(int32_t* msgCap, int32_t* msgLen, int32_t** msgIndex, char** msgPool,
                      const char* /*fileName: the texts are the library's own*/) {
  *msgLen = 0;
  *msgCap = 0;
  if (mem_malloc_ints(msgIndex, QVERR_INDEX_SIZE, "qverr", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t i = 0; i < QVERR_INDEX_SIZE; ++i) (*msgIndex)[i] = -1;

  if (mem_malloc_bytes(msgPool, MSG_POOL_START, "qverr", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  *msgCap = MSG_POOL_START;

  char formatted[MSG_FORMAT_BUFFER];
  for (const MessageText& message : kMessages) {
    std::snprintf(formatted, sizeof formatted, "%s", message.text);
    int rc = qverr_add_message(msgCap, msgLen, *msgIndex, msgPool, formatted, message.code);
    if (rc != QVERR_OK) return rc;
  }

  // Give back the unused tail. The resize keeps the pool as it is when the
  // heap refuses, so the table stays whole and the capacity stays true.
  if (*msgLen < *msgCap - 1) {
    if (mem_realloc_bytes(msgPool, *msgLen + 1, "qverr", __LINE__) == QVERR_OK)
      *msgCap = *msgLen + 1;
  }
  return QVERR_OK;
}

extern "C" QV_API int QVgetErrorMessage(QuorvEnv* env, int code, char* message) {
  if (code < QVERR_FIRST || code > QVERR_LAST) return QVERR_ERROR_CODE;
  if (message == nullptr) return QVERR_NULL_POINTER;
  try {
    message[0] = '\0';
    if (env != nullptr && env->msgIndex != nullptr && env->msgPool != nullptr) {
      copy_message(env->msgIndex, env->msgPool, code, message);
      return QVERR_OK;
    }
    // No environment: a table of our own for this one call.
    int32_t cap = 0;
    int32_t len = 0;
    int32_t* index = nullptr;
    char* pool = nullptr;
    int rc = qverr_build_table(&cap, &len, &index, &pool, "qverr.txt");
    if (rc == QVERR_OK) copy_message(index, pool, code, message);
    mem_free(index);
    mem_free(pool);
    return rc;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}

extern "C" QV_API int QVgetFileError(QuorvModel* model, int* lineNumber, char* lineText) {
  bool known = model != nullptr && model->fileErrText != nullptr;
  if (lineNumber != nullptr) *lineNumber = known ? model->fileErrLine : 0;
  if (lineText != nullptr) {
    if (known)
      std::strcpy(lineText, model->fileErrText);
    else
      lineText[0] = '\0';
  }
  return QVERR_OK;
}
