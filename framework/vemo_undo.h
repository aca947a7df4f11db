#ifndef VEMO_UNDO_H
#define VEMO_UNDO_H

#include <cstdint>

#include "vemo_stream.h"

// An undo/redo history of byte-string states. Only the current state is kept
// whole; every other one is a patch against its neighbour, stored in the undo
// or redo buffer followed by the patch's length as an int32 (the last one is
// popped first).
struct vemo_undo_stack {
    vemo_stream *redo;
    vemo_stream *undo;
    // Null until the first state is pushed.
    vemo_stream *current;
    // The patch popped by the last undo or redo.
    vemo_stream *last_patch;
    // Bytes at the end of every state that each patch stores whole.
    int32_t tail_size;
};

vemo_undo_stack *vemo_create_undo_stack();
void vemo_destroy_undo_stack(vemo_undo_stack *stack);
void vemo_clear_undo_stack(vemo_undo_stack *stack);

// Takes ownership of the state. A state that has the current one's size and
// the same first compare_length bytes (all bytes for 0) is dropped. Returns 1
// when an undo patch was stored, else 0.
int vemo_push_undo_state(vemo_stream *state, vemo_undo_stack *stack, int compare_length);

// The previous or next state, positioned at 0 and owned by the stack; null
// when there is none.
vemo_stream *vemo_undo(vemo_undo_stack *stack);
vemo_stream *vemo_redo(vemo_undo_stack *stack);

// Writes at out's position the patch that turns base into target, keeping
// tail_size bytes at the end whole. Returns the patch's length, -1 when the
// buffer cannot grow.
int generate_patch(const uint8_t *base, int base_len, const uint8_t *target, int target_len,
                   int tail_size, vemo_stream *out);
// The state a patch rebuilds from its base, as a new buffer; null when the
// patch does not fit the base or memory is short.
vemo_stream *apply_patch(const uint8_t *base, int base_len, const uint8_t *patch, int patch_len);

#endif
