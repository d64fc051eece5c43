// The MIP solve of a model split into blocks tied only by linking columns:
// every block solved alone, then a composite of the blocks side by side
// (each with its own copies of the linking columns) solved without and with
// the rows that make the copies agree. Progress goes to standard output; the
// model's own MIP solution is not written (the ordinary solve follows).
#pragma once

struct QuorvModel;

// Runs the linking-rows solve on the model (always with three blocks of the
// linking-column kind, whatever `type` holds). Returns 0, or the code of a
// failing structure query, model creation or block build (2009 when the
// structure has linking rows). The model's MIP solution is left as it was.
int bnbdec_solve_with_linking_rows(QuorvModel* model, int type);

// Appends the block sub-model `block` to `composite`: loaded whole into an
// empty composite, else added as new columns and then new rows. The copies
// of the linking columns get names of their own: the block's digit over the
// name's second character where that gives a name the composite and the
// source model `source` do not hold yet, else the name with "_<block>" (and
// a further "_<k>" when needed). Returns 0 or the code of a failing call.
int bnbdec_append_model(QuorvModel* composite, QuorvModel* block, QuorvModel* source);

// Appends to the composite the (K - 1) * L equality rows that tie the copy
// of each of the L linking columns in block k to its copy in block k + 1
// (+1 and -1, right-hand side 0, named L0000000, L0000001, ... unless the
// composite holds such a name), then clears the costs of the copies in
// blocks 2..K so that each linking column's cost counts once. `table` holds
// the block sub-models in slots 1..K. Returns 0, 2015 when the blocks'
// linking columns do not line up, or the code of a failing call.
int bnbdec_append_linking_rows(QuorvModel* composite, QuorvModel* const* table, int blocks);

// A test looks at the composite through this: called once the linking rows
// are appended, before the composite is solved with them (null: none).
void bnbdec_set_composite_hook(void (*hook)(QuorvModel* composite));
