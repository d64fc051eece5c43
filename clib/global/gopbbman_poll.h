// The global optimizer's progress poll, which long loops of the
// linearization, the reformulation and the relaxation call.
#pragma once

struct QuorvModel;

// Runs the library's progress check for the root model of the model's chain
// of working models (a user's model is its own root), from the model's own
// start. 2023 when the check reports an interrupt or the root holds one an
// earlier check reported, else 0.
int gopbbman_poll_interrupt(QuorvModel* model);
// Whether the root of the model's chain holds a reported interrupt.
bool gopbbman_interrupt_held(const QuorvModel* model);
