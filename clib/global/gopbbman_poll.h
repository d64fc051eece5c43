// The global optimizer's progress poll, which long loops of the
// linearization, the reformulation and the relaxation call.
#pragma once

struct QuorvModel;

// Runs the library's progress check for the root model of the model's chain
// of working models (a user's model is its own root). 2023 when the check
// reports an interrupt, else 0.
int gopbbman_poll_interrupt(QuorvModel* model);
