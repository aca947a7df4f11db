#include "vemo_undo.h"

#include <cstring>

#include "vemo_buffer.h"
#include "vemo_memory.h"

#define PATCH_HEADER 12

// Patches live only in memory, so their numbers are in the host's order.
static int32_t get_word(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void put_word(uint8_t *p, int32_t v)
{
    memcpy(p, &v, 4);
}

int generate_patch(const uint8_t *base, int base_len, const uint8_t *target, int target_len,
                   int tail_size, vemo_stream *out)
{
    // A state shorter than the tail would have no body at all; such a patch
    // stores the whole target instead of nothing, so undoing to it still
    // restores it.
    int tail = tail_size;
    if (tail < 0 || base_len < tail || target_len < tail)
        tail = 0;
    int base_body = base_len - tail;
    int body = target_len - tail;
    int n = base_body < body ? base_body : body;

    int prefix = 0;
    while (prefix < n && base[prefix] == target[prefix])
        prefix++;
    int suffix = 0;
    if (n > 0 && base[base_body - 1] == target[body - 1]) {
        suffix = 1;
        while (suffix < n - suffix && base[base_body - 1 - suffix] == target[body - 1 - suffix])
            suffix++;
    }
    // The suffix may reach back over the prefix; the bytes they share belong
    // to the prefix, so the middle never has a negative length.
    if (suffix > n - prefix)
        suffix = n - prefix;

    int middle = body - prefix - suffix;
    int bit_bytes = (middle + 7) / 8;
    int literals = 0;
    for (int i = prefix; i < prefix + middle; i++)
        if (i >= base_body || base[i] != target[i])
            literals++;

    int length = PATCH_HEADER + bit_bytes + literals + tail + 4;
    int at = out->position;
    if (at < 0 || vemo_allocate_buffer_size(out, (int64_t)at + length))
        return -1;
    uint8_t *p = out->data + at;
    put_word(p, body);
    put_word(p + 4, prefix);
    put_word(p + 8, suffix);
    uint8_t *bits = p + PATCH_HEADER;
    uint8_t *lit = bits + bit_bytes;
    memset(bits, 0, (size_t)bit_bytes);
    for (int k = 0; k < middle; k++) {
        int i = prefix + k;
        if (i >= base_body || base[i] != target[i]) {
            bits[k >> 3] |= (uint8_t)(1 << (k & 7));
            *lit++ = target[i];
        }
    }
    memcpy(lit, target + body, (size_t)tail);
    put_word(lit + tail, tail);
    out->position = at + length;
    if (out->size < out->position)
        out->size = out->position;
    return length;
}

vemo_stream *apply_patch(const uint8_t *base, int base_len, const uint8_t *patch, int patch_len)
{
    if (patch_len < PATCH_HEADER + 4)
        return nullptr;
    int body = get_word(patch);
    int prefix = get_word(patch + 4);
    int suffix = get_word(patch + 8);
    int tail = get_word(patch + patch_len - 4);
    int base_body = base_len - tail;
    if (body < 0 || prefix < 0 || suffix < 0 || tail < 0 || base_body < 0 ||
        prefix > body - suffix || prefix > base_body || suffix > base_body)
        return nullptr;
    if ((int64_t)body + tail > INT32_MAX)
        return nullptr;
    int middle = body - prefix - suffix;
    int bit_bytes = (middle + 7) / 8;
    if (bit_bytes > patch_len - PATCH_HEADER - 4 - tail)
        return nullptr;
    const uint8_t *bits = patch + PATCH_HEADER;
    const uint8_t *lit = bits + bit_bytes;
    const uint8_t *lit_end = patch + patch_len - 4 - tail;

    vemo_stream *state = vemo_create_buffer(body + tail);
    if (!state)
        return nullptr;
    uint8_t *d = state->data;
    memcpy(d, base, (size_t)prefix);
    for (int k = 0; k < middle; k++) {
        int i = prefix + k;
        if (bits[k >> 3] & (1 << (k & 7))) {
            if (lit >= lit_end) {
                lit = nullptr;
                break;
            }
            d[i] = *lit++;
        } else if (i < base_body) {
            d[i] = base[i];
        } else {
            lit = nullptr;
            break;
        }
    }
    // Every literal must be used up exactly, or the patch was not made
    // against this base.
    if (lit != lit_end) {
        vemo_destroy_buffer(state);
        return nullptr;
    }
    memcpy(d + body - suffix, base + base_body - suffix, (size_t)suffix);
    memcpy(d + body, lit_end, (size_t)tail);
    state->size = body + tail;
    state->position = 0;
    return state;
}

vemo_undo_stack *vemo_create_undo_stack()
{
    vemo_undo_stack *s = (vemo_undo_stack *)vemo_calloc(sizeof(vemo_undo_stack));
    if (!s)
        return nullptr;
    s->redo = vemo_create_buffer(0);
    s->undo = vemo_create_buffer(0);
    s->last_patch = vemo_create_buffer(0);
    if (!s->redo || !s->undo || !s->last_patch) {
        vemo_destroy_undo_stack(s);
        return nullptr;
    }
    return s;
}

void vemo_destroy_undo_stack(vemo_undo_stack *stack)
{
    if (!stack)
        return;
    vemo_destroy_buffer(stack->redo);
    vemo_destroy_buffer(stack->undo);
    vemo_destroy_buffer(stack->current);
    vemo_destroy_buffer(stack->last_patch);
    vemo_free(stack);
}

void vemo_clear_undo_stack(vemo_undo_stack *stack)
{
    if (!stack)
        return;
    vemo_clear_buffer(stack->redo);
    vemo_clear_buffer(stack->undo);
    vemo_clear_buffer(stack->last_patch);
    vemo_destroy_buffer(stack->current);
    stack->current = nullptr;
}

// Appends the patch from base to target and its length to a history buffer;
// on failure the buffer is left as it was.
static int push_patch(vemo_stream *history, const vemo_stream *base, const vemo_stream *target,
                      int tail_size)
{
    int at = history->size;
    history->position = at;
    int length =
        generate_patch(base->data, base->size, target->data, target->size, tail_size, history);
    if (length < 0 || vemo_fwrite(&length, 4, 1, history) != 4) {
        history->size = at;
        history->position = at;
        return -1;
    }
    return 0;
}

int vemo_push_undo_state(vemo_stream *state, vemo_undo_stack *stack, int compare_length)
{
    if (!state)
        return 0;
    if (!stack) {
        vemo_destroy_buffer(state);
        return 0;
    }
    vemo_stream *cur = stack->current;
    if (!cur) {
        stack->current = state;
        return 0;
    }
    if (state->size == cur->size) {
        int n = compare_length > 0 && compare_length < cur->size ? compare_length : cur->size;
        if (n <= 0 || memcmp(state->data, cur->data, (size_t)n) == 0) {
            vemo_destroy_buffer(state);
            return 0;
        }
    }
    int stored = push_patch(stack->undo, state, cur, stack->tail_size) == 0;
    if (!stored) {
        // Without its newest patch the older history would no longer fit
        // the current state.
        vemo_clear_buffer(stack->undo);
    }
    vemo_clear_buffer(stack->redo);
    vemo_destroy_buffer(cur);
    stack->current = state;
    return stored;
}

// Pops the newest patch of one history, moves to the state it rebuilds and
// records the way back in the other history.
static vemo_stream *undo_step(vemo_undo_stack *stack, vemo_stream *from, vemo_stream *to)
{
    if (!stack || !stack->current || from->size < 4)
        return nullptr;
    int end = from->size - 4;
    int length = get_word(from->data + end);
    vemo_stream *cur = stack->current;
    vemo_stream *prev = nullptr;
    if (length >= 0 && length <= end)
        prev = apply_patch(cur->data, cur->size, from->data + end - length, length);
    if (!prev) {
        // A patch that does not rebuild a state means the history is broken;
        // dropping it keeps the current state usable.
        vemo_clear_buffer(from);
        return nullptr;
    }
    vemo_clear_buffer(stack->last_patch);
    vemo_fwrite(from->data + end - length, 1, length, stack->last_patch);
    from->size = end - length;
    from->position = from->size;
    if (push_patch(to, prev, cur, stack->tail_size))
        vemo_clear_buffer(to);
    vemo_destroy_buffer(cur);
    stack->current = prev;
    prev->position = 0;
    return prev;
}

vemo_stream *vemo_undo(vemo_undo_stack *stack)
{
    return stack ? undo_step(stack, stack->undo, stack->redo) : nullptr;
}

vemo_stream *vemo_redo(vemo_undo_stack *stack)
{
    return stack ? undo_step(stack, stack->redo, stack->undo) : nullptr;
}
