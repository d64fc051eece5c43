// The table of error texts and the two exported calls that turn a code, or
// the last model-file error, into text.
#include "qverr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>

#include "env.h"
#include "mem.h"
#include "model.h"

namespace {

// Bytes of the pool at the start of a build, and the room added beyond the
// new text whenever the pool must grow.
constexpr int32_t MSG_POOL_START = 10000;
constexpr int32_t MSG_POOL_GROWTH = 10001;
// Every text fits a buffer of this size with its end mark (checked below).
constexpr int MSG_FORMAT_BUFFER = 260;

struct MessageText {
  int32_t code;
  const char* text;
};

// The texts in the order in which they are added to the pool.
constexpr MessageText kMessages[] = {
    {QVERR_NO_MEMORY, "Could not allocate enough memory."},
    {QVERR_FILE_OPEN, "Could not open file for problem I/O."},
    {QVERR_MPS_FILE, "There is an error in the MPS file."},
    {QVERR_MPI_FILE, "There is an error in the MPI file."},
    {QVERR_CONSTRAINT_TYPE, "An invalid constraint type was found."},
    {QVERR_INCONSISTENT, "Model data is inconsistent."},
    {QVERR_SOLVER_TYPE, "Specified solver type is not known."},
    {QVERR_OBJSENSE, "Specified objective sense is invalid."},
    {QVERR_NOT_AVAILABLE, "Requested information is not available."},
    {QVERR_NULL_POINTER, "Illegal NULL pointer as argument."},
    {QVERR_INDEX_RANGE, "Specified index is out of range."},
    {QVERR_ERRMSG_FILE, "Specified error-message file is not found."},
    {QVERR_VARIABLE_NOT_FOUND, "Specified variable is not found in the model."},
    {QVERR_NOT_SUPPORTED, "Specified feature is not yet supported."},
    {QVERR_INTERNAL, "Internal error -- please contact Quorv Systems.."},
    {QVERR_ITER_LIMIT, "Iteration limit is reached before solving to completion."},
    {QVERR_TIME_LIMIT, "Time limit is reached before solving to completion."},
    {QVERR_NUMERIC, "Solver stopped because of numerical instability."},
    {QVERR_PARAM_NOT_SETTABLE, "Specified parameter cannot be set."},
    {QVERR_NOT_CONVEX, "Specified model is not convex."},
    {QVERR_NO_STEP, "Solver stopped because of no improvement in step size."},
    {QVERR_BRANCH_LIMIT, "Branch limit is reached in the Branch-and-Bound method."},
    {QVERR_INTERRUPT, "User interrupt."},
    {QVERR_PARAM_RANGE, "Specified parameter is out of range."},
    {QVERR_INPUT, "Error in input."},
    {QVERR_ALREADY_LOADED, "Specified model is already loaded."},
    {QVERR_NOT_LOADED, "Model data is not loaded."},
    {QVERR_NO_INSTRUCTIONS, "Instruction list is not loaded."},
    {QVERR_DUPLICATE_INDEX, "Specified index has duplicates."},
    {QVERR_GOP_FUNCTION, "Model contains unsupported function for global solver."},
    {QVERR_GOP_BRANCH_LIMIT, "Branch limit is reached in the global solver."},
    {QVERR_NOT_LINEAR, "Model is not linear."},
    {QVERR_COLUMN_NNZ,
     "The number of nonzeroes in one or more columns specified is invalid or inconsistent with "
     "other input vectors."},
    {QVERR_DECOMPOSITION_TYPE, "The specified decomposition type is invalid."},
    {QVERR_VARIABLE_TYPE, "The specified variable type is invalid."},
    {QVERR_BASIS_BOUND,
     "The specified value for basis status does not match to the  upper or lower bound the "
     "variable can attain."},
    {QVERR_BASIS_COLUMN, "The specified basis status for a column is invalid."},
    {QVERR_BASIS_INVALID, "The given basis is invalid."},
    {QVERR_BASIS_ROW, "The specified basis status for  a constraint's slack//surplus is invalid."},
    {QVERR_ALREADY_BLOCK, "The specified model is already a block of a decomposed model."},
    {QVERR_INPUT_RANGE, "The input values fall out side allowed range."},
    {QVERR_COLUMN_STARTS,
     "The index vector that mark the beginning of structural columns in three (or four) vector "
     "representation of the underlying model is invalid."},
    {QVERR_COLUMN_INDEX, "The specified column index is out of range for the underlying model."},
    {QVERR_ERROR_CODE, "The error code inquired about is invalid."},
    {QVERR_ROW_INDEX, "The specified row index is out of range for the underlying model."},
    {QVERR_TOTAL_NNZ,
     "The total number of nonzeroes specified is invalid or inconsistent with other input."},
    {QVERR_USER_FUNCTION, "Model contains user function that is not supplied."},
    {QVERR_STRING_OP, "Illegal string operation."},
    {QVERR_STRINGS_LOADED, "String list is already loaded."},
    {QVERR_STRINGS_NOT_LOADED, "String list is not loaded."},
    {QVERR_STRING_LENGTH, "String length limit is reached in the instruction list."},
    {QVERR_INSTRUCT_COUNT, "Instruction list has incorrect numbers of elements."},
    {QVERR_INSTRUCT_SHORT, "Instruction list has a too short length."},
    {QVERR_INSTRUCT_BOUNDS, "Instruction list has conflicted variable bounds."},
    {QVERR_INSTRUCT_SYNTAX, "Instruction list contains syntax error."},
};

// The longest text, which the format buffer must hold with its end mark.
constexpr size_t longest_message() {
  size_t longest = 0;
  for (const MessageText& message : kMessages)
    longest = std::max(longest, std::char_traits<char>::length(message.text));
  return longest;
}
static_assert(longest_message() < static_cast<size_t>(MSG_FORMAT_BUFFER), "an error text longer than the format buffer");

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

  // Every text fits the format buffer whole, so the texts go into the pool
  // as they stand: formatting each anew was most of making an environment.
  for (const MessageText& message : kMessages) {
    int rc = qverr_add_message(msgCap, msgLen, *msgIndex, msgPool, message.text, message.code);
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
