/*
 * Keeps an editable text's undo history as snapshots and maps between offsets, line numbers and
 * pixel positions. Each snapshot is the text with its NUL followed by six 32-bit words;
 * ctext_snapshot writes them and ctext_restore reads them back in the same order. The backup
 * functions push snapshots onto the undo stack, and undo or redo put back whatever stream the
 * stack returns. Pixel positions come from summing ctext_advance over the text, and
 * ctext_bound_scrolling_to_cursor uses them to keep the cursor inside the element.
 */
#include "vemo_ctext.h"

#include <cstring>

#include "vemo_buffer.h"
#include "vemo_gui.h"
#include "vemo_memory.h"

int ctext_get_line_number_for_pos(const char *text, int offset)
{
    if (!text)
        return 0;
    int lines = 0;
    // Stops at the NUL as well, so an offset past the end counts every line feed in the text.
    for (int i = 0; i < offset && text[i]; i++)
        if (text[i] == '\n')
            lines++;
    return lines;
}

int ctext_get_pos_for_line_number(const char *text, int line)
{
    if (!text)
        return 0;
    int i = 0;
    for (int seen = 0; seen < line && text[i]; i++)
        if (text[i] == '\n')
            seen++;
    // Running out of lines leaves i at the end of the text.
    return i;
}

static int ctext_length(const vemo_ctext *ct)
{
    return (int)strlen(ct->text);
}

static vemo_stream *ctext_snapshot(const vemo_ctext *ct)
{
    int len = ctext_length(ct);
    vemo_stream *s = vemo_create_buffer(VEMO_CTEXT_SNAPSHOT_SIZE);
    if (!s)
        return nullptr;
    // Written after the text, so the restore side finds them as the last VEMO_CTEXT_SNAPSHOT_TAIL
    // bytes whatever the text's length.
    const int32_t words[VEMO_CTEXT_SNAPSHOT_WORDS] = {
        ct->cursor,   ct->selection_start, ct->selection_end,
        ct->scroll_x, ct->scroll_y,        ct->preferred_column,
    };
    // len + 1 writes the terminator too; a short write of either part drops the whole snapshot.
    if (vemo_fwrite(ct->text, 1, len + 1, s) != len + 1 ||
        vemo_fwrite(words, 1, sizeof words, s) != (int)sizeof words) {
        vemo_destroy_buffer(s);
        return nullptr;
    }
    return s;
}

static void ctext_push_snapshot(vemo_ctext *ct, int compare_length)
{
    vemo_stream *s = ctext_snapshot(ct);
    // When no snapshot could be made, nothing is pushed and no error is reported.
    if (s)
        vemo_push_undo_state(s, ct->undo_stack, compare_length);
}

vemo_ctext *vemo_create_ctext(char *text, int capacity)
{
    // capacity + 1 is the buffer size, so INT32_MAX itself would overflow.
    if (capacity < 0 || capacity >= INT32_MAX)
        return nullptr;
    // Zeroed, so cursor, selection, scroll and metrics all start at 0.
    vemo_ctext *ct = (vemo_ctext *)vemo_calloc(sizeof(vemo_ctext));
    if (!ct)
        return nullptr;
    ct->capacity = capacity;
    ct->text = text;
    if (!text) {
        ct->buffer = vemo_create_buffer(capacity + 1);
        if (!ct->buffer) {
            // Destroying the part-built object frees whatever was made before the failure.
            vemo_destroy_ctext(ct);
            return nullptr;
        }
        ct->text = (char *)ct->buffer->data;
    }
    ct->undo_stack = vemo_create_undo_stack();
    if (!ct->undo_stack) {
        vemo_destroy_ctext(ct);
        return nullptr;
    }
    ct->undo_stack->tail_size = VEMO_CTEXT_SNAPSHOT_TAIL;
    ctext_push_snapshot(ct, 0);
    return ct;
}

void vemo_destroy_ctext(vemo_ctext *ct)
{
    if (!ct)
        return;
    vemo_destroy_buffer(ct->buffer);
    vemo_destroy_undo_stack(ct->undo_stack);
    vemo_free(ct);
}

void vemo_backup_ctext(vemo_ctext *ct)
{
    if (ct)
        ctext_push_snapshot(ct, ctext_length(ct) + 1);
}

void vemo_backup_ctext_allow_view(vemo_ctext *ct)
{
    if (ct)
        ctext_push_snapshot(ct, 0);
}

void vemo_backup_ctext_if_editing_newline(vemo_ctext *ct)
{
    if (!ct)
        return;
    // Only the line feeds before the cursor count, so typing within one line pushes nothing until
    // the cursor lands on another line.
    int lines = ctext_get_line_number_for_pos(ct->text, ct->cursor);
    if (lines != ct->snapshot_line_count) {
        ctext_push_snapshot(ct, 0);
        ct->snapshot_line_count = lines;
    }
}

static int clamp_offset(int32_t v, int len)
{
    return v < 0 ? 0 : v > len ? len : v;
}

// Puts a snapshot back: its text, then the six words in the order written.
static int ctext_restore(vemo_ctext *ct, const vemo_stream *s)
{
    if (!s || s->size < 1 + VEMO_CTEXT_SNAPSHOT_TAIL)
        return 0;
    int stored = s->size - VEMO_CTEXT_SNAPSHOT_TAIL;
    // stored is the text part including its NUL; when no NUL is found, the whole part is taken as
    // text.
    const uint8_t *end = (const uint8_t *)memchr(s->data, 0, (size_t)stored);
    int len = end ? (int)(end - s->data) : stored;
    if (ct->buffer) {
        // Growing may move the data, so text is pointed at it again.
        if (vemo_allocate_buffer_size(ct->buffer, (int64_t)len + 1))
            return 0;
        ct->text = (char *)ct->buffer->data;
    } else if (len > ct->capacity) {
        // The caller's block holds no more than the capacity.
        len = ct->capacity;
    }
    memcpy(ct->text, s->data, (size_t)len);
    ct->text[len] = 0;
    int32_t w[VEMO_CTEXT_SNAPSHOT_WORDS];
    // Copied out because the words sit at an arbitrary byte offset and may be unaligned.
    memcpy(w, s->data + stored, sizeof w);
    // Offsets are clamped to the restored text; scroll and column are taken as stored.
    ct->cursor = clamp_offset(w[0], len);
    ct->selection_start = clamp_offset(w[1], len);
    ct->selection_end = clamp_offset(w[2], len);
    ct->scroll_x = w[3];
    ct->scroll_y = w[4];
    ct->preferred_column = w[5];
    return 1;
}

int ctext_undo(vemo_ctext *ct)
{
    if (!ct)
        return 0;
    // Backing up first lets redo come back to the present text; a text equal to the last snapshot
    // is not pushed again.
    vemo_backup_ctext(ct);
    return ctext_restore(ct, vemo_undo(ct->undo_stack));
}

int ctext_redo(vemo_ctext *ct)
{
    if (!ct)
        return 0;
    vemo_backup_ctext(ct);
    return ctext_restore(ct, vemo_redo(ct->undo_stack));
}

static int at_least(int v, int least)
{
    return v < least ? least : v;
}

int ctext_line_height(const vemo_ctext *ct)
{
    return at_least(ct->line_height, VEMO_CTEXT_MIN_METRIC);
}

int ctext_advance(const vemo_ctext *ct, uint8_t c, int x)
{
    if (c == '\t') {
        // The floor of VEMO_CTEXT_MIN_METRIC keeps an unset tab width from dividing by zero.
        int tab = at_least(ct->tab_width, VEMO_CTEXT_MIN_METRIC);
        // Distance to the next multiple of tab: with tab 28 it is 26 from x 30, and a full 28 from
        // x 28.
        return (x / tab + 1) * tab - x;
    }
    return c >= 128 ? 2 * ct->glyph_width : ct->glyph_width;
}

void ctext_pixel_position(const vemo_ctext *ct, int offset, int *x, int *y)
{
    int px = 0, py = 0;
    const uint8_t *t = (const uint8_t *)ct->text;
    for (int i = 0; i < offset && t[i]; i++) {
        if (t[i] == '\n') {
            px = 0;
            py += ctext_line_height(ct);
        } else {
            px += ctext_advance(ct, t[i], px);
        }
    }
    *x = px;
    *y = py;
}

void ctext_bound_scrolling_to_cursor(vemo_ctext *ct, int lead)
{
    if (!ct || !ct->element)
        return;
    int gw = ct->glyph_width;
    int lh = ctext_line_height(ct);
    int x = 0, y = 0;
    ctext_pixel_position(ct, ct->cursor, &x, &y);
    int sy = ct->scroll_y;
    if (lead) {
        sy = y - lead;
    } else {
        if (sy > y)
            sy = y;
        if (sy < y + lh - ct->element->h)
            sy = y + lh - ct->element->h;
    }
    ct->scroll_y = sy < 0 ? 0 : sy;
    int sx = ct->scroll_x;
    // Horizontally the cursor gets one glyph width of room at the right edge.
    if (sx > x)
        sx = x < 0 ? 0 : x;
    if (sx < x + gw - ct->element->w)
        sx = x + gw - ct->element->w;
    ct->scroll_x = sx;
}
