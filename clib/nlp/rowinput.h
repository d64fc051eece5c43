// Row-wise linear input: a caller builds a linear or mixed-integer linear
// model one row at a time, each row an instruction list, and the input turns
// the collected terms into the model's LP data. The calls (declared in
// quorv.h) come in this order: QVloadLPInstRowWise opens the input with the
// columns; QVaddLRWNumbers, QVaddLRWobjective (once) and QVaddLRWconstraint
// (m times) follow in any mix, a row's numbers appended before the row;
// QVbuildLRWModel loads the LP data. Each row is classified when it is added,
// so a nonlinear row is refused at once. A refused row leaves the input as it
// was before the call: its slot stays free for the next row.
//
// Between the calls the input lives in the model's instruction data: the
// buffers hold the row kinds and positions (their words only during a row's
// call, pointing at the caller's list), the number table the appended
// numbers, the variable table the columns and the classification lists the
// terms. After the build the lists are gone and the model is an ordinary LP
// or MIP.
#pragma once

#include <cstdint>

struct QuorvModel;

// Closes the input after a failed open or build: releases the instruction
// data and clears the model's input and instruction-list flags.
void rowinput_close(QuorvModel* model);
