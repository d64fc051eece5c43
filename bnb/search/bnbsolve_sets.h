// Sets (SOS1, SOS2, SOS3, cardinality) and semicontinuous columns written as
// rows and binary columns appended to the model, so that the search sees
// only rows and integer columns, and their exact removal afterwards.
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;

// A column's bounds and type before the insertion.
struct SetMemberSave {
  int32_t column;
  double lower;
  double upper;
  char type;
};

// Appends the rows and binaries of every qualifying set and semicontinuous
// column; the model records how many rows and columns it gained (also after
// a failure, so that the removal takes them away again). The columns'
// bounds and types are kept in `saves` (may be null). 0, 2001, or the error
// of the model-editing calls.
int bnbsolve_insert_sets_and_sc(QuorvModel* model, std::vector<SetMemberSave>* saves);
// Deletes the recorded trailing columns and rows with the model's MIP
// record and start point held aside, gives the saved columns their bounds
// and types back and clears the bookkeeping. 0 or the deletion's error.
int bnbsolve_remove_sets_and_sc(QuorvModel* model, std::vector<SetMemberSave>* saves);

// Removes the insertion when it goes out of scope unless removed before:
// every path that inserted ends with the model as it was.
class SetRowsGuard {
 public:
  explicit SetRowsGuard(QuorvModel* model) : model_(model) {}
  ~SetRowsGuard() { remove(); }
  SetRowsGuard(const SetRowsGuard&) = delete;
  SetRowsGuard& operator=(const SetRowsGuard&) = delete;
  int insert();
  int remove();

 private:
  QuorvModel* model_;
  std::vector<SetMemberSave> saves_;
  bool armed_ = false;
};
